#include "gt/core/io/AssertLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "gt/core/lang/Fatal.h"
#include "support/Text.h"

using gt::core::ErrorHandler;
using gt::core::String;
using gt::test::str;
using gt::test::utf8;

namespace {

// The handler a global object of the program's own finds in its
// constructor: an assertion there must already reach assert.log.
struct ProgramGlobal {
    ProgramGlobal() {
        // Installing a handler tells the one before it; the old one goes back.
        gt::core::setErrorHandler(gt::core::printAssert, &handlerAtConstruction);
        gt::core::setErrorHandler(handlerAtConstruction, nullptr);
    }
    ErrorHandler handlerAtConstruction = nullptr;
};
ProgramGlobal s_global;

TEST(AssertLog, TheWriterIsHandedDownBeforeTheProgramsGlobalObjects) {
    EXPECT_EQ(s_global.handlerAtConstruction, gt::core::writeAssertLog);
}

TEST(AssertLog, ReportBlock) {
    std::string report = utf8(gt::core::detail::assertReport(str("x > 0 中"), String(u"io/Foo"), 12));
    std::regex expected(
        "Program assert lunched\\.\r\n- Time:   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
        "- File:   io/Foo\r\n- Line:   12\r\n- Report: x > 0 中\r\n\r\n");
    EXPECT_TRUE(std::regex_match(report, expected)) << report;
}

TEST(AssertLogDeathTest, ConsoleHandlerPrintsPercentSignsAsTheyAre) {
    EXPECT_EXIT(
        {
            ::dup2(2, 1);  // standard output is what the death test reads
            gt::core::setErrorHandler(gt::core::printAssert, nullptr);
            gt::core::raiseError(str("100%s done %d"), String(u"f"), 1);
        },
        ::testing::ExitedWithCode(255), "- Report: 100%s done %d\r\n");
}

}  // namespace
