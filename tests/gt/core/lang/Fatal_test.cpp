/*
 * Tests the fatal-error path: how a source path is cut down to a file tag, how setErrorHandler
 * swaps handlers and reports the one replaced, and that raiseError and GT_ASSERT call the handler
 * and end the process with status 255. The death tests run their body in a child process through
 * EXPECT_EXIT and match what noteHandler prints. FatalReportTest instead copies a helper program
 * into a temporary folder and runs it, because the default handler writes assert.log next to the
 * program, then matches that file's text against regex blocks.
 */
#include "gt/core/lang/Fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "gt/core/io/AssertLog.h"
#include "gt/core/io/File.h"
#include "gt/core/io/Process.h"
#include "gt/core/io/RandomAccessFile.h"
#include "support/TempDir.h"
#include "support/Text.h"
#include "support/Wait.h"

using gt::core::ErrorHandler;
using gt::core::File;
using gt::core::Process;
using gt::core::RandomAccessFile;
using gt::core::String;
using gt::test::str;
using gt::test::TempDir;
using gt::test::utf8;

namespace {

TEST(Fatal, FileTagIsTheLastFolderAndTheNameWithoutExtension) {
    struct Case {
        char const* path;
        char const* tag;
    } const cases[] = {
        {"gt/net/channel/TcpSocketChannel.cpp", "channel/TcpSocketChannel"},
        {"/home/me/src/gt/core/lang/Thread.cpp", "lang/Thread"},
        {"gt/core/lang/AtomicQueue.h", "lang/AtomicQueue"},
        {"lang\\Thread", "lang/Thread"},
        {"..\\core/lang\\AtomicQueue", "lang/AtomicQueue"},
        {"Thread.cpp", "Thread"},
        {"v1.2/Thread", "v1.2/Thread"},
        {"a/b/c.tar.gz", "b/c.tar"},
        {"", ""},
    };
    // The tag keeps the last folder plus the name with only its final extension removed, so
    // "a/b/c.tar.gz" gives "b/c.tar", a dot in a folder name is kept, and backslashes turn into
    // forward slashes.
    for (auto const& c : cases)
        EXPECT_EQ(utf8(gt::core::detail::fileTag(c.path)), c.tag) << c.path;
}

// Prints message, file and line joined by "|" after a "handled:" prefix, so a death test can match
// the handler's exact inputs in the child's stderr.
void noteHandler(String const& message, String const& file, int line) {
    std::string text = utf8(message) + "|" + utf8(file) + "|" + std::to_string(line);
    std::fprintf(stderr, "handled:%s\n", text.c_str());
}

TEST(Fatal, SetErrorHandler) {
    ErrorHandler previous = noteHandler;
    // A null handler is refused: the call returns false and leaves *previous as it was, which is
    // why previous starts as noteHandler.
    EXPECT_FALSE(gt::core::setErrorHandler(nullptr, &previous));
    EXPECT_EQ(previous, noteHandler);
    // Installing noteHandler succeeds and hands back the built-in default, writeAssertLog, as the
    // handler it replaced.
    EXPECT_TRUE(gt::core::setErrorHandler(noteHandler, &previous));
    EXPECT_EQ(previous, gt::core::writeAssertLog);  // the default
    ErrorHandler mine = nullptr;
    EXPECT_FALSE(gt::core::setErrorHandler(nullptr, &mine));
    EXPECT_EQ(mine, nullptr);
    // Putting the default back succeeds, and mine then receives noteHandler, the handler that was
    // active.
    EXPECT_TRUE(gt::core::setErrorHandler(previous, &mine));
    EXPECT_EQ(mine, noteHandler);
    // A null slot for the previous handler is allowed; this leaves the default installed for the
    // tests after this one.
    EXPECT_TRUE(gt::core::setErrorHandler(gt::core::writeAssertLog, nullptr));
}

TEST(FatalDeathTest, RaiseErrorCallsTheHandlerAndExitsWithMinusOne) {
    // The -1 passed to exit shows as status 255; the "|" characters are escaped because the
    // death-test matcher reads the text as a regex.
    EXPECT_EXIT(
        {
            gt::core::setErrorHandler(noteHandler, nullptr);
            gt::core::raiseError(str("boom"), String(u"io/Foo"), 7);
        },
        ::testing::ExitedWithCode(255), "handled:boom\\|io/Foo\\|7");
}

TEST(FatalDeathTest, AssertionReportsExpressionTagAndLine) {
    // __LINE__ + 5 must land on the GT_ASSERT line below; adding or removing a line between the
    // two breaks the expected line number.
    int const line = __LINE__ + 5;
    EXPECT_EXIT(
        {
            gt::core::setErrorHandler(noteHandler, nullptr);
            int x = 0;
            GT_ASSERT(x > 0);
        },
        ::testing::ExitedWithCode(255), "handled:x > 0\\|lang/Fatal_test\\|" + std::to_string(line));
}

// The handler handed down at start-up writes assert.log next to the program: run the helper
// program from a copy in a temporary folder.
class FatalReportTest : public ::testing::Test {
protected:
    // The copy is named "helper" so run() can start it from this folder; a failed copy stops the
    // test before any run.
    void SetUp() override { ASSERT_TRUE(File::copy(str(GT_CORE_TEST_HELPER), dir.str("helper"))); }

    // Runs the helper with the given arguments; its output goes to "out".
    int run(char const* args) {
        // OPEN_ALWAYS reuses one output file across runs, so truncate(0) is needed to drop what
        // the previous run wrote.
        RandomAccessFile out(dir.str("out"), RandomAccessFile::OPEN_ALWAYS, RandomAccessFile::ACCESS_WRITE,
                             RandomAccessFile::SHARE_READ_WRITE);
        out.truncate(0);
        Process::StartInfo info;
        info.commandLine = dir.str("helper") + u" " + str(args);
        info.redirectOutput = true;
        info.stdOutput = &out;
        Process p;
        // -1000 and -1001 lie outside the exit codes a test expects, so a failed start or a hang
        // shows up as a mismatch.
        if (!p.start(info)) return -1000;
        // A helper still running when waitFor gives up is killed so it does not outlive the test.
        if (!gt::test::waitFor([&] { return !p.isRunning(); })) {
            p.kill();
            return -1001;
        }
        return p.exitCode();
    }

    std::string log() { return dir.readFile("assert.log"); }

    std::string block(std::string const& file, std::string const& line, std::string const& message) {
        // Builds a regex for one report: CRLF-terminated lines, a timestamp of any value and a
        // blank line after; file, line and message are inserted as regex text, so callers may pass
        // patterns such as "[12]".
        return "Program assert lunched\\.\r\n- Time:   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n- File:  "
               " " +
               file + "\r\n- Line:   " + line + "\r\n- Report: " + message + "\r\n\r\n";
    }

    TempDir dir;
};

TEST_F(FatalReportTest, AssertionAppendsToAssertLog) {
    // In "assert" mode the helper prints its assert's line number to out; running it twice must
    // leave two identical blocks, showing that reports are appended rather than overwritten.
    ASSERT_EQ(run("assert"), 255);
    std::string line = dir.readFile("out");
    line.pop_back();  // the newline
    ASSERT_EQ(run("assert"), 255);
    std::string one = block("helpers/CoreTestHelper", line, "x > 0");
    std::string text = log();
    // regex_match needs the whole log to be exactly the two blocks, with nothing before, between
    // or after them.
    EXPECT_TRUE(std::regex_match(text, std::regex(one + one))) << text;
}

TEST_F(FatalReportTest, UncaughtExceptionsInAThread) {
    struct Case {
        char const* what;
        char const* message;
    } const cases[] = {
        {"throw-int", "线程未捕获异常: 7"},
        {"throw-exception",
         "线程未捕获异常: \\[GT Exception: N2gt4core19NotSupportExceptionE\\] NotSupportException\\. 'x' is "
         "not "
         "supported\\."},
        {"throw-other", "线程未捕获异常: 未知异常"},
    };
    for (auto const& c : cases) {
        ::unlink(dir.path("assert.log").c_str());
        EXPECT_EQ(run(c.what), 255) << c.what;
        std::string text = log();
        // A report for an exception thrown out of a thread names the helper's full path as the
        // file and -1 as the line.
        EXPECT_TRUE(std::regex_match(text, std::regex(block(dir.path("helper"), "-1", c.message)))) << text;
    }
}

TEST_F(FatalReportTest, SimultaneousFailuresWriteOneReport) {
    for (int round = 0; round < 5; ++round) {
        ::unlink(dir.path("assert.log").c_str());
        ASSERT_EQ(run("race"), 255);
        std::string text = log();
        EXPECT_TRUE(std::regex_match(text, std::regex(block("race", "[12]", "(first|second)")))) << text;
    }
}

TEST_F(FatalReportTest, FailureInsideTheHandlerEndsTheProcess) {
    // A failure raised while the handler itself runs must still end with status 255 and must not
    // add a second report after the "once" block.
    ASSERT_EQ(run("reenter"), 255);
    std::string text = log();
    EXPECT_TRUE(std::regex_match(text, std::regex(block("reenter", "1", "once")))) << text;
}

}  // namespace
