/*
 * Holds the forward editor's raw texts and derives from them what goes to the cloud. The public
 * address is split at its first dot, the own domain and a new LAN host are lowered, and the
 * bandwidth is 0 unless fixed. checkClient and isHost validate the LAN target before port() is
 * relied on. createdIn and isSavedIn compare a listed Forward with the derived values, to settle a
 * create or edit whose answer was lost.
 */
#include "app/ForwardDraft.h"

#include <algorithm>
#include "gt/net/socket/IpAddress.h"

using gt::core::Any;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

namespace {

// 253 units for the whole host name, 63 for each dot-separated label.
constexpr int kMaxHostLength = 253;
constexpr int kMaxLabelLength = 63;
constexpr int kMaxPort = 65535;
// Decimal digits of the largest port: a longer text (a paste of
// "4294967376") is refused whole, never read past what an int holds.
constexpr int kMaxPortDigits = 5;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isDecimal(String const& text) {
    for (int i = 0; i < text.length(); ++i) {
        if (!isDigit(text[i])) return false;
    }
    return true;
}

bool isLabelUnit(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_';
}

}  // namespace

char16_t const* const ForwardDraft::PORT_EMPTY = u"请填写内网端口";
char16_t const* const ForwardDraft::PORT_RANGE = u"请填写 1-65535 之间的内网端口";
char16_t const* const ForwardDraft::HOST_EMPTY = u"请填写内网主机";
char16_t const* const ForwardDraft::HOST_MALFORMED = u"请填写正确的内网主机（IPv4 地址或主机名）";

ForwardDraft::ForwardDraft() : ownDomainShown(false), fixedBandwidth(false), fixedValue(0) {}

String ForwardDraft::hostPrefix() const {
    int const dot = address.indexOf(u'.');
    return dot < 0 ? address : address.left(dot);
}

String ForwardDraft::hostDomain() const {
    int const dot = address.indexOf(u'.');
    return dot < 0 ? String() : address.mid(dot + 1, address.length() - dot - 1);
}

String ForwardDraft::hostCustom() const { return ownDomainShown ? ownDomain.toLower() : String(); }

String ForwardDraft::newClientHost() const { return clientHost.toLower(); }

// Only the checks in checkClient ensure this is read from at most five decimal digits, so callers
// should check first.
int ForwardDraft::port() const { return clientPort.toInt(); }

ForwardDraft::ClientField ForwardDraft::checkClient(String* message) const {
    ClientField field = CLIENT_OK;
    char16_t const* text = u"";
    // The checks stop at the first fault, port emptiness before host emptiness, so only one field
    // is flagged at a time.
    if (clientPort.isEmpty()) {
        field = CLIENT_PORT;
        text = PORT_EMPTY;
    } else if (clientHost.isEmpty()) {
        field = CLIENT_HOST;
        text = HOST_EMPTY;
    } else if (!isHost(clientHost)) {
        field = CLIENT_HOST;
        text = HOST_MALFORMED;
    } else if (!isDecimal(clientPort) || clientPort.length() > kMaxPortDigits || port() < 1 ||
               port() > kMaxPort) {
        // "8o8o" is no port: read as its leading digits it would name port 8.
        field = CLIENT_PORT;
        text = PORT_RANGE;
    }
    // The message is always written, and is empty for CLIENT_OK.
    if (message) *message = String(text);
    return field;
}

bool ForwardDraft::isHost(String const& text) {
    int const length = text.length();
    if (length == 0 || length > kMaxHostLength) return false;
    bool numeric = true;
    int labelStart = 0;
    // Running to i == length closes the last label the same way a dot closes the others.
    for (int i = 0; i <= length; ++i) {
        if (i == length || text[i] == u'.') {
            int const labelLength = i - labelStart;
            if (labelLength == 0 || labelLength > kMaxLabelLength) return false;
            // A label may neither begin nor end with "-"; "_" is allowed anywhere.
            if (text[labelStart] == u'-' || text[i - 1] == u'-') return false;
            labelStart = i + 1;
            continue;
        }
        if (!isLabelUnit(text[i])) return false;
        if (!isDigit(text[i])) numeric = false;
    }
    // Dots never clear numeric, so "1.2.3" must pass as a dotted quad and fails, while "a1.2" is
    // taken as a name.
    return !numeric || gt::net::IpAddress::isDottedQuad(text);
}

int ForwardDraft::bandwidth() const { return fixedBandwidth ? fixedValue : 0; }

Dictionary<Any> ForwardDraft::modifyFields() const {
    Dictionary<Any> fields;
    fields.set(u"label", Any(label));
    fields.set(u"client_host", Any(clientHost));
    // The port is sent as a number, not as the typed text.
    fields.set(u"client_port", Any(port()));
    fields.set(u"bandwidth", Any(bandwidth()));
    return fields;
}

int ForwardDraft::createdIn(gt::core::Array<Forward> const& forwards, gt::core::Array<long long> const& known,
                            long long deviceId, long long nodeId) const {
    for (int i = 0; i < forwards.count(); ++i) {
        Forward const& f = forwards[i];
        // Ids listed before the create are skipped, so an older mapping that happens to have
        // identical fields is never taken for the new one.
        if (std::find(known.begin(), known.end(), f.id) != known.end()) continue;
        // The comparison uses the derived values that create_forward sent, including the lowered
        // host and own domain and the split address.
        if (f.device_id == deviceId && f.node_id == nodeId && f.label == label && f.protocol == protocol &&
            f.host_prefix == hostPrefix() && f.host_domain == hostDomain() && f.host_custom == hostCustom() &&
            f.client_host == newClientHost() && f.client_port == port() && f.bandwidth == bandwidth())
            return i;
    }
    return -1;
}

bool ForwardDraft::isSavedIn(Forward const& forward) const {
    // clientHost is compared as typed, because modifyFields sends it without lowering.
    return forward.label == label && forward.client_host == clientHost && forward.client_port == port() &&
           forward.bandwidth == bandwidth();
}

}  // namespace tunnel
