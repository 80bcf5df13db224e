// A mapping as the forward editor's fields describe it, and what of it goes
// to the cloud: the parameters of create_forward and the fields of
// modify_forward. The editor copies its widgets in; which text is lowered,
// how the public address splits and what the bandwidth mode sends are
// decided here, and whether the LAN target can name anything at all.
#pragma once

#include "gt/core/lang/String.h"
#include "gt/core/util/Any.h"
#include "gt/core/util/Array.h"
#include "gt/core/util/Dictionary.h"
#include "tunnel/api/user/Forward.h"

namespace tunnel {

class ForwardDraft {
public:
    // The LAN target field that needs correcting.
    enum ClientField { CLIENT_OK, CLIENT_HOST, CLIENT_PORT };

    static char16_t const* const PORT_EMPTY;      // "请填写内网端口"
    static char16_t const* const PORT_RANGE;      // the port is not within 1-65535
    static char16_t const* const HOST_EMPTY;      // "请填写内网主机"
    static char16_t const* const HOST_MALFORMED;  // neither an IPv4 address nor a host name

    // Everything empty, traffic billing.
    ForwardDraft();

    gt::core::String label;     // as typed
    gt::core::String protocol;  // wire word of the checked protocol; empty: none checked
    // The public-address entry: a prefix, a dot and a domain. It counts
    // even while the own-domain field covers it.
    gt::core::String address;
    gt::core::String ownDomain;   // the own-domain field as typed
    bool ownDomainShown;          // only a shown own-domain field is sent
    gt::core::String clientHost;  // as typed
    gt::core::String clientPort;  // as typed
    bool fixedBandwidth;          // fixed bandwidth, else traffic billing
    int fixedValue;               // the fixed bandwidth asked for, Mbps

    // The address before its first dot; all of it without a dot.
    gt::core::String hostPrefix() const;
    // The address after its first dot; empty without a dot.
    gt::core::String hostDomain() const;
    // The own domain in lower case when its field is shown, else empty.
    gt::core::String hostCustom() const;
    // A new mapping's LAN host, in lower case. An edit sends it as typed.
    gt::core::String newClientHost() const;
    // The leading decimal digits of the port text (0 without any); a value
    // beyond 32 bits saturates.
    int port() const;
    // The first fault of the LAN target, in the order the user meets them:
    // an empty port, an empty host, a host that is neither a dotted IPv4
    // address nor a host name, a port text that is not decimal digits alone
    // or whose value is outside 1-65535.
    // CLIENT_OK and an empty message when the target can be sent.
    ClientField checkClient(gt::core::String* message) const;
    // Labels of letters, digits, "-" and "_" joined by dots (1-63 units
    // each, no "-" at either end, 253 in all); text of digits and dots only
    // must be a dotted IPv4 address, so "999.1.1.1" is neither.
    static bool isHost(gt::core::String const& text);
    // Mbps to send: fixedValue in fixed mode, 0 (traffic billing) otherwise.
    int bandwidth() const;
    // modify_forward's "fields": exactly label, client_host (as typed),
    // client_port and bandwidth; kind, protocol and address never change.
    gt::core::Dictionary<gt::core::Any> modifyFields() const;

    // After a create or a save whose outcome is unknown (the cloud may have
    // carried it out without the answer arriving), the list read afresh
    // tells. The index in forwards of a mapping that create_forward made from
    // this draft on that device and node (every field sent matches) and
    // that is not one of the known ids; -1 when there is none.
    int createdIn(gt::core::Array<Forward> const& forwards, gt::core::Array<long long> const& known,
                  long long deviceId, long long nodeId) const;
    // Whether forward holds every field modifyFields() sends.
    bool isSavedIn(Forward const& forward) const;
};

}  // namespace tunnel
