// The request stack and the API client against the cloud double on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "gt/core/lang/Integer.h"
#include "support/CloudSupport.h"
#include "support/Text.h"
#include "support/Wait.h"
#include "tunnel/api/ApiAccess.h"
#include "tunnel/api/ApiClient.h"
#include "tunnel/api/EncryptedHttpClient.h"
#include "tunnel/api/SaHttpClient.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;
using gt::test::apiRoot;
using gt::test::hostEntry;
using gt::test::recorded;
using gt::test::TestCloud;
using gt::test::textOf;
using gt::test::utf8;
using tunnel::ApiAccess;
using tunnel::ApiClient;

namespace {

// Extra defines for every cloud double started here; EmptySpecTravelsInTheClear passes its own
// list with SPEC= added.
std::vector<std::string> const kDefines = {"RELAY=127.0.0.1:7000"};

// One host entry per listening port of the double, in the order ports() gives them, so ApiAccess
// has each server to probe.
Array<String> hostsOf(TestCloud const& cloud) {
    Array<String> hosts;
    for (unsigned short port : cloud.ports())
        hosts.add(hostEntry(port));
    return hosts;
}

// The params of "login" for the demo account.
Dictionary<Any> demoLogin() {
    // Login params for the tests that need a session before the call they test.
    Dictionary<Any> params;
    params.set(u"name", Any(u"8613800000000"));
    params.set(u"pwd", Any(u"demo-password"));
    params.set(u"version", Any(u"2.0.9"));
    return params;
}

TEST(CloudStack, LoginAndQueryTravelEncryptedThroughTheWholeStack) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    // ApiAccess picks a server by probing the hosts and ApiClient sends through it, so this call
    // passes every layer of the stack.
    ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec());
    ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
    // Without a session the first call may be refused with 101 or -32602; either still proves the
    // request reached the cloud and the reply came back readable.
    ASSERT_TRUE(client.call(u"/account", u"query_my_user", Dictionary<Any>(), nullptr, 5000) ||
                client.errorCode() == 101 || client.errorCode() == -32602)
        << utf8(client.errorMessage());

    Dictionary<Any> result;
    ASSERT_TRUE(client.call(u"/account", u"login", demoLogin(), &result, 5000))
        << utf8(client.errorMessage());
    EXPECT_FALSE(gt::core::toString(result.get(u"session_id")).isEmpty());

    Array<Any> calls = recorded(cloud);
    ASSERT_FALSE(calls.isEmpty());
    // Every recorded exchange, the probe's included, must have travelled encrypted and been
    // answered 200.
    for (Any const& call : calls) {
        EXPECT_EQ(textOf(call, u"encrypted"), "true") << gt::test::jsonOf(call);
        EXPECT_EQ(textOf(call, u"status"), "200");
    }
    // The probe pinged under the program root before the first real call.
    EXPECT_EQ(textOf(calls[0], u"method"), "ping");
    EXPECT_EQ(textOf(calls[0], u"path"), "/api/user/util");
    // The client root "/user" with the call path "/account" arrives as "/api/user/account".
    EXPECT_EQ(textOf(calls.last(), u"method"), "login");
    EXPECT_EQ(textOf(calls.last(), u"path"), "/api/user/account");
}

TEST(CloudStack, SkewedClockIsCorrectedWithOneResend) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    // The double's clock runs 3600 ahead. The first request is answered 316; the client corrects
    // its offset and resends once, so two exchanges are recorded and the offset ends within 5 of
    // 3600.
    ASSERT_EQ(cloud.command("clock 3600").substr(0, 2), "ok");
    tunnel::SaHttpClient server(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                ApiAccess::IDLE_TIMEOUT_MS);
    tunnel::EncryptedHttpClient encrypted(&server, gt::test::demoSpec());
    ApiClient client(&encrypted, apiRoot(cloud.port(), "/user"), String());
    ASSERT_GE(client.ping(), 0) << utf8(client.errorMessage());
    EXPECT_LE(std::llabs(encrypted.clockOffset() - 3600), 5);
    Array<Any> calls = recorded(cloud);
    ASSERT_EQ(calls.count(), 2);
    EXPECT_EQ(textOf(calls[0], u"status"), "316");
    EXPECT_EQ(textOf(calls[1], u"status"), "200");

    // With the offset learnt, the next ping costs one exchange. A single connection for all three
    // exchanges shows the 316 reply did not drop the kept connection.
    ASSERT_GE(client.ping(), 0);
    EXPECT_EQ(recorded(cloud).count(), 3);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(CloudStack, SecondOrBareClockResetFailsTheCall) {
    // A 316 on the resend as well, or a 316 with reset=false, ends the call with -1. Each fault
    // gets a fresh cloud, so its count of times starts from scratch.
    for (char const* fault : {"fault 316 times=2", "fault 316 times=1 reset=false"}) {
        SCOPED_TRACE(fault);
        TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
        ASSERT_EQ(cloud.command(fault).substr(0, 2), "ok");
        tunnel::SaHttpClient server(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                    ApiAccess::IDLE_TIMEOUT_MS);
        tunnel::EncryptedHttpClient encrypted(&server, gt::test::demoSpec());
        ApiClient client(&encrypted, apiRoot(cloud.port(), "/user"), String());
        EXPECT_EQ(client.ping(), -1);
        EXPECT_EQ(client.errorCode(), -1);
        // Named, in the words the user reads.
        EXPECT_NE(utf8(client.errorMessage()).find("(HTTP 316)"), std::string::npos)
            << utf8(client.errorMessage());
        // The call ended there: nothing was sent after the failing replies.
        ASSERT_GE(client.ping(), 0);
    }
}

TEST(CloudStack, ProbingPicksTheAnsweringServer) {
    // Three servers: server 0 answers with a failing status and server 2 closes on accept, so only
    // server 1 can serve.
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines, 3);
    ASSERT_EQ(cloud.command("fault status server=0").substr(0, 2), "ok");
    ASSERT_EQ(cloud.command("fault close_on_accept server=2").substr(0, 2), "ok");
    for (int round = 0; round < 3; ++round) {
        // A new ApiAccess each round makes the probing run anew; since marks where this round's
        // records begin.
        ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec());
        ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
        int since = static_cast<int>(recorded(cloud).count());
        Dictionary<String> unused;
        ASSERT_TRUE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000))
            << utf8(client.errorMessage());
        Array<Any> calls = recorded(cloud, since);
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(textOf(calls.last(), u"method"), "enum_configs");
        EXPECT_EQ(textOf(calls.last(), u"server"), "1");
    }
}

TEST(CloudStack, ServerAnsweringHttp500IsLeftForAnother) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines, 2);
    ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec());
    ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
    ASSERT_TRUE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000));
    // The server field of the last record tells which one the client settled on.
    std::string const first = textOf(recorded(cloud).last(), u"server");

    // Once the chosen server fails with 500, the next call still tries it first, gets the 500, and
    // moves to the other, which answers 200.
    ASSERT_EQ(cloud.command("fault status server=" + first).substr(0, 2), "ok");
    int since = static_cast<int>(recorded(cloud).count());
    ASSERT_TRUE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000))
        << utf8(client.errorMessage());
    Array<Any> calls = recorded(cloud, since);
    ASSERT_GE(calls.count(), 2);
    EXPECT_EQ(textOf(calls[0], u"server"), first);
    EXPECT_EQ(textOf(calls[0], u"status"), "500");
    EXPECT_NE(textOf(calls.last(), u"server"), first);
    EXPECT_EQ(textOf(calls.last(), u"method"), "enum_configs");
    EXPECT_EQ(textOf(calls.last(), u"status"), "200");
}

TEST(CloudStack, NoAnsweringServerBacksOffWithTheWaitingText) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    // With every server failing, the first call sends just the probe and fails with -1. The second
    // call fails at once while backing off, with no request recorded.
    ASSERT_EQ(cloud.command("fault status").substr(0, 2), "ok");
    ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec());
    ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
    EXPECT_FALSE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000));
    EXPECT_EQ(client.errorCode(), -1);
    int const probes = static_cast<int>(recorded(cloud).count());
    EXPECT_EQ(probes, 1);

    EXPECT_FALSE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000));
    std::string message = utf8(client.errorMessage());
    EXPECT_NE(message.find("网络优化中,请等待"), std::string::npos) << message;
    // substr takes the last three bytes, one UTF-8 character, so the check holds whatever number
    // of seconds precedes it.
    EXPECT_EQ(message.substr(message.size() - 3), "秒");
    EXPECT_EQ(static_cast<int>(recorded(cloud).count()), probes);  // no network while backing off
}

// A cloud that takes a request and keeps silent, or acts on it and drops the
// connection: the call fails once, in its own time-out, saying what
// happened; a change is never sent again (a second create would make a
// second forward) and reports its outcome unknown, while a read that did not
// run out of time may still be resent.
TEST(CloudStack, AnUnansweredChangeIsSentOnceAndLeftUnknown) {
    // The silent cloud's delay is three times the time-out; a lost answer
    // leaves a read the time to find a server again and resend.
    constexpr int kTimeoutMs = 2000;
    constexpr int kRoomyTimeoutMs = 10000;
    // ok, message and unknown are what the call reports, and sent is how many requests of the
    // method the cloud saw. A delayed create or read times out at 2 s and is sent once, the create
    // left unknown and the read not. A lost create is not resent and is unknown. A lost read is
    // resent and succeeds, so 2.
    struct Case {
        char const* fault;
        char const* method;
        ApiClient::Effect effect;
        bool ok;
        char const* message;
        bool unknown;
        int sent;  // requests of the method the cloud got in the end
    } const cases[] = {
        {"delay ms=6000", "create_forward", ApiClient::CHANGES, false,
         "HTTP: 服务器已连接, 但没有在 2 秒内响应", true, 1},
        {"lost", "create_forward", ApiClient::CHANGES, false, "HTTP: 服务器已连接, 但没有响应就断开了连接",
         true, 1},
        {"delay ms=6000", "enum_forwards", ApiClient::READS, false, "HTTP: 服务器已连接, 但没有在 2 秒内响应",
         false, 1},
        {"lost", "enum_forwards", ApiClient::READS, true, "", false, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.method);
        TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
        ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec());
        ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
        // Login first so the call under test carries a valid session_id.
        Dictionary<Any> session;
        ASSERT_TRUE(client.call(u"/account", u"login", demoLogin(), &session, 5000))
            << utf8(client.errorMessage());

        Dictionary<Any> params;
        params.set(u"session_id", session.get(u"session_id"));
        params.set(u"device_id", Any(10LL));
        // Only the create needs the forward's fields; the read takes just the session and device.
        if (c.effect == ApiClient::CHANGES) {
            params.set(u"node_id", Any(1LL));
            params.set(u"label", Any(u"once"));
            params.set(u"protocol", Any(u"tcp"));
            params.set(u"host_prefix", Any(u"demo"));
            params.set(u"host_domain", Any(u"qvr.localhost"));
            params.set(u"host_custom", Any(u""));
            params.set(u"client_host", Any(u"127.0.0.1"));
            params.set(u"client_port", Any(22));
            params.set(u"bandwidth", Any(1));
        }
        // One-shot: a second sending would be answered at once.
        ASSERT_EQ(cloud.command(std::string("fault ") + c.fault + " times=1 method=" + c.method).substr(0, 2),
                  "ok");
        int const since = static_cast<int>(recorded(cloud).count());
        // The delayed cases run against 2000 ms, so the 6000 ms delay always outruns the call.
        int const timeout = std::string(c.fault) == "lost" ? kRoomyTimeoutMs : kTimeoutMs;
        // The last argument tells the client whether the method reads or changes, which decides
        // whether it may resend and whether a failure is left unknown.
        EXPECT_EQ(client.call(u"/instance", gt::test::str(c.method), params, nullptr, timeout, c.effect),
                  c.ok);
        EXPECT_EQ(utf8(client.errorMessage()), c.message);
        EXPECT_EQ(client.outcomeUnknown(), c.unknown);

        // The faulty exchange is recorded once the cloud is done with it.
        auto sent = [&] {
            int count = 0;
            bool faultDone = false;
            for (Any const& call : recorded(cloud, since)) {
                if (textOf(call, u"method") != c.method) continue;
                ++count;
                if (!textOf(call, u"fault").empty()) faultDone = true;
            }
            return faultDone ? count : -1;
        };
        // 20000 ms covers the 6000 ms delay with room to spare.
        ASSERT_TRUE(gt::test::waitFor([&] { return sent() > 0; }, 20000));
        EXPECT_EQ(sent(), c.sent);
    }
}

TEST(CloudStack, ServerThatCannotDecryptIsNeverChosen) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    // The client's spec uses another word, so the double cannot decrypt the probe, records it with
    // an empty method, and the server is never chosen. The call fails after that one exchange.
    ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), u"tea(another-word)");
    ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
    EXPECT_FALSE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000));
    Array<Any> calls = recorded(cloud);
    ASSERT_EQ(calls.count(), 1);
    EXPECT_EQ(textOf(calls[0], u"method"), "");
}

TEST(CloudStack, EmptySpecTravelsInTheClear) {
    // SPEC= leaves the double with no spec and the client gets an empty spec, so every exchange
    // goes unencrypted.
    TestCloud cloud("tests/peers/cloud_demo_state.json", {"RELAY=127.0.0.1:7000", "SPEC="});
    ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), u"");
    ApiClient client(&access, apiRoot(cloud.port(), "/user"), String());
    ASSERT_TRUE(client.call(u"/util", u"enum_configs", Dictionary<Any>(), nullptr, 5000))
        << utf8(client.errorMessage());
    for (Any const& call : recorded(cloud))
        EXPECT_EQ(textOf(call, u"encrypted"), "false");
}

TEST(CloudStack, ReplyFaultsOfTheEncryptedLayer) {
    struct Case {
        char const* fault;
        bool ok;
    };
    // A plain reply passes through as it came (the JSON above still reads
    // it); a reply to another nonce is refused.
    Case const cases[] = {{"fault plaintext times=1", true}, {"fault wrong_nonce times=1", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fault);
        TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
        // The encrypted client sits straight on one server with no ApiAccess, so no probe takes
        // the one-shot fault before the ping.
        tunnel::SaHttpClient server(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                    ApiAccess::IDLE_TIMEOUT_MS);
        tunnel::EncryptedHttpClient encrypted(&server, gt::test::demoSpec());
        ApiClient client(&encrypted, apiRoot(cloud.port(), "/user"), String());
        ASSERT_EQ(cloud.command(c.fault).substr(0, 2), "ok");
        EXPECT_EQ(client.ping() >= 0, c.ok);
    }
}

TEST(CloudStack, ExpiredSessionEndsTheClientSession) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    ApiAccess access(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec());
    // The client starts with a session id the double does not know; the 101 reply makes it clear
    // its own session id.
    ApiClient client(&access, apiRoot(cloud.port(), "/user"), u"no-such-session");
    Dictionary<Any> params;
    params.set(u"session_id", Any(client.sessionId()));
    EXPECT_FALSE(client.call(u"/account", u"query_my_user", params, nullptr, 5000));
    EXPECT_EQ(client.errorCode(), 101);
    EXPECT_TRUE(client.sessionId().isEmpty());
}

// ---- the per-server client against the double's connection faults ----

gt::net::HttpRequest pingRequest(unsigned short port) {
    // A hand-built JSON-RPC ping for the per-server client, which takes a whole request.
    // Content-Length is set from the body so the double reads exactly that much.
    gt::net::HttpRequest request;
    request.method = u"POST";
    request.target = u"/api/user/util";
    request.version = u"HTTP/1.1";
    request.headers.set(u"Host", hostEntry(port));
    request.headers.set(u"Content-Type", u"application/json");
    request.body = gt::test::bin("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{}}");
    request.headers.set(u"Content-Length", gt::core::Integer(request.body.length()).toString());
    return request;
}

// The double answers "ok" and the number of connections it has accepted.
std::string connections(TestCloud& cloud) { return cloud.command("conns"); }

TEST(SaHttpClientCloud, KeepsOneConnectionUnlessIdleTimeOutOrCloseSaysOtherwise) {
    struct Case {
        int idleMs;
        char const* fault;  // applied to the first request only
        char const* conns;  // after two requests
    };
    // An idle time-out of -1 or 0 makes each request connect anew, so two requests give two
    // connections. A close on the first reply forces a second connection even with the normal
    // time-out.
    Case const cases[] = {
        {ApiAccess::IDLE_TIMEOUT_MS, nullptr, "ok 1"},
        {-1, nullptr, "ok 2"},
        {0, nullptr, "ok 2"},
        {ApiAccess::IDLE_TIMEOUT_MS, "fault connection_close times=1", "ok 2"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.idleMs);
        TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
        if (c.fault) {
            ASSERT_EQ(cloud.command(c.fault).substr(0, 2), "ok");
        }
        tunnel::SaHttpClient client(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                    c.idleMs);
        for (int i = 0; i < 2; ++i) {
            gt::net::HttpResponse response;
            // false asks for plain HTTP; RefusesHttpsAndNestedRequestsWithoutTouchingTheNetwork
            // shows that true is refused.
            ASSERT_TRUE(client.request(pingRequest(cloud.port()), &response, false, 3000)) << i;
            EXPECT_EQ(response.statusCode, 200);
        }
        EXPECT_EQ(connections(cloud), c.conns);
    }
}

// The desktop client calls from its GUI thread, from a fresh thread per busy
// action and from a task-pool thread, one call at a time: the kept
// connection goes along from thread to thread, and the thread that destroys
// the stack closes it.
TEST(CloudStack, CallsFromThreadsInTurnShareTheKeptConnection) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    // The access is held in a unique_ptr so it can be destroyed at the end on the test thread,
    // after other threads used the connection.
    std::unique_ptr<ApiAccess> access(
        new ApiAccess(apiRoot(cloud.port(), "/user"), hostsOf(cloud), gt::test::demoSpec()));
    ApiClient client(access.get(), apiRoot(cloud.port(), "/user"), String());
    for (int i = 0; i < 3; ++i) {
        int elapsed = -1;
        // Each caller thread is joined before the next starts, so calls never overlap.
        std::thread caller([&] { elapsed = client.ping(); });
        caller.join();
        EXPECT_GE(elapsed, 0) << i << ": " << utf8(client.errorMessage());
    }
    EXPECT_GE(client.ping(), 0) << utf8(client.errorMessage());
    // The probe's throw-away connection, then one kept connection.
    EXPECT_EQ(connections(cloud), "ok 2");
    std::thread([&] { EXPECT_GE(client.ping(), 0); }).join();
    access.reset();
}

TEST(SaHttpClientCloud, BrokenOrLateRepliesFailAndTheNextRequestConnectsAnew) {
    char const* const faults[] = {
        "fault length_mismatch times=1",
        "fault length_mismatch mode=chunked times=1",
        "fault drop times=1",
        "fault close_on_accept times=1",
        "fault delay ms=1500 times=1",
    };
    // Each fault spoils only the first request, which gets 700 ms, less than the 1500 ms delay.
    // The second request, with 3000 ms, must succeed on a new connection, two in all.
    for (char const* fault : faults) {
        SCOPED_TRACE(fault);
        TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
        ASSERT_EQ(cloud.command(fault).substr(0, 2), "ok");
        tunnel::SaHttpClient client(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                    ApiAccess::IDLE_TIMEOUT_MS);
        gt::net::HttpResponse response;
        EXPECT_FALSE(client.request(pingRequest(cloud.port()), &response, false, 700));
        ASSERT_TRUE(client.request(pingRequest(cloud.port()), &response, false, 3000));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(connections(cloud), "ok 2");
    }
}

TEST(SaHttpClientCloud, RefusesHttpsAndNestedRequestsWithoutTouchingTheNetwork) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    tunnel::SaHttpClient client(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                ApiAccess::IDLE_TIMEOUT_MS);
    gt::net::HttpResponse response;
    // true asks for HTTPS, which this client refuses before connecting: no connection at all.
    EXPECT_FALSE(client.request(pingRequest(cloud.port()), &response, true, 3000));
    EXPECT_EQ(connections(cloud), "ok 0");

    bool nested = true;
    // abortCheck runs during the outer request. A request started from inside it must fail, so
    // nested stays true and only the outer request connects.
    client.abortCheck = [&](bool&) {
        gt::net::HttpResponse inner;
        if (client.request(pingRequest(cloud.port()), &inner, false, 3000)) nested = false;
    };
    EXPECT_TRUE(client.request(pingRequest(cloud.port()), &response, false, 3000));
    EXPECT_TRUE(nested);
    EXPECT_EQ(connections(cloud), "ok 1");
}

TEST(SaHttpClientCloud, ConnectsFromTheGivenLocalAddress) {
    TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
    // Port 0 leaves the choice of local port to the system.
    gt::net::SocketAddress const local(gt::net::IpAddress(u"127.0.0.2"), 0);
    tunnel::SaHttpClient client(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                ApiAccess::IDLE_TIMEOUT_MS, local);
    gt::net::HttpResponse response;
    ASSERT_TRUE(client.request(pingRequest(cloud.port()), &response, false, 3000));
    // The double records the device's login address; a plain ping shows it
    // only through the connection count, so check that the bind was used by
    // asking for a local address no interface has.
    tunnel::SaHttpClient unbindable(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), cloud.port()),
                                    ApiAccess::IDLE_TIMEOUT_MS,
                                    gt::net::SocketAddress(gt::net::IpAddress(u"192.0.2.1"), 0));
    EXPECT_FALSE(unbindable.request(pingRequest(cloud.port()), &response, false, 3000));
}

TEST(SaHttpClientCloud, ClosedPortFailsQuickly) {
    unsigned short port;
    {
        // The cloud lives only in this block, so its port is closed once the block ends.
        TestCloud cloud("tests/peers/cloud_demo_state.json", kDefines);
        port = cloud.port();
    }
    tunnel::SaHttpClient client(gt::net::SocketAddress(gt::net::IpAddress(u"127.0.0.1"), port),
                                ApiAccess::IDLE_TIMEOUT_MS);
    gt::net::HttpResponse response;
    EXPECT_FALSE(client.request(pingRequest(port), &response, false, 3000));
    // Nothing was sent: a change that failed this way is known undone.
    EXPECT_FALSE(response.maybeDelivered);
    // The same failure through ApiClient for a change: since nothing reached the cloud, the
    // outcome is known and not flagged unknown.
    ApiClient api(&client, apiRoot(port, "/user"), String());
    EXPECT_FALSE(
        api.call(u"/instance", u"remove_forward", Dictionary<Any>(), nullptr, 3000, ApiClient::CHANGES));
    EXPECT_FALSE(api.outcomeUnknown());
    EXPECT_EQ(utf8(api.errorMessage()), "HTTP: 无法访问网络");
}

}  // namespace
