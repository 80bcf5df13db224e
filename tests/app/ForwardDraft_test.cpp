// What the forward editor's fields become in create_forward and
// modify_forward.
#include "app/ForwardDraft.h"

#include <gtest/gtest.h>

#include "gt/core/util/JSON.h"
#include "support/Text.h"

using gt::core::String;
using gt::test::str;
using gt::test::utf8;
using tunnel::ForwardDraft;

// The address splits at its first dot only: a leading "demo." becomes the prefix "demo" and
// everything after it the domain; with no dot the whole text is the prefix, and a dot at either
// end leaves that side empty.
TEST(ForwardDraft, PublicAddressSplitsAtItsFirstDot) {
    struct Case {
        char const* address;
        char const* prefix;
        char const* domain;
    } const cases[] = {
        {"demo.tcp.quorvane.example", "demo", "tcp.quorvane.example"},
        {"nodot", "nodot", ""},
        {".lead", "", "lead"},
        {"trail.", "trail", ""},
        {"", "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.address);
        // A fresh draft per case, so no field carries over from the previous address.
        ForwardDraft draft;
        draft.address = str(c.address);
        EXPECT_EQ(utf8(draft.hostPrefix()), c.prefix);
        EXPECT_EQ(utf8(draft.hostDomain()), c.domain);
    }
}

// newClientHost and hostCustom lower-case what the user typed, as a create sends it, while
// modifyFields keeps client_host exactly as typed.
TEST(ForwardDraft, NamesAreLoweredForANewMappingOnly) {
    ForwardDraft draft;
    draft.clientHost = u"NAS.Local";
    draft.ownDomain = u"Www.Example.COM";
    draft.clientPort = u"8080";
    draft.ownDomainShown = true;
    EXPECT_EQ(utf8(draft.newClientHost()), "nas.local");
    EXPECT_EQ(utf8(draft.hostCustom()), "www.example.com");
    // The own-domain field counts only while a region with own domains shows it.
    draft.ownDomainShown = false;
    // With ownDomainShown false the typed domain is ignored and hostCustom is empty, whatever the
    // field holds.
    EXPECT_EQ(utf8(draft.hostCustom()), "");
    // An edit sends the host as typed.
    EXPECT_EQ(utf8(gt::core::toString(draft.modifyFields().get(u"client_host"))), "NAS.Local");
}

// port() reads the leading digits after any leading spaces: "80ab" is 80, "ab80" and "" are 0, "
// 22" is 22, and a number past int range stops at 2147483647 instead of wrapping.
TEST(ForwardDraft, PortIsTheLeadingDigits) {
    struct Case {
        char const* text;
        int port;
    } const cases[] = {
        {"8080", 8080}, {"80ab", 80}, {"ab80", 0}, {"", 0}, {" 22", 22}, {"99999999999", 2147483647},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        ForwardDraft draft;
        draft.clientPort = str(c.text);
        EXPECT_EQ(draft.port(), c.port);
    }
}

// bandwidth() is fixedValue only while fixedBandwidth is set; under traffic billing a spin box
// left at 5 still gives 0, in bandwidth() and in modifyFields alike.
TEST(ForwardDraft, TrafficBillingSendsNoBandwidth) {
    struct Case {
        char const* name;
        bool fixed;
        int value;
        int bandwidth;
    } const cases[] = {
        {"fixed", true, 5, 5},
        {"traffic billing, spin box set", false, 5, 0},
        {"traffic billing", false, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardDraft draft;
        draft.fixedBandwidth = c.fixed;
        draft.fixedValue = c.value;
        EXPECT_EQ(draft.bandwidth(), c.bandwidth);
        EXPECT_EQ(gt::core::toInt(draft.modifyFields().get(u"bandwidth")), c.bandwidth);
    }
}

// An edit changes the name, the LAN target and the bandwidth, nothing else,
// whatever else the draft holds.
TEST(ForwardDraft, ModifyFieldsAreExactlyTheFourEditableOnes) {
    // Fields an edit must not send are filled too (protocol, address, own domain), so any of them
    // leaking into modifyFields would show as an extra key in the JSON.
    ForwardDraft draft;
    draft.label = u"NAS 管理";
    draft.protocol = u"tcp";
    draft.address = u"demo.tcp.quorvane.example";
    draft.ownDomain = u"own.example";
    draft.ownDomainShown = true;
    draft.clientHost = u"Nas";
    draft.clientPort = u"5000x";
    draft.fixedBandwidth = true;
    draft.fixedValue = 3;
    String json;
    // The expected text lists keys in sorted order, and client_port is the number 5000 read from
    // "5000x" by port()'s leading-digits rule, which checkClient would refuse.
    ASSERT_TRUE(gt::core::JSON::encode(draft.modifyFields(), &json, false));
    EXPECT_EQ(utf8(json),
              "{\"bandwidth\":3,\"client_host\":\"Nas\",\"client_port\":5000,\"label\":\"NAS 管理\"}");
}

// The LAN target is refused before anything is sent when it cannot name a
// service: which field to correct and what the user is told.
TEST(ForwardDraft, ClientTargetMustNameAService) {
    using Field = ForwardDraft::ClientField;
    // Each case names the field checkClient reports and the message it sets; expected messages
    // come from the draft's own constants, so their wording can change without touching the cases.
    struct Case {
        char const* host;
        char const* port;
        Field field;
        char16_t const* message;
    } const cases[] = {
        {"127.0.0.1", "8080", ForwardDraft::CLIENT_OK, u""},
        {"NAS-01.lan", "1", ForwardDraft::CLIENT_OK, u""},
        {"my_pc", "65535", ForwardDraft::CLIENT_OK, u""},
        {"localhost", "08080", ForwardDraft::CLIENT_OK, u""},
        {"255.255.255.255", "22", ForwardDraft::CLIENT_OK, u""},
        {"10.0.0.1", "", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_EMPTY},
        {"", "", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_EMPTY},
        {"10.0.0.1", "0", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "65536", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "99999", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "ab", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "-1", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        // Text that is not a port, though it begins with one: never read as
        // its leading digits (a mistyped "8o8o" would reach port 8).
        {"localhost", "80ab", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "8o8o", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", " 22", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "22 ", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "+22", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "２２", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        // More digits than a port has: refused whole, whatever they would
        // wrap or clamp to in an int.
        {"10.0.0.1", "000080", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "4294967376", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"10.0.0.1", "99999999999999999999", ForwardDraft::CLIENT_PORT, ForwardDraft::PORT_RANGE},
        {"", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_EMPTY},
        {"999.1.1.1", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"1.2.3", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"1.2.3.4.5", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"010.0.0.1", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {" 10.0.0.1", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"nas box", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"nas..lan", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"nas.", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"-nas", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"nas-", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"10.0.0.1:80", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"http://nas", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        {"网盘", "8080", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
        // The host comes first, as the form shows it.
        {"999.1.1.1", "0", ForwardDraft::CLIENT_HOST, ForwardDraft::HOST_MALFORMED},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " : " + c.port);
        ForwardDraft draft;
        draft.clientHost = str(c.host);
        draft.clientPort = str(c.port);
        // Seeded with a non-empty text to show checkClient writes the message on every outcome,
        // leaving it empty when the target is fine.
        String message = u"unchanged";
        EXPECT_EQ(draft.checkClient(&message), c.field);
        EXPECT_EQ(utf8(message), utf8(String(c.message)));
    }
}

// Host names allow 63 characters per label and 253 in all: three 63-character labels, three dots
// and 61 b's make 189 + 3 + 61 = 253, and one more b makes 254, which is refused.
TEST(ForwardDraft, HostNameLengthLimits) {
    String const label63(63, u'a');
    String const label64(64, u'a');
    String const name253 = label63 + u"." + label63 + u"." + label63 + u"." + String(61, u'b');
    EXPECT_TRUE(ForwardDraft::isHost(label63));
    EXPECT_FALSE(ForwardDraft::isHost(label64));
    EXPECT_TRUE(ForwardDraft::isHost(name253));
    EXPECT_FALSE(ForwardDraft::isHost(name253 + u"b"));
}

namespace {

// The draft both recovery tests start from: mixed-case host, port 5000 and a fixed bandwidth of 2.
ForwardDraft nasDraft() {
    ForwardDraft draft;
    draft.label = u"NAS";
    draft.protocol = u"tcp";
    draft.address = u"demo.tcp.quorvane.example";
    draft.clientHost = u"Nas.Local";
    draft.clientPort = u"5000";
    draft.fixedBandwidth = true;
    draft.fixedValue = 2;
    return draft;
}

// The mapping create_forward makes of nasDraft() on device 10, node 1.
tunnel::Forward nasMapping(long long id) {
    // The same mapping as the cloud lists it: the address split into prefix "demo" and its domain,
    // and the host lowered, as a create sends it.
    tunnel::Forward f;
    f.id = id;
    f.device_id = 10;
    f.node_id = 1;
    f.label = u"NAS";
    f.protocol = u"tcp";
    f.host_prefix = u"demo";
    f.host_domain = u"tcp.quorvane.example";
    f.client_host = u"nas.local";
    f.client_port = 5000;
    f.bandwidth = 2;
    return f;
}

}  // namespace

// After a create whose answer never came, the list read afresh tells whether
// the cloud made the mapping: only a new one with every field sent counts.
TEST(ForwardDraft, TheCreatedMappingIsANewOneWithEveryFieldSent) {
    // createdIn returns the list index of a mapping whose id is absent from known and which
    // matches device 10, node 1 and every field a create sends, or -1; the candidate sits at index
    // 1 behind mapping 7.
    struct Case {
        char const* name;
        void (*change)(tunnel::Forward&);
        bool known;  // its id was in the list before
        int index;
    } const cases[] = {
        {"made", [](tunnel::Forward&) {}, false, 1},
        {"there before", [](tunnel::Forward&) {}, true, -1},
        {"another device", [](tunnel::Forward& f) { f.device_id = 11; }, false, -1},
        {"another node", [](tunnel::Forward& f) { f.node_id = 2; }, false, -1},
        {"another name", [](tunnel::Forward& f) { f.label = u"NAS2"; }, false, -1},
        {"another protocol", [](tunnel::Forward& f) { f.protocol = u"http"; }, false, -1},
        {"another address", [](tunnel::Forward& f) { f.host_prefix = u"other"; }, false, -1},
        {"host as typed, not lowered", [](tunnel::Forward& f) { f.client_host = u"Nas.Local"; }, false, -1},
        {"another port", [](tunnel::Forward& f) { f.client_port = 5001; }, false, -1},
        {"another bandwidth", [](tunnel::Forward& f) { f.bandwidth = 0; }, false, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Mapping 7 is in known and carries another label, so any index found can only point at
        // the candidate.
        tunnel::Forward other = nasMapping(7);
        other.label = u"other";
        tunnel::Forward candidate = nasMapping(8);
        c.change(candidate);
        gt::core::Array<tunnel::Forward> list;
        list.add(other).add(candidate);
        gt::core::Array<long long> known;
        known.add(7);
        // Listing the candidate's id among the known ones means it existed before the create, so
        // it must not count as made.
        if (c.known) known.add(8);
        EXPECT_EQ(nasDraft().createdIn(list, known, 10, 1), c.index);
    }
}

// After a save whose answer never came: saved when the mapping holds the
// four fields an edit sends (the host as typed), whatever else it holds.
TEST(ForwardDraft, ASaveShowsInTheFourEditableFields) {
    // isSavedIn compares only label, client_host as typed, client_port and bandwidth; nasMapping
    // holds the lowered host, so the "old host" case changes nothing and still fails.
    struct Case {
        char const* name;
        void (*change)(tunnel::Forward&);
        bool saved;
    } const cases[] = {
        {"saved", [](tunnel::Forward& f) { f.client_host = u"Nas.Local"; }, true},
        {"other fields differ", [](tunnel::Forward& f) { f.client_host = u"Nas.Local", f.node_id = 5; },
         true},
        {"old name", [](tunnel::Forward& f) { f.client_host = u"Nas.Local", f.label = u"old"; }, false},
        {"old host", [](tunnel::Forward&) {}, false},
        {"old port", [](tunnel::Forward& f) { f.client_host = u"Nas.Local", f.client_port = 1; }, false},
        {"old bandwidth", [](tunnel::Forward& f) { f.client_host = u"Nas.Local", f.bandwidth = 1; }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        tunnel::Forward forward = nasMapping(8);
        // Most change lambdas assign two fields through the comma operator, restoring the typed
        // host alongside the field under test so only that field decides the result.
        c.change(forward);
        EXPECT_EQ(nasDraft().isSavedIn(forward), c.saved);
    }
}
