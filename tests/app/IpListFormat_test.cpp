// The format of an access policy's IP lists: which entries the editor takes
// and which line it names when one is not.
#include "app/IpListFormat.h"

#include <gtest/gtest.h>

#include "support/Text.h"

using gt::core::String;
using gt::test::str;
using gt::test::utf8;
using tunnel::IpListFormat;

// The table pins the grammar case by case: exactly four dot-separated parts, each either a plain
// decimal from 0 to 255 with no sign or leading zero, or a lone "*". Spaces at either end, a "/24"
// suffix, IPv6, letters, a full-width digit and a "*" mixed with digits are all refused.
TEST(IpListFormat, EntriesAreIPv4AddressesWithWildcardParts) {
    struct Case {
        char const* entry;
        bool taken;
    } const cases[] = {
        {"1.2.3.4", true},     {"0.0.0.0", true},    {"255.255.255.255", true},
        {"10.0.*.*", true},    {"*.*.*.*", true},    {"192.168.1.*", true},
        {"abc", false},        {"999.1.1.1", false}, {"1.2.3.256", false},
        {"1.2.3", false},      {"1.2.3.4.5", false}, {"1..3.4", false},
        {"1.2.3.", false},     {".1.2.3", false},    {"", false},
        {" 1.2.3.4", false},   {"1.2.3.4 ", false},  {"01.2.3.4", false},
        {"1.2.3.4/24", false}, {"1.2.3.-4", false},  {"+1.2.3.4", false},
        {"1*.2.3.4", false},   {"1.2.3.**", false},  {"*", false},
        {"10.0.*", false},     {"1.2.3.?", false},   {"::1", false},
        {"a.b.c.d", false},    {"１.2.3.4", false},  {"1.2.3.1000", false},
    };
    for (Case const& c : cases) {
        // One EXPECT covers every row, so the trace names the entry that failed.
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(IpListFormat::isEntry(str(c.entry)), c.taken);
    }
}

// Lines count from 1, and blank lines count too. "\r\n", a bare "\r" and "\n" each end one line,
// and a final break adds no empty line to check. A line of spaces is not taken for blank and is
// reported as typed.
TEST(IpListFormat, FirstBadLineIsNamedAsTyped) {
    struct Case {
        char const* name;
        char const* text;
        int number;
        char const* line;
    } const cases[] = {
        {"empty", "", 0, ""},
        {"good lines, blank lines and a final break", "1.1.1.1\n\n2.2.*.*\n", 0, ""},
        {"CR LF as one break", "1.1.1.1\r\n2.2.2.2\r\nabc\r\n", 3, "abc"},
        {"bare CR", "1.1.1.1\r999.1.1.1", 2, "999.1.1.1"},
        {"blank lines count", "\n\n1.2.3\n", 3, "1.2.3"},
        {"first of several", "x\ny", 1, "x"},
        {"blanks are not empty", "1.1.1.1\n  \n", 2, "  "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The sentinel shows that the out-parameter is left untouched when the result is 0, which
        // means no line is bad.
        String line = u"unchanged";
        EXPECT_EQ(IpListFormat::firstBadLine(str(c.text), &line), c.number);
        EXPECT_EQ(utf8(line), c.number == 0 ? "unchanged" : c.line);
    }
}

TEST(IpListFormat, ProblemNamesTheListTheLineAndTheEntry) {
    // The list is named by the flag: true gives the white list and false the black list. The line
    // number is printed as given, and the entry is quoted.
    EXPECT_EQ(
        utf8(IpListFormat::problem(true, 3, u"abc")),
        "白名单第 3 行“abc”不是 IPv4 地址。IP地址一行一个，每段为 0-255 的数字或通配符 *，如 192.168.1.*");
    EXPECT_EQ(utf8(IpListFormat::problem(false, 1, u"999.1.1.1"))
                  .rfind("黑名单第 1 行“999.1.1.1”不是 IPv4 地址。", 0),
              0u);
    // A long line is named by its beginning: a pasted list without spaces
    // does not wrap and would push the rest of the message out of its box.
    EXPECT_EQ(utf8(IpListFormat::problem(true, 1, u"192.168.1.1,192.168.1.2,192.168.1.3"))
                  .rfind("白名单第 1 行“192.168.1.1,192.168…”不是 IPv4 地址。", 0),
              0u);
    // This entry has 19 characters and is shown whole. The 35-character entry above keeps the same
    // first 19 and gains an ellipsis, so an entry is cut only past that length.
    EXPECT_EQ(utf8(IpListFormat::problem(true, 2, u"10.0.0.1,10.0.0.2,1"))
                  .rfind("白名单第 2 行“10.0.0.1,10.0.0.2,1”不是 IPv4 地址。", 0),
              0u);
}
