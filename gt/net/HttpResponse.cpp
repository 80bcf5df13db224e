/*
 * Holds a parsed response and looks up its headers by name, trying the exact name first and
 * falling back to a scan that ignores ASCII letter case.
 */
#include "gt/net/HttpResponse.h"

#include <utility>

namespace gt {
namespace net {

using core::String;

namespace {

bool equalsIgnoringCase(String const& a, String const& b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i) {
        core::Char x = a[i];
        core::Char y = b[i];
        // Only A to Z are folded, by adding 32 to reach the lowercase letter; every other unit
        // must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<core::Char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<core::Char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

HttpResponse::~HttpResponse() = default;

void HttpResponse::reset() {
    version.clear();
    // -1 marks a response with nothing parsed, matching the field's initial value.
    statusCode = -1;
    reason.clear();
    headers.clear();
    body.clear();
    maybeDelivered = false;
}

void HttpResponse::swap(HttpResponse& other) noexcept {
    version.swap(other.version);
    std::swap(statusCode, other.statusCode);
    reason.swap(other.reason);
    headers.swap(other.headers);
    body.swap(other.body);
    std::swap(maybeDelivered, other.maybeDelivered);
}

String const* HttpResponse::findHeader(String const& name) const {
    // The exact lookup comes first so the common case needs no linear scan.
    String const* exact = headers.find(name);
    if (exact) return exact;
    for (auto const& entry : headers) {
        if (equalsIgnoringCase(entry.first, name)) return &entry.second;
    }
    return nullptr;
}

String HttpResponse::header(String const& name) const {
    String const* value = findHeader(name);
    return value ? *value : String();
}

}  // namespace net
}  // namespace gt
