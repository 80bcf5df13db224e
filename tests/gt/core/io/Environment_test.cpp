// The environment as our code and our children see it, never changed in the
// process itself, and the test programs' rule that the process environment
// changes only before their first thread.
#include "gt/core/io/Environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "gt/core/io/Process.h"
#include "gt/core/io/RandomAccessFile.h"
#include "support/ScopedEnv.h"
#include "support/StartEnvironment.h"
#include "support/TempDir.h"

extern char** environ;

using gt::core::Environment;
using gt::core::Process;
using gt::core::RandomAccessFile;
using gt::test::ScopedEnv;
using gt::test::TempDir;

namespace {

// What a child started now sees of the variable: its value, or "(unset)".
std::string childSees(char const* name) {
    TempDir dir;
    RandomAccessFile out(dir.str("out"), RandomAccessFile::OPEN_ALWAYS, RandomAccessFile::ACCESS_WRITE,
                         RandomAccessFile::SHARE_READ_WRITE);
    Process::StartInfo info;
    info.arguments = {
        u"/bin/sh", u"-c",
        gt::core::String::fromUtf8((std::string("printf %s \"${") + name + "-(unset)}\"").c_str())};
    info.redirectOutput = true;
    info.stdOutput = &out;
    Process child;
    if (!child.start(info)) return "<not started>";
    if (!child.wait(30000)) return "<still running>";
    return dir.readFile("out");
}

// How often the entry NAME=... appears among a child's entries.
long entriesOf(std::vector<std::string> const& entries, std::string const& name) {
    return std::count_if(entries.begin(), entries.end(), [&](std::string const& e) {
        return e.compare(0, name.size() + 1, name + "=") == 0;
    });
}

TEST(Environment, ChangesReachOurReadsAndOurChildrenButNeverTheProcessEnvironment) {
    // HOME is in the process environment of every test run; the other is in none.
    ASSERT_NE(::getenv("HOME"), nullptr);
    std::string const home = ::getenv("HOME");
    ASSERT_EQ(::getenv("GT_ENVIRONMENT_TEST"), nullptr);
    char** const table = environ;
    struct Case {
        char const* name;
        char const* value;  // null: cleared
    } const cases[] = {
        {"GT_ENVIRONMENT_TEST", "new value"},
        {"GT_ENVIRONMENT_TEST", ""},
        {"HOME", "/home/elsewhere"},
        {"HOME", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? c.value : "(cleared)"));
        {
            ScopedEnv change(c.name, c.value);
            std::string value = "untouched";
            EXPECT_EQ(Environment::get(c.name, &value), c.value != nullptr);
            EXPECT_EQ(value, c.value ? c.value : "untouched");
            EXPECT_EQ(childSees(c.name), c.value ? c.value : "(unset)");
            EXPECT_EQ(entriesOf(Environment::forChild(), c.name), c.value ? 1 : 0);
            // The process environment is as the program started with it.
            EXPECT_EQ(environ, table);
            EXPECT_EQ(::getenv("GT_ENVIRONMENT_TEST"), nullptr);
            EXPECT_EQ(std::string(::getenv("HOME")), home);
        }
        // And put back afterwards.
        EXPECT_EQ(Environment::value("HOME"), home);
        EXPECT_FALSE(Environment::get("GT_ENVIRONMENT_TEST", nullptr));
        EXPECT_EQ(childSees("HOME"), home);
        EXPECT_EQ(childSees("GT_ENVIRONMENT_TEST"), "(unset)");
    }
}

// QtTest's watchdog, Qt and our runners read the environment from threads
// of their own: a test program that changed the process environment later
// would race them, so it ends at once with the reason.
TEST(EnvironmentDeathTest, AStartChangeOnceAThreadRunsEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread sleeper([] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
            sleeper.detach();
            gt::test::setStartEnvironment("GT_ENVIRONMENT_TEST", "late");
        },
        "threads run; the process environment may change only before the first thread starts");
}

// A change that only a library would read goes unseen through ScopedEnv: it
// says so at once instead of leaving a test that checks nothing.
TEST(EnvironmentDeathTest, AScopedChangeOfWhatOnlyALibraryReadsEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (char const* name : {"TZ", "LC_ALL", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(ScopedEnv(name, "x"), "only a library reads it from the process environment");
    }
}

}  // namespace
