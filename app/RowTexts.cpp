/*
 * Builds the texts that table rows show from Forward, Acl and AclMember records. Each method picks
 * one fixed wording, or puts a count between fixed words through count; cut hands elision to
 * String::elided.
 */
#include "app/RowTexts.h"

#include "gt/core/lang/Integer.h"
#include "gt/core/lang/Long.h"

using gt::core::DateTime;
using gt::core::String;

namespace tunnel {

namespace {

// n is written in decimal between the two fixed parts, for example "映射 " + 3 + " 条".
String count(char16_t const* before, long long n, char16_t const* after) {
    return String(before) + gt::core::Long(n).toString() + after;
}

}  // namespace

String RowTexts::cut(String const& text, int limit) { return text.elided(limit); }

String RowTexts::deviceForwards(int forwards) {
    // Zero and negative counts both give an empty cell.
    return forwards > 0 ? count(u"映射 ", forwards, u" 条") : String();
}

String RowTexts::deviceOnline(bool online) { return online ? String(u"在线") : String(); }

// Any protocol whose first four units are "http" counts, which covers both "http" and "https".
bool RowTexts::isWebsite(String const& protocol) { return protocol.left(4) == String(u"http"); }

String RowTexts::forwardClient(Forward const& forward) {
    if (forward.protocol == String(u"socks5")) return u"（内置服务）";
    return forward.client_host + u":" + gt::core::Integer(forward.client_port).toString();
}

String RowTexts::forwardPublic(Forward const& forward) {
    String const named = forward.host_prefix + u"." + forward.host_domain;
    // A website shows its own domain when one is set, and prefix.domain otherwise, without a port.
    if (isWebsite(forward.protocol))
        return forward.protocol + u"://" + (forward.host_custom.isEmpty() ? named : forward.host_custom);
    return named + u":" + gt::core::Integer(forward.server_port).toString();
}

String RowTexts::aclIpFilter(Acl const& acl) {
    // Only the two enabled filter words give a count; anything else reads as unrestricted.
    if (acl.ip_filter == Acl::ENABLED_WHITE) return count(u"白名单 ", acl.white.count(), u" 条");
    if (acl.ip_filter == Acl::ENABLED_BLACK) return count(u"黑名单 ", acl.black.count(), u" 条");
    return u"不限制";
}

String RowTexts::aclGateway(Acl const& acl) {
    if (acl.gateway == Acl::ENABLED) return count(u"成员 ", acl.members.count(), u" 个");
    return u"不使用";
}

String RowTexts::aclForwards(Acl const& acl) {
    if (acl.forwards >= 1) return count(u"映射 ", acl.forwards, u" 条");
    return u"无";
}

String RowTexts::memberExpiry(AclMember const& member, DateTime now) {
    if (member.state == Acl::DISABLED) return u"停用";
    long long const expire = member.expire_time.seconds();
    // An expiry of 0 seconds means the member never expires.
    if (expire == 0) return u"永不过期";
    String const date = member.expire_time.toDateString();
    // A time already past shows the date and the expired mark, without a day count.
    if (expire < now.seconds()) return date + u" 已到期";
    // Both ends come from outside (the cloud, the clock): the difference is
    // taken without the chance of overflow.
    unsigned long long const ahead =
        static_cast<unsigned long long>(expire) - static_cast<unsigned long long>(now.seconds());
    // Days are truncated: 129600 seconds ahead (1.5 days) shows 1, and an expiry equal to now
    // shows 0.
    return date + u" " + gt::core::Long(static_cast<long long>(ahead / SECONDS_PER_DAY)).toString() + u"天";
}

}  // namespace tunnel
