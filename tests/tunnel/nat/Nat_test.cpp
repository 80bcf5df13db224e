/*
 * Tests the tunnel NAT worker and its manager against test relays reached through loopback ports.
 * Each fixture test builds a worker, gives it primary or standby server lists, then polls the
 * recorded log lines, ping, channel count and published error until an expected state shows or a
 * timeout passes. Time bounds check that new settings, stops and destruction take effect at once,
 * not after the retry wait or a probe's timeout. Other tests call the static target check directly
 * and check how the manager keys, orders and stops its workers.
 */
#include "tunnel/nat/Nat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gt/util/ThreadSafeLogRecorder.h"
#include "support/BlockingPeer.h"
#include "support/Loopback.h"
#include "support/Pump.h"
#include "support/RecordingLog.h"
#include "support/TestRelay.h"
#include "support/Text.h"
#include "support/Wait.h"
#include "tunnel/nat/NatManager.h"

using gt::core::Array;
using gt::core::String;
using gt::test::elapsedMs;
using gt::test::RecordingLog;
using gt::test::TestRelay;
using gt::test::waitFor;

namespace {

Array<String> servers(std::initializer_list<unsigned short> ports) {
    Array<String> out;
    for (unsigned short port : ports)
        out.add(String::fromUtf8(("127.0.0.1:" + std::to_string(port)).c_str()));
    return out;
}

class NatTest : public ::testing::Test {
protected:
    NatTest() : log(&recorder) {}

    // Every worker gets id 7, which shows up as "#7" in refusal lines, key "k" and the valid TCP
    // target port 1, so tests differ only in servers or target.
    std::unique_ptr<tunnel::Nat> makeWorker() {
        std::unique_ptr<tunnel::Nat> worker(new tunnel::Nat(7, &log, gt::net::SocketAddress()));
        worker->setAccessKey(u"k");
        worker->setTarget(u"tcp", u"127.0.0.1:1");
        return worker;
    }

    // Declared before log, so it is built first and is alive when log is built from its address.
    RecordingLog recorder;
    gt::util::ThreadSafeLogRecorder log;
};

TEST_F(NatTest, WaitsForSettingsQuietlyThenConnectsAtOnce) {
    TestRelay relay;
    std::unique_ptr<tunnel::Nat> worker = makeWorker();
    // 600 ms gives the worker time to look for settings more than once, yet the waiting line must
    // appear just once.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(recorder.count("[Tunnel] Waiting config... "), 1);
    EXPECT_EQ(worker->ping(), -1);
    EXPECT_EQ(worker->channels(), 0);

    // Timing starts at the setting itself, so the bound covers the probe and the open together.
    auto const start = std::chrono::steady_clock::now();
    worker->setPrimaryServers(servers({relay.port()}));
    EXPECT_TRUE(waitFor([&] { return recorder.count("[Tunnel] Tunnel opened.") == 1; }, 10000));
    EXPECT_LT(elapsedMs(start), 2500);  // instead of the 3 s retry interval
    EXPECT_EQ(recorder.count("[Tunnel] Tunnel opening... (tcp://127.0.0.1:1 @ tunnel://127.0.0.1:" +
                             std::to_string(relay.port()) + ")"),
              1);
    EXPECT_TRUE(waitFor([&] { return worker->ping() >= 0; }, 10000));

    // New server lists or a new key wait for the next connection.
    worker->setAccessKey(u"other");
    worker->setStandbyServers(servers({relay.port()}));
    worker->setPrimaryServers(servers({relay.port()}));
    // 300 ms leaves room for a forced close to have been logged if the new lists or key had
    // dropped the open tunnel.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(recorder.count("[Tunnel] Tunnel closed."), 0);

    // After the stop, ping falls back to -1, channels to 0, the error stays empty and exactly one
    // close is logged.
    worker->stop(true);
    EXPECT_EQ(worker->ping(), -1);
    EXPECT_EQ(worker->channels(), 0);
    EXPECT_EQ(worker->error(), String());
    EXPECT_EQ(recorder.count("[Tunnel] Tunnel closed."), 1);
}

TEST_F(NatTest, NoAnsweringServerWaitsTheRetryInterval) {
    // Nothing listens on this port, so every probe of both lists fails.
    unsigned short const dead = gt::test::unusedPort();
    std::unique_ptr<tunnel::Nat> worker = makeWorker();
    worker->setPrimaryServers(servers({dead}));
    worker->setStandbyServers(servers({dead}));
    // The first round of probes fails; the next one waits the retry interval.
    EXPECT_TRUE(
        waitFor([&] { return recorder.count("[Tunnel] All the primary/standby servers are invalid. ") >= 1; },
                10000));
    // 1.5 s is under the 3 s retry interval, so a second "invalid" line would mean the worker did
    // not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(recorder.count("[Tunnel] All the primary/standby servers are invalid. "), 1);
    // (The worker may have looked once before the lists were set.)
    EXPECT_LE(recorder.count("[Tunnel] Waiting config"), 1);
}

TEST_F(NatTest, StandbyServersAreUsedWhenThePrimaryOnesFail) {
    TestRelay standby;
    std::unique_ptr<tunnel::Nat> worker = makeWorker();
    worker->setStandbyServers(servers({standby.port()}));
    // The primary port answers nothing, so the worker must fall over to the standby relay before
    // it can open.
    worker->setPrimaryServers(servers({gt::test::unusedPort()}));
    EXPECT_TRUE(waitFor([&] { return recorder.count("[Tunnel] Tunnel opened.") == 1; }, 10000));
    EXPECT_EQ(recorder.count("[Tunnel] All the primary servers are invalid. Try to use the standby servers."),
              1);
    EXPECT_EQ(recorder.count("tunnel://127.0.0.1:" + std::to_string(standby.port())), 2);
}

TEST_F(NatTest, TunnelErrorIsPublishedAndClearedByTheNextOpen) {
    TestRelay relay;
    // The relay answers tunnel_create with code 3 and the hex-encoded text "expired"; the worker
    // publishes only the text as its error.
    ASSERT_EQ(relay.command("reply tunnel_create error 3 " + gt::test::hexOf("expired")), "ok");
    std::unique_ptr<tunnel::Nat> worker = makeWorker();
    worker->setPrimaryServers(servers({relay.port()}));
    EXPECT_TRUE(waitFor([&] { return worker->error() == String(u"expired"); }, 10000));
    // Once the relay accepts, the next open clears the error; the failure was logged once as
    // "code-message".
    ASSERT_EQ(relay.command("reply tunnel_create ok"), "ok");
    EXPECT_TRUE(waitFor([&] { return worker->error().isEmpty(); }, 10000));
    EXPECT_EQ(recorder.count("[Tunnel] Failed to open tunnel: 3-expired"), 1);
}

// The relay's error message is a peer's text: the worker publishes and logs
// it cut and on one line, however long it is and whatever it holds.
TEST_F(NatTest, TheRelaysErrorMessageIsPublishedBoundedOnOneLine) {
    TestRelay relay;
    // The message carries a line break, a forged log prefix and 5000 extra characters.
    std::string const message = "expired\n[Tunnel] Tunnel opened. " + std::string(5000, 'x');
    ASSERT_EQ(relay.command("reply tunnel_create error 3 " + gt::test::hexOf(message)), "ok");
    std::unique_ptr<tunnel::Nat> worker = makeWorker();
    worker->setPrimaryServers(servers({relay.port()}));
    EXPECT_TRUE(waitFor([&] { return !worker->error().isEmpty(); }, 10000));
    String const error = worker->error();
    // The published error is capped, and the line break comes back as "?", so the forged prefix
    // cannot start a new line.
    EXPECT_LE(error.length(), 257);
    EXPECT_EQ(gt::test::utf8(error.left(31)), "expired?[Tunnel] Tunnel opened.");
    EXPECT_TRUE(waitFor(
        [&] { return recorder.count("[Tunnel] Failed to open tunnel: 3-expired?[Tunnel]") >= 1; }, 10000));
    // Every recorded line, not only the failure line, must be free of line breaks and under 512
    // bytes.
    for (std::string const& line : recorder.lines()) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_LT(line.size(), 512u) << line.substr(0, 80);
    }
}

// A target whose port names no TCP service gets no tunnel: the relay is
// never asked, the worker says why once and publishes it as its error, and a
// usable target is taken up at once.
TEST_F(NatTest, TargetOutsideThePortRangeIsRefused) {
    struct Case {
        char const* target;
        bool refused;
    } const cases[] = {
        {"127.0.0.1:65536", true}, {"127.0.0.1:0", true},        {"127.0.0.1:99999999999", true},
        {"127.0.0.1:", true},      {"127.0.0.1", true},          {"127.0.0.1:80x", true},
        {"127.0.0.1:-1", true},    {"127.0.0.1:1", false},       {"127.0.0.1:65535", false},
        {"loopback:8080", false},  {"127.0.0.1:0000080", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(tunnel::Nat::targetProblem(String::fromUtf8(c.target)).isEmpty(), !c.refused);
    }
    EXPECT_EQ(gt::test::utf8(tunnel::Nat::targetProblem(u"127.0.0.1:65536")),
              "The target port of \"127.0.0.1:65536\" is not within 1-65535.");

    TestRelay relay;
    std::unique_ptr<tunnel::Nat> worker = makeWorker();
    // Refused already while the relays are still to come, and after.
    worker->setTarget(u"tcp", u"127.0.0.1:65536");
    EXPECT_TRUE(waitFor([&] { return !worker->error().isEmpty(); }, 10000));
    worker->setPrimaryServers(servers({relay.port()}));
    // The error stays put after the servers arrive, since the target is still refused.
    EXPECT_EQ(gt::test::utf8(worker->error()),
              "The target port of \"127.0.0.1:65536\" is not within 1-65535.");
    // Several more looks at the same target.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The refusal is a warning and is logged once, though the worker looks at the same target
    // several times.
    EXPECT_EQ(recorder.count("W [Tunnel] Refused forward #7: The target port of \"127.0.0.1:65536\" is not "
                             "within 1-65535."),
              1);
    EXPECT_EQ(recorder.count("[Tunnel] Tunnel opening"), 0);
    // "ok 0" shows the relay took no connection at all.
    EXPECT_EQ(relay.command("conns"), "ok 0");  // not even probed
    EXPECT_EQ(worker->ping(), -1);

    // A usable target is picked up straight away and clears the published error.
    worker->setTarget(u"tcp", u"127.0.0.1:1");
    EXPECT_TRUE(waitFor([&] { return recorder.count("[Tunnel] Tunnel opened.") == 1; }, 10000));
    EXPECT_TRUE(waitFor([&] { return worker->error().isEmpty(); }, 10000));
}

// The refusal quotes the cloud's target as one bounded line: a line break
// in it would start a line of its own in the log, and a long one would swell
// every row of the status report past what the client reads of it.
TEST(NatTarget, TheRefusalQuotesTheTargetOnOneBoundedLine) {
    // 300 and 5000 characters, well past the quoted limits, so both cuts show up.
    String const longHost(300, u'h');
    String const longPort(5000, u'9');
    struct Case {
        char const* name;
        String target;
        std::string message;
    } const cases[] = {
        {"as given", u"nas.lan:0", "The target port of \"nas.lan:0\" is not within 1-65535."},
        {"a line break", u"127.0.0.1:80\nW forged",
         "The target port of \"127.0.0.1:80?W forged\" is not within 1-65535."},
        {"other controls",
         u"127.0.0.1:\r\t\x1b\x7f"
         u"8",
         "The target port of \"127.0.0.1:????8\" is not within 1-65535."},
        {"a long port", u"127.0.0.1:" + longPort,
         "The target port of \"127.0.0.1:999999999999999\u2026\" is not within 1-65535."},
        {"a long host", longHost + u":65536",
         "The target port of \"" + std::string(63, 'h') + "\u2026:65536\" is not within 1-65535."},
        {"no port", longHost,
         "The target port of \"" + std::string(63, 'h') + "\u2026\" is not within 1-65535."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gt::test::utf8(tunnel::Nat::targetProblem(c.target)), c.message);
    }
}

TEST_F(NatTest, StoppingInterruptsSleepsAndProbes) {
    struct Case {
        char const* name;
        char const* pingReply;
    } const cases[] = {{"retry wait", "ok"}, {"silent probe", "never"}};
    for (Case const& c : cases) {
        TestRelay relay;
        ASSERT_EQ(relay.command(std::string("reply ping ") + c.pingReply), "ok");
        ASSERT_EQ(relay.command("reply tunnel_create error 1 -"), "ok");
        std::unique_ptr<tunnel::Nat> worker = makeWorker();
        worker->setPrimaryServers(servers({relay.port()}));
        worker->setStandbyServers(servers({relay.port()}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto const start = std::chrono::steady_clock::now();
        // Destroying the worker has to stop it, and the stop must cut short whichever wait it is
        // in.
        worker.reset();
        EXPECT_LT(elapsedMs(start), 1500) << c.name;  // instead of the 3 s retry wait or 5 s probe
    }
}

TEST(NatManagerTest, WorkersById) {
    RecordingLog recorder;
    gt::util::ThreadSafeLogRecorder log(&recorder);
    tunnel::NatManager manager(&log, gt::net::SocketAddress());
    tunnel::Nat* first = manager.create(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id(), 5);
    // A duplicate id gives null and leaves the first worker in place.
    EXPECT_EQ(manager.create(5), nullptr);
    EXPECT_EQ(manager.get(5), first);
    EXPECT_EQ(manager.get(6), nullptr);
    // Removing an id that is absent changes nothing, as the count shows.
    manager.remove(6);
    EXPECT_EQ(manager.count(), 1);
    manager.create(2);
    manager.create(9);
    // -1 is below every id used, so the first entry always passes.
    long long previous = -1;
    for (auto const& entry : manager) {
        EXPECT_GT(entry.first, previous);
        previous = entry.first;
    }
    manager.remove(5);
    EXPECT_EQ(manager.get(5), nullptr);
    EXPECT_EQ(manager.count(), 2);
}

TEST(NatManagerTest, DestroyingStopsAllWorkersTogether) {
    RecordingLog recorder;
    gt::util::ThreadSafeLogRecorder log(&recorder);
    TestRelay relay;
    ASSERT_EQ(relay.command("reply ping never"), "ok");
    std::unique_ptr<tunnel::NatManager> manager(new tunnel::NatManager(&log, gt::net::SocketAddress()));
    // All four workers hang in probes the relay never answers.
    for (long long id = 1; id <= 4; ++id) {
        tunnel::Nat* worker = manager->create(id);
        worker->setPrimaryServers(servers({relay.port()}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto const start = std::chrono::steady_clock::now();
    manager.reset();
    // Four probes in a row would take 20 s, so the bound shows all workers are stopped together.
    EXPECT_LT(elapsedMs(start), 2500);  // one probe alone lasts 5000 ms
}

}  // namespace
