// Turning the cloud's forward list into forward workers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gt/core/util/Any.h"
#include "gt/util/ThreadSafeLogRecorder.h"
#include "support/RecordingLog.h"
#include "support/Text.h"
#include "support/Wait.h"
#include "svr/service/NatUpdateService.h"
#include "svr/service/StatusService.h"
#include "tunnel/nat/NatManager.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;
using gt::test::RecordingLog;
using tunnel::NatManager;
using tunnel::NatUpdateService;

namespace {

// The lines of the service's own steps since the last look (the workers
// log from their threads too).
std::vector<std::string> serviceLines(RecordingLog& log) {
    // take() hands over the lines recorded since the last look, so a later call sees only new
    // ones. The filter keeps the service's own Append, Updated, Removed and Skipped lines for a
    // numbered forward and drops whatever the worker threads write meanwhile.
    std::vector<std::string> out;
    for (std::string const& line : log.take())
        if (line.find("[Forward] ") != std::string::npos && line.find("#") != std::string::npos &&
            (line.find("Append") != std::string::npos || line.find("Updated") != std::string::npos ||
             line.find("Removed") != std::string::npos || line.find("Skipped") != std::string::npos))
            out.push_back(line);
    return out;
}

// Warnings are the lines whose level letter is W; like serviceLines it empties the log, so call it
// once per check.
std::vector<std::string> warningsOf(RecordingLog& log) {
    std::vector<std::string> out;
    for (std::string const& line : log.take())
        if (line.compare(0, 2, "W ") == 0) out.push_back(line);
    return out;
}

// A record with every field a forward needs besides a usable id, so a test that changes only the
// id (or one more field) tests just that.
Dictionary<Any> record(Any id) {
    Dictionary<Any> r;
    r.set(u"id", id);
    r.set(u"access_key", Any(u"key"));
    r.set(u"protocol", Any(u"tcp"));
    r.set(u"address", Any(u"127.0.0.1:1"));
    return r;
}

// Records come out in the order of ids, and that order matters: apply logs Append and Updated in
// list order, as WorkersFollowTheList shows for the list {2, 1}.
Array<Any> list(std::vector<long long> const& ids) {
    Array<Any> out;
    for (long long id : ids)
        out.add(Any(record(Any(id))));
    return out;
}

// The manager iterates in ascending id order: the list {2, 1} yields the workers {1, 2}.
std::vector<long long> workerIds(NatManager const& manager) {
    std::vector<long long> ids;
    for (auto it = manager.begin(); it != manager.end(); ++it)
        ids.push_back(it->first);
    return ids;
}

}  // namespace

// Of nine elements only index 0 (id 3) and index 7 (the text "9", read as 9) pass. The other seven
// each warn with their 0-based index, so warnings[2] is element 3 and warnings[6] is the null at
// element 8.
TEST(NatUpdate, MalformedElementsAreSkippedWithAWarning) {
    Array<Any> mixed;
    mixed.add(Any(record(Any(3LL))));
    mixed.add(Any(5));                     // not an object
    mixed.add(Any(Array<Any>()));          // not an object
    mixed.add(Any(record(Any())));         // no id
    mixed.add(Any(record(Any(0LL))));      // id 0
    mixed.add(Any(record(Any(-1LL))));     // the none-id
    mixed.add(Any(record(Any(u"oops"))));  // reads as 0
    mixed.add(Any(record(Any(u"9"))));     // a number in text form
    mixed.add(Any());                      // null
    RecordingLog log;
    Array<Dictionary<Any> > valid = NatUpdateService::validForwards(mixed, &log);
    ASSERT_EQ(2, valid.count());
    EXPECT_EQ(3, gt::core::toLong(valid[0].get(u"id")));
    EXPECT_EQ(9, gt::core::toLong(valid[1].get(u"id")));
    std::vector<std::string> warnings = warningsOf(log);
    ASSERT_EQ(7u, warnings.size());
    EXPECT_EQ("W [Forward] Skipped element 1 of the forward list: not an object.", warnings[0]);
    EXPECT_EQ("W [Forward] Skipped element 3 of the forward list: no valid id.", warnings[2]);
    EXPECT_EQ("W [Forward] Skipped element 8 of the forward list: not an object.", warnings[6]);
}

// A list of many unusable elements warns of the first ones one by one and
// counts the rest in one line, whatever its length.
TEST(NatUpdate, ManyUnusableElementsAreCountedInOneWarning) {
    Array<Any> mixed;
    for (int i = 0; i < 100000; ++i)
        mixed.add(i % 2 ? Any(i) : Any(record(Any(0LL))));
    mixed.add(Any(record(Any(7LL))));
    RecordingLog log;
    Array<Dictionary<Any> > valid = NatUpdateService::validForwards(mixed, &log);
    ASSERT_EQ(1, valid.count());
    EXPECT_EQ(7, gt::core::toLong(valid[0].get(u"id")));
    std::vector<std::string> warnings = warningsOf(log);
    int const each = NatUpdateService::MAX_SKIP_WARNINGS;
    // Element 15 as the last single warning means MAX_SKIP_WARNINGS is 16 here, and the summary
    // counts the rest: 100000 - 16 = 99984.
    ASSERT_EQ(static_cast<std::size_t>(each + 1), warnings.size());
    EXPECT_EQ("W [Forward] Skipped element 0 of the forward list: no valid id.", warnings[0]);
    EXPECT_EQ("W [Forward] Skipped element 15 of the forward list: not an object.", warnings[each - 1]);
    EXPECT_EQ("W [Forward] Skipped 99984 more elements of the forward list: not an object or no valid id.",
              warnings[each]);
}

// With ids 1 to MAX_FORWARDS + 5 the first MAX_FORWARDS are kept, so the last kept id equals
// MAX_FORWARDS. The five past the cap, 0-based elements 1024 to 1028 in the expected text, share
// one warning.
TEST(NatUpdate, ALongListIsCutAtTheCapWithOneWarning) {
    RecordingLog log;
    std::vector<long long> ids;
    for (long long id = 1; id <= NatUpdateService::MAX_FORWARDS + 5; ++id)
        ids.push_back(id);
    Array<Dictionary<Any> > valid = NatUpdateService::validForwards(list(ids), &log);
    ASSERT_EQ(NatUpdateService::MAX_FORWARDS, valid.count());
    EXPECT_EQ(NatUpdateService::MAX_FORWARDS, gt::core::toLong(valid[valid.count() - 1].get(u"id")));
    std::vector<std::string> warnings = warningsOf(log);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("W [Forward] Skipped elements 1024 to 1028 of the forward list: more than 1024 forwards.",
              warnings[0]);
}

TEST(NatUpdate, WorkersFollowTheList) {
    RecordingLog lines;
    // The workers log from their own threads, so the recording log is reached through the
    // thread-safe recorder.
    gt::util::ThreadSafeLogRecorder log(&lines);
    NatManager manager(&log, gt::net::SocketAddress());
    // Each step applies a whole list. From {2, 1} both ids are new: Append then Updated per id, in
    // list order. {1, 2} only updates. For {3, 2} the dropped #1 is removed before the list is
    // walked, then #3 is appended and #2 updated. The empty list removes #2 and #3 in id order.
    struct Step {
        std::vector<long long> ids;
        std::vector<long long> workers;
        std::vector<std::string> lines;
    } const steps[] = {
        {{2, 1},
         {1, 2},
         {"I [Forward] Append. #2", "I [Forward] Updated. #2", "I [Forward] Append. #1",
          "I [Forward] Updated. #1"}},
        {{1, 2}, {1, 2}, {"I [Forward] Updated. #1", "I [Forward] Updated. #2"}},
        {{3, 2},
         {2, 3},
         {"I [Forward] Removed. #1", "I [Forward] Append. #3", "I [Forward] Updated. #3",
          "I [Forward] Updated. #2"}},
        {{}, {}, {"I [Forward] Removed. #2", "I [Forward] Removed. #3"}},
    };
    for (Step const& step : steps) {
        NatUpdateService::apply(NatUpdateService::validForwards(list(step.ids), &log), &manager, &log);
        EXPECT_EQ(step.workers, workerIds(manager));
        EXPECT_EQ(step.lines, serviceLines(lines));
    }
}

// A forward whose port from the cloud names no TCP service is refused, not
// cut to 16 bits: the status report's row says why and shows no answer.
TEST(NatUpdate, AForwardWithAPortOutsideTheRangeIsReportedRefused) {
    RecordingLog lines;
    gt::util::ThreadSafeLogRecorder log(&lines);
    NatManager manager(&log, gt::net::SocketAddress());
    Array<Any> servers;
    servers.add(Any(u"127.0.0.1:1"));
    Dictionary<Any> refused = record(Any(4LL));
    refused.set(u"address", Any(u"127.0.0.1:65536"));
    refused.set(u"primary_servers", Any(servers));
    Array<Any> forwards;
    forwards.add(Any(refused));
    NatUpdateService::apply(NatUpdateService::validForwards(forwards, &log), &manager, &log);

    // Builds a fresh report on each call and reads the error of its only row. The row's error may
    // show only after apply returns, hence the polling with waitFor for up to 10000 ms.
    auto rowError = [&]() {
        Dictionary<Any> const report = tunnel::StatusService::buildReport(manager);
        Dictionary<Any> const& row = report.get(u"forwards").cast<Array<Any> >()[0].cast<Dictionary<Any> >();
        return gt::test::utf8(gt::core::toString(row.get(u"error")));
    };
    EXPECT_TRUE(gt::test::waitFor([&] { return !rowError().empty(); }, 10000));
    EXPECT_EQ(rowError(), "The target port of \"127.0.0.1:65536\" is not within 1-65535.");
    Dictionary<Any> const report = tunnel::StatusService::buildReport(manager);
    // A ping of -1 is the row's mark for no answer.
    EXPECT_EQ(-1, gt::core::toInt(
                      report.get(u"forwards").cast<Array<Any> >()[0].cast<Dictionary<Any> >().get(u"ping")));
    EXPECT_EQ(1, lines.count("W [Tunnel] Refused forward #4: The target port of \"127.0.0.1:65536\""));
}
