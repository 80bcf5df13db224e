/*
 * Tests the brace-text format of key{value} entries: parseBraceText fills a Dictionary,
 * formatBraceText writes one back sorted by key, formatting refuses entries that would not read
 * back, and isWholeBraceText tells whether a text holds nothing but entries and separators. Values
 * may hold balanced braces and line breaks, while a key ends at a blank.
 */
#include "gt/core/util/BraceText.h"

#include <gtest/gtest.h>

#include <map>

#include "support/Text.h"

using gt::core::Dictionary;
using gt::core::String;
using gt::test::str;
using gt::test::utf8;

namespace {

// Copies a Dictionary into a std::map of UTF-8 strings so whole contents compare with EXPECT_EQ
// and print readably on failure.
std::map<std::string, std::string> entries(Dictionary<String> const& dict) {
    std::map<std::string, std::string> out;
    for (auto const& e : dict)
        out[utf8(e.first)] = utf8(e.second);
    return out;
}

TEST(BraceText, Parse) {
    using Entries = std::map<std::string, std::string>;
    struct Case {
        char const* text;
        Entries expected;
    } const cases[] = {
        {"name{Tom}\r\nage{3}", {{"name", "Tom"}, {"age", "3"}}},
        {"a{x{y}z}", {{"a", "x{y}z"}}},
        {"a{1}a{2}", {{"a", "2"}}},
        {"{v}", {{"", "v"}}},
        {"a{1}b{2", {{"a", "1"}}},
        {"a{", {}},
        {"k{ line one\r\n line two }", {{"k", " line one\r\n line two "}}},
        {"a b{1}", {{"b", "1"}}},
        {"x}y{1}", {{"x}y", "1"}}},
        {"a{}b{{}}", {{"a", ""}, {"b", "{}"}}},
        {"a{1} trailing", {{"a", "1"}}},
        {"名{值}", {{"名", "值"}}},
        {"", {}},
    };
    // The "stale" entry preset in each case must be gone afterwards, so parsing replaces the
    // contents; an entry left open is dropped, a repeated key keeps its last value, and only the
    // text after the last blank before "{" becomes the key.
    for (auto const& c : cases) {
        Dictionary<String> dict;
        dict.set(String(u"stale"), String(u"x"));
        gt::core::parseBraceText(str(c.text), &dict);
        EXPECT_EQ(entries(dict), c.expected) << c.text;
    }
    // A null dictionary is accepted; the call only has to return.
    gt::core::parseBraceText(String(u"a{1}"), nullptr);
}

TEST(BraceText, FormatInKeyOrder) {
    Dictionary<String> dict;
    dict.set(String(u"b"), String(u"2"));
    dict.set(String(u"a"), String(u"1"));
    dict.set(String(u"n"), str("x{y}\r\nz"));
    String out(u"stale");
    // The result replaces "stale" rather than adding to it, and entries come out in key order
    // whatever order they went in.
    EXPECT_TRUE(gt::core::formatBraceText(dict, &out));
    EXPECT_EQ(utf8(out), "a{1}b{2}n{x{y}\r\nz}");
    Dictionary<String> back;
    // Reading the output back gives the same entries, nested braces and CRLF included.
    gt::core::parseBraceText(out, &back);
    EXPECT_EQ(entries(back), entries(dict));
    EXPECT_FALSE(gt::core::formatBraceText(dict, nullptr));
    Dictionary<String> empty;
    EXPECT_TRUE(gt::core::formatBraceText(empty, &out));
    EXPECT_TRUE(out.isEmpty());
}

// Entries that would come back different (or break the entries behind them)
// are refused rather than written.
TEST(BraceText, FormatRefusesWhatCouldNotBeReadBack) {
    struct Case {
        char const* key;
        char const* value;
    } const cases[] = {
        {"a b", "1"}, {"a\tb", "1"}, {"a{", "1"},   {"}a", "1"},
        {"a", "}"},   {"a", "{"},    {"a", "x}{y"}, {"a", "{{}"},
    };
    for (auto const& c : cases) {
        Dictionary<String> dict;
        dict.set(String(u"good"), String(u"1"));
        // A valid "good" entry sits beside the bad one, so the refusal covers the whole dictionary
        // even when only one entry is bad.
        dict.set(str(c.key), str(c.value));
        String out(u"stale");
        EXPECT_FALSE(gt::core::formatBraceText(dict, &out)) << c.key << " / " << c.value;
        // On refusal the output is emptied; it holds neither "stale" nor the good entry.
        EXPECT_TRUE(out.isEmpty());
        // The two predicates agree with formatBraceText: in each case the key or the value fails
        // its check.
        EXPECT_FALSE(gt::core::isBraceTextKey(str(c.key)) && gt::core::isBraceTextValue(str(c.value)));
    }
}

// Whether every character went into an entry: what a settings file that
// loads cleanly holds, and the ways a damaged one does not.
TEST(BraceText, WholeTextIsOnlyEntriesAndSeparators) {
    struct Case {
        char const* name;
        char const* text;
        bool whole;
    } const cases[] = {
        {"empty", "", true},
        {"entries and line breaks", "a{1}\r\nb{x{y}z}\r\n", true},
        {"empty key and value", "{}", true},
        {"separators only", " \r\n", true},
        {"key cut by a blank", "a b{1}", false},
        {"text after the last entry", "a{1}--", false},
        {"entry left open", "a{1}b{2", false},
        {"key twice", "a{1}a{2}", false},
        {"a closing brace in a key reads back", "a}b{1}", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A repeated key counts as damage here even though parseBraceText accepts it and keeps the
        // last value.
        EXPECT_EQ(c.whole, gt::core::isWholeBraceText(str(c.text)));
    }
}

}  // namespace
