/*
 * Tests the JSON layer: JsonBuilder writes an Any tree as compact or pretty text, JsonParser reads
 * text back into Any values, and JSON::encode and JSON::decode wrap both for single values,
 * dictionaries and arrays. Cases cover escaping, the integer type chosen by magnitude, the
 * leniencies of the parser (trailing text, NUL as whitespace), texts it rejects without touching
 * the output, nesting depth, the value budget and array capacity. Round trips encode, decode and
 * compare the compact text of both trees.
 */
#include "gt/core/util/JSON.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <typeinfo>

#include "gt/core/util/JsonBuilder.h"
#include "gt/core/util/JsonParser.h"
#include "support/Text.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Binary;
using gt::core::Dictionary;
using gt::core::JSON;
using gt::core::JsonBuilder;
using gt::core::JsonParser;
using gt::core::String;
using gt::core::Type;
using gt::test::str;
using gt::test::utf8;

namespace {

// UTF-8 bytes to text, keeping NUL bytes as NUL units.
String withNul(std::string const& bytes) {
    String out;
    size_t start = 0;
    // Each run of bytes between NULs is converted by its length and followed by one NUL unit; once
    // no NUL remains after start, the loop ends and the tail is appended.
    for (size_t zero; (zero = bytes.find('\0', start)) != std::string::npos; start = zero + 1) {
        out.append(String::fromUtf8(bytes.data() + start, static_cast<int>(zero - start)));
        out.append(u'\0');
    }
    out.append(String::fromUtf8(bytes.data() + start, static_cast<int>(bytes.size() - start)));
    return out;
}

// A failed encode is recorded with EXPECT rather than ASSERT, because gtest's ASSERT macros only
// work in functions returning void; the text produced is returned either way.
std::string encoded(Any const& value, bool pretty) {
    String out;
    EXPECT_TRUE(JSON::encode(value, &out, pretty));
    return utf8(out);
}

Array<Any> list(std::initializer_list<Any> values) {
    Array<Any> array;
    for (Any const& v : values)
        array.add(v);
    return array;
}

// A small tree with every kind of value.
Dictionary<Any> sample() {
    // Keys go in out of order so the output shows the sorting by key; "a" holds a signed char, the
    // type the parser gives small integers, so a round trip keeps it.
    Dictionary<Any> inner;
    inner.set(u"e", Any());
    Dictionary<Any> root;
    root.set(u"d", list({Any(true), Any(inner)}));
    root.set(u"c", Dictionary<Any>());
    root.set(u"b", Array<Any>());
    root.set(u"a", Any(static_cast<signed char>(1)));
    return root;
}

}  // namespace

TEST(JsonBuilder, CompactOutputHasNoWhitespace) {
    Dictionary<Any> object;
    object.set(u"b", list({Any(static_cast<signed char>(1)), Any(2.5), Any(true), Any()}));
    object.set(u"a", str("x\"y\\z/\r\n\f\b\t\x01\xC3\xA9 "));
    object.set(u"B", Any(false));
    struct Case {
        Any value;
        char const* json;
    } const cases[] = {
        {Any(object),
         "{\"B\":false,\"a\":\"x\\\"y\\\\z/\\r\\n\\f\\b\\t\\u0001\xC3\xA9 \",\"b\":[1,2.5,true,null]}"},
        {Any(Dictionary<Any>()), "{}"},
        {Any(Array<Any>()), "[]"},
        {Any(Binary("\x00\xFF secret", 9)), "\"<BINARY>\""},
        {Any(static_cast<signed char>(-5)), "-5"},
        {Any(short(-300)), "-300"},
        {Any(70000), "70000"},
        {Any(-9000000000LL), "-9000000000"},
        {Any(0.1), "0.1"},
        {Any(1e20), "1e+020"},
        {Any(u"bare"), "\"bare\""},
        {Any(str("\\n")), "\"\\\\n\""},  // a backslash and n: two backslashes and n
        {Any(u"a/b"), "\"a/b\""},
        {Any(), "null"},
        {Any(list({Any(list({})), Any(Dictionary<Any>())})), "[[],{}]"},
    };
    // Keys come out in code-unit order, so "B" precedes "a" and "b"; a Binary is written as a
    // placeholder string rather than its bytes, and 1e20 is expected with exactly the spelling
    // shown.
    for (Case const& c : cases)
        EXPECT_EQ(encoded(c.value, false), c.json);
}

TEST(JsonBuilder, PrettyOutputUsesCrLfAndOneTabPerLevel) {
    // Pretty output puts each member on its own line with one tab per level and CRLF line ends; an
    // empty container still gets a line break between its brackets, and a scalar root is written
    // unchanged.
    EXPECT_EQ(encoded(Any(sample()), true),
              "{\r\n"
              "\t\"a\":1,\r\n"
              "\t\"b\":[\r\n"
              "\t],\r\n"
              "\t\"c\":{\r\n"
              "\t},\r\n"
              "\t\"d\":[\r\n"
              "\t\ttrue,\r\n"
              "\t\t{\r\n"
              "\t\t\t\"e\":null\r\n"
              "\t\t}\r\n"
              "\t]\r\n"
              "}");
    EXPECT_EQ(encoded(Any(Dictionary<Any>()), true), "{\r\n}");
    EXPECT_EQ(encoded(Any(list({Any(1)})), true), "[\r\n\t1\r\n]");
    EXPECT_EQ(encoded(Any(u"x"), true), "\"x\"");
    EXPECT_EQ(encoded(Any(sample()), false), "{\"a\":1,\"b\":[],\"c\":{},\"d\":[true,{\"e\":null}]}");
}

TEST(JsonBuilder, StateAndEscaping) {
    JsonBuilder builder;
    String out(u"kept");
    // write fails before begin and leaves the output string as it was.
    EXPECT_FALSE(builder.write(Any(1), &out));  // not begun
    EXPECT_EQ(out, String(u"kept"));
    EXPECT_TRUE(builder.begin(true));
    // A second begin while begun fails, so each begin needs its end before the next.
    EXPECT_FALSE(builder.begin(false));
    EXPECT_TRUE(builder.isBegun());
    EXPECT_FALSE(builder.write(Any(1), nullptr));
    // write clears the output before writing, whereas writeValue appends to what is already there.
    EXPECT_TRUE(builder.write(Any(1), &out));  // clears the output first
    EXPECT_EQ(out, String(u"1"));
    EXPECT_TRUE(builder.writeValue(Any(2), &out));  // appends
    EXPECT_EQ(out, String(u"12"));
    EXPECT_FALSE(builder.writeArray(Array<Any>(), nullptr));
    // end returns the builder to the not-begun state, after which begin succeeds again.
    builder.end();
    EXPECT_FALSE(builder.isBegun());
    EXPECT_TRUE(builder.begin(false));

    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {
        {"plain \xE4\xB8\xAD/", "plain \xE4\xB8\xAD/"},
        {"\\\"", "\\\\\\\""},
        {"\r\n\f\b\t", "\\r\\n\\f\\b\\t"},
        {"\x01\x1F\x7F", "\\u0001\\u001F\x7F"},
        {"", ""},
    };
    for (Case const& c : cases) {
        String s = str(c.in);
        JsonBuilder::escapeString(s);
        EXPECT_EQ(utf8(s), c.out);
    }
}

TEST(JsonParser, IntegersReadIntoTheNarrowestType) {
    struct Case {
        char const* json;
        Type type;
        long long value;
    } const cases[] = {
        {"5+3", typeid(signed char), 5},
        {"-", typeid(signed char), 0},
        {"-0", typeid(signed char), 0},
        {"127", typeid(signed char), 127},
        {"-128", typeid(signed char), -128},
        {"128", typeid(short), 128},
        {"-129", typeid(short), -129},
        {"300", typeid(short), 300},
        {"32767", typeid(short), 32767},
        {"-32768", typeid(short), -32768},
        {"32768", typeid(int), 32768},
        {"-32769", typeid(int), -32769},
        {"70000", typeid(int), 70000},
        {"2147483647", typeid(int), 2147483647},
        {"-2147483648", typeid(int), -2147483647LL - 1},
        {"2147483648", typeid(long long), 2147483648LL},
        {"-2147483649", typeid(long long), -2147483649LL},
        {"9000000000", typeid(long long), 9000000000LL},
        {"99999999999999999999", typeid(long long), 9223372036854775807LL},
    };
    // The type is the narrowest of signed char, short, int and long long that holds the value; a
    // lone "-" reads as 0, the "+3" after a number is skipped, and values beyond long long
    // saturate at its maximum.
    for (Case const& c : cases) {
        Array<Any> array;
        // Wrapping the number in brackets makes the root an array, so element 0 can hold whichever
        // number type was chosen.
        ASSERT_TRUE(JSON::decode(str((std::string("[") + c.json + "]").c_str()), &array)) << c.json;
        ASSERT_EQ(array.count(), 1);
        EXPECT_EQ(array[0].type(), c.type) << c.json;
        EXPECT_EQ(toLong(array[0]), c.value) << c.json;
    }

    struct DoubleCase {
        char const* json;
        double value;
    } const doubles[] = {{"1.5e3", 1500.0}, {"0.1", 0.1},   {".5", 0.5},
                         {"-2.", -2.0},     {"1.2.3", 1.2}, {".", 0.0}};
    // A dot or exponent makes a double; a second dot ends the number ("1.2.3" gives 1.2), and "."
    // alone reads as 0.0.
    for (DoubleCase const& c : doubles) {
        Any value;
        ASSERT_TRUE(JSON::decode(str(c.json), &value)) << c.json;
        ASSERT_TRUE(value.is<double>()) << c.json;
        EXPECT_EQ(value.cast<double>(), c.value) << c.json;
    }
}

TEST(JsonParser, AcceptedTexts) {
    struct Case {
        std::string json;
        char const* rewritten;  // compact
    } const cases[] = {
        {"  {\"a\" : 1 , \"b\":[ ]}  trailing text", "{\"a\":1,\"b\":[]}"},
        {std::string("\0[1]\0", 5), "[1]"},  // NUL is whitespace
        {"\t\r\n\v\f[2]", "[2]"},
        {"truex", "true"},
        {"false", "false"},
        {"null", "null"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},  // the last of a repeated key wins
        {"{\"a\":null}", "{\"a\":null}"},
        {"{\"b\":1,\"a\":2,\"B\":3}", "{\"B\":3,\"a\":2,\"b\":1}"},
        {"\"\\u00e9\\u00C9\"", "\"\xC3\xA9\xC3\x89\""},
        {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"\\\"/\\\\\\b\\f\\n\\r\\t\""},
        {"\"tab\there\"", "\"tab\\there\""},  // control characters are taken as they are
        {"[\"\",{},[]]", "[\"\",{},[]]"},
    };
    // Each text is decoded and re-encoded compactly, so the expected text shows what was kept:
    // whitespace and anything after the root are dropped, NUL and vertical tab count as
    // whitespace, "truex" reads as true, keys are sorted and a repeated key keeps its last value.
    for (Case const& c : cases) {
        Any value;
        // withNul keeps the NUL bytes of the second case, which str would not carry over from a C
        // string.
        ASSERT_TRUE(JSON::decode(withNul(c.json), &value)) << c.json;
        EXPECT_EQ(encoded(value, false), c.rewritten) << c.json;
    }

    // Surrogate halves arrive as two escapes and are stored as two units.
    Any pair;
    ASSERT_TRUE(JSON::decode(String(u"\"\\ud83d\\ude00\""), &pair));
    // The two escapes form a valid pair, so the result equals the one character outside the Basic
    // Multilingual Plane, itself stored as two UTF-16 units.
    EXPECT_EQ(pair.cast<String>(), String(u"\U0001F600"));
    Any lone;
    ASSERT_TRUE(JSON::decode(String(u"\"\\udc00\""), &lone));
    // A lone low surrogate is kept as one unit rather than rejected.
    EXPECT_EQ(lone.cast<String>().length(), 1);
}

TEST(JsonParser, RejectedTextsLeaveTheOutputAlone) {
    char const* const cases[] = {
        "",           "   ",
        "[1,,2]",     "[1,]",
        "{\"a\":1,}", "{\"a\" 1}",
        "[1 2]",      "{\"a\":1 \"b\":2}",
        "\"abc",      "\"",
        "\"\\x\"",    "\"\\u12g4\"",
        "\"\\u12\"",  "\"\\u12gtrue\"",
        "[",          "{",
        "{\"a\"",     "{\"a\":",
        "{1:2}",      "tru",
        "nul",        "+1",
        "[true",      "{\"a\":1",
        "'a'",        "[,1]",
        "{,}",        "]",
        "[\"a\\",     "\"\\",
        "{\"a\":[}",  "[{]",
    };
    // Each text must fail and the preset "untouched" must survive, so a failed decode writes no
    // partial value; the cases cover empty text, missing or extra commas, unclosed strings and
    // containers, bad escapes, non-string keys, single quotes and a leading plus.
    for (char const* json : cases) {
        Any value(u"untouched");
        EXPECT_FALSE(JSON::decode(str(json), &value)) << json;
        EXPECT_EQ(value.cast<String>(), String(u"untouched")) << json;
    }
    // A null output pointer is refused.
    EXPECT_FALSE(JSON::decode(String(1, u'\0'), static_cast<Any*>(nullptr)));
}

TEST(JSON, DecodeIntoAContainerNeedsARootOfItsKind) {
    Dictionary<Any> dict;
    dict.set(u"old", Any(1));
    // A dictionary target accepts only an object root: an array, a scalar or a cut-off object
    // fails and keeps the "old" entry.
    EXPECT_FALSE(JSON::decode(String(u"[1,2]"), &dict));
    EXPECT_FALSE(JSON::decode(String(u"5"), &dict));
    EXPECT_FALSE(JSON::decode(String(u"{\"a\":"), &dict));
    EXPECT_FALSE(JSON::decode(String(u"{}"), static_cast<Dictionary<Any>*>(nullptr)));
    ASSERT_EQ(dict.count(), 1);
    EXPECT_TRUE(dict.contains(u"old"));
    EXPECT_TRUE(JSON::decode(String(u"{\"new\":\"x\"}"), &dict));
    // A successful decode replaces the dictionary's contents instead of merging the new keys in.
    EXPECT_EQ(dict.count(), 1);  // replaced, not merged
    EXPECT_EQ(toString(dict.get(u"new")), String(u"x"));

    Array<Any> array;
    array.add(Any(7));
    EXPECT_FALSE(JSON::decode(String(u"{\"a\":1}"), &array));
    EXPECT_EQ(array.count(), 1);
    EXPECT_TRUE(JSON::decode(String(u"[true,false]"), &array));
    EXPECT_EQ(array.count(), 2);
    EXPECT_TRUE(toBool(array[0]));

    String out(u"x");
    EXPECT_FALSE(JSON::encode(Dictionary<Any>(), nullptr, false));
    // encode overwrites the "x" already in out rather than appending to it.
    EXPECT_TRUE(JSON::encode(array, &out, false));
    EXPECT_EQ(out, String(u"[true,false]"));
    EXPECT_TRUE(JSON::encode(dict, &out, false));
    EXPECT_EQ(out, String(u"{\"new\":\"x\"}"));
}

TEST(JsonParser, StateIsKeptBetweenParses) {
    JsonParser parser;
    Any value;
    // parse fails before begin.
    EXPECT_FALSE(parser.parse(&value));  // not begun
    EXPECT_TRUE(parser.begin(String(u"[123456, 1.5]")));
    // begin fails while a text is already loaded.
    EXPECT_FALSE(parser.begin(String(u"[]")));
    EXPECT_FALSE(parser.parse(nullptr));
    EXPECT_TRUE(parser.parse(&value));
    Any again;
    // parse does not consume the text: each call starts again from its beginning.
    EXPECT_TRUE(parser.parse(&again));  // the same text parses again
    EXPECT_EQ(encoded(again, false), encoded(value, false));
    EXPECT_EQ(encoded(value, false), "[123456,1.5]");
    parser.end();
    EXPECT_FALSE(parser.isBegun());
    EXPECT_TRUE(parser.begin(String(u"false")));
    EXPECT_TRUE(parser.parse(&value));
    EXPECT_TRUE(value.is<bool>());
}

TEST(JsonParser, DeepNestingFailsCleanly) {
    struct Case {
        std::string json;
        bool parses;
    };
    // MAX_DEPTH levels of containers still parse; each "[{" pair counts two levels, so half the
    // limit in pairs fits and one more pair fails.
    int const limit = JsonParser::MAX_DEPTH;
    auto nested = [](int depth, std::string const& open, std::string const& close) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += open;
        s += "1";
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    Case const cases[] = {
        {std::string(100000, '['), false},
        {nested(100000, "[", "]"), false},
        {nested(100000, "{\"a\":", "}"), false},
        {nested(limit, "[", "]"), true},
        {nested(limit + 1, "[", "]"), false},
        {nested(limit / 2, "[{\"k\":", "}]"), true},
        {nested(limit / 2 + 1, "[{\"k\":", "}]"), false},
    };
    for (Case const& c : cases) {
        Any value;
        // The texts 100000 levels deep must return false whether they are closed or not.
        EXPECT_EQ(JSON::decode(String::fromUtf8(c.json.data(), static_cast<int>(c.json.size())), &value),
                  c.parses)
            << c.json.size();
    }
}

// The value budget counts every value and object key of one parse, and the
// first block of slots of every non-empty array: a text with exactly as
// many parses, one more fails and says so, and the next parse starts
// counting afresh. (A budget of 0 sets no limit.)
TEST(JsonParser, TheValueBudgetCountsValuesAndKeys) {
    // ARRAY_BLOCK_VALUES is what each non-empty array charges against the budget on top of its
    // elements.
    int const block = JsonParser::ARRAY_BLOCK_VALUES;
    struct Case {
        char const* json;
        int values;  // what the text holds: values, keys and array blocks
    } const cases[] = {
        {"[0]", 2 + block},
        {"[\"text\"]", 2 + block},
        {"[0,1,2]", 4 + block},
        {"[[],[]]", 3 + block},  // an empty array holds no block
        {"[[],{},null,true]", 5 + block},
        {"{\"a\":1}", 3},
        {"{\"a\":1,\"a\":2}", 5},  // a repeated key is read each time
        {"{\"a\":{\"b\":[1,\"x\"]}}", 7 + block},
        // Lists of one element inside each other: each holds a block of
        // slots, ten times what its two units of text would say.
        {"[[[[1]]]]", 5 + 4 * block},
    };
    // For "[0,1,2]" the array and its three elements are 4 values plus one block for the array's
    // slots; "{\"a\":1}" is the object, its key and its value, 3; "[[],[]]" charges a block only
    // for the outer array.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.json);
        JsonParser parser;
        ASSERT_TRUE(parser.begin(String::fromUtf8(c.json)));
        Any value;
        parser.setValueBudget(c.values);
        EXPECT_TRUE(parser.parse(&value));
        EXPECT_FALSE(parser.overBudget());
        // One below the exact count must fail, report overBudget and leave kept untouched.
        parser.setValueBudget(c.values - 1);
        Any kept(7);
        EXPECT_FALSE(parser.parse(&kept));
        EXPECT_TRUE(parser.overBudget());
        EXPECT_TRUE(kept.is<int>());  // left untouched
        // A budget of 0 sets no limit, and the same parser parses again with overBudget cleared.
        parser.setValueBudget(0);     // no limit
        EXPECT_TRUE(parser.parse(&value));
        EXPECT_FALSE(parser.overBudget());
    }

    // A text that fails for another reason is not over the budget.
    JsonParser parser;
    parser.setValueBudget(100);
    ASSERT_TRUE(parser.begin(String(u"[1,2")));
    Any value;
    // A cut-off text fails without overBudget, so a caller can tell the two kinds of failure
    // apart.
    EXPECT_FALSE(parser.parse(&value));
    EXPECT_FALSE(parser.overBudget());

    // A long flat list stops at the budget, whatever follows.
    std::string flat = "[";
    for (int i = 0; i < 100000; ++i)
        flat += i ? ",0" : "0";
    JsonParser big;
    big.setValueBudget(1000);
    ASSERT_TRUE(big.begin(String::fromUtf8(flat.c_str())));
    // The budget of 1000 runs out long before the end of the list, which never closes, and the
    // failure is still reported as over budget.
    EXPECT_FALSE(big.parse(&value));
    EXPECT_TRUE(big.overBudget());
}

TEST(JsonParser, ArraysReserveOnlyWhatTheirElementsNeed) {
    // Every non-empty array starts with the smallest block, whatever its depth.
    Array<Any> outer;
    ASSERT_TRUE(JSON::decode(String(u"[[[[1]]],[2,3]]"), &outer));
    // Each non-empty array at every depth starts at capacity 32; outer holds two elements and
    // still has 32.
    EXPECT_EQ(outer.capacity(), 32);
    Array<Any> const* level = &outer;
    // Walks down through element 0 of each level, the three arrays nested inside outer.
    for (int depth = 0; depth < 3; ++depth) {
        Array<Any> const& inner = (*level)[0].cast<Array<Any>>();
        EXPECT_EQ(inner.capacity(), 32) << depth;
        level = &inner;
    }

    std::string many = "[";
    for (int i = 0; i < 1000; ++i)
        many += i ? ",7" : "7";
    many += "]";
    Array<Any> big;
    ASSERT_TRUE(JSON::decode(String::fromUtf8(many.c_str()), &big));
    EXPECT_EQ(big.count(), 1000);
    // 1000 elements end with capacity 1024.
    EXPECT_EQ(big.capacity(), 1024);
}

TEST(JSON, RoundTripKeepsTheTree) {
    Dictionary<Any> root = sample();
    root.set(u"text", str("\xE4\xB8\xAD \"q\" \\ \r\n\t/"));
    // 1LL << 40 does not fit in an int, so it must come back as long long; 0.001 must come back
    // exactly.
    root.set(u"numbers", list({Any(short(-300)), Any(70000), Any(1LL << 40), Any(-0.25), Any(0.001)}));
    for (bool pretty : {false, true}) {
        String written;
        ASSERT_TRUE(JSON::encode(root, &written, pretty));
        Dictionary<Any> back;
        ASSERT_TRUE(JSON::decode(written, &back));
        // The trees are compared through their compact text, so pretty input is checked against
        // the same form.
        EXPECT_EQ(encoded(Any(back), false), encoded(Any(root), false));
        Array<Any> const& numbers = back.get(u"numbers").cast<Array<Any>>();
        EXPECT_TRUE(numbers[2].is<long long>());
        EXPECT_EQ(numbers[4].cast<double>(), 0.001);
    }
}

// A raw control unit leaves text that is no JSON: a strict reader refuses
// the whole document for one such character in one value.
TEST(JsonBuilder, EveryControlCharacterIsWrittenEscapedAndReadsBack) {
    String all;
    // Every unit from 0 to 0x1F, then DEL, a no-break space and plain text, used as both key and
    // value.
    for (char16_t c = 0; c < 0x20; ++c)
        all.append(c);
    all.append(u"\u007F\u00A0end");
    Dictionary<Any> object;
    object.set(all, Any(all));
    for (bool pretty : {false, true}) {
        String written;
        ASSERT_TRUE(JSON::encode(object, &written, pretty));
        bool inString = false;
        for (int i = 0; i < written.length(); ++i) {
            // A quote toggles whether position i lies inside a string unless the unit before it is
            // a backslash; inside strings no unit may be below 0x20.
            if (written[i] == u'"' && (i == 0 || written[i - 1] != u'\\')) inString = !inString;
            if (inString) {
                EXPECT_GE(written[i], 0x20) << "raw unit at " << i;
            }
        }
        Dictionary<Any> back;
        ASSERT_TRUE(JSON::decode(written, &back)) << utf8(written);
        ASSERT_EQ(back.count(), 1);
        // The key comes back with the same units as the original, compared by String equality.
        EXPECT_TRUE(back.begin()->first == all);
        EXPECT_TRUE(gt::core::toString(back.get(all)) == all);
    }
    String written;
    ASSERT_TRUE(JSON::encode(Any(String(u"a\u0000b\u001B\u000B\n", 6)), &written, false));
    EXPECT_EQ(utf8(written), "\"a\\u0000b\\u001B\\u000B\\n\"");
}

TEST(JsonParser, DoublesWithAnExponentSurviveARoundTrip) {
    // Values that need an exponent, tiny or huge, must read back to the same double.
    double const values[] = {1e20, 1e-7, -2.5e-300, 1e100, 1.5e17};
    for (double v : values) {
        String written;
        ASSERT_TRUE(JSON::encode(Any(v), &written, false));
        Any back;
        ASSERT_TRUE(JSON::decode(written, &back)) << utf8(written);
        ASSERT_TRUE(back.is<double>()) << utf8(written);
        EXPECT_DOUBLE_EQ(back.cast<double>(), v);
    }
    Any upper;
    // An upper-case E is accepted as the exponent mark.
    ASSERT_TRUE(JSON::decode(str("[1E5]"), &upper));
    EXPECT_DOUBLE_EQ(upper.cast<Array<Any>>()[0].cast<double>(), 1e5);
}

TEST(JsonBuilder, KeysWithQuotesOrBackslashesReadBack) {
    Dictionary<Any> object;
    object.set(String(u"a\"b\\c"), Any(1));
    object.set(String(u"plain"), Any(2));
    String written;
    ASSERT_TRUE(JSON::encode(object, &written, false));
    EXPECT_EQ(utf8(written), "{\"a\\\"b\\\\c\":1,\"plain\":2}");
    Dictionary<Any> back;
    ASSERT_TRUE(JSON::decode(written, &back));
    EXPECT_EQ(gt::core::toInt(back.get(String(u"a\"b\\c"))), 1);
}

// JSON has no spelling for infinity or NaN, so a tree holding one is refused
// rather than written as text no reader accepts.
TEST(JsonBuilder, RefusesNumbersThatCannotBeReadBack) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Dictionary<Any> inObject;
    inObject.set(u"x", Any(nan));
    // Infinity and NaN make encode fail at the root or nested in an array or object, in both
    // compact and pretty mode.
    Any const cases[] = {Any(inf), Any(-inf), Any(nan), Any(list({Any(1), Any(-inf)})), Any(inObject)};
    for (Any const& value : cases) {
        for (bool pretty : {false, true}) {
            String out;
            EXPECT_FALSE(JSON::encode(value, &out, pretty)) << utf8(out);
        }
    }
    // A number too big for a double reads as infinity; it cannot be echoed.
    Any huge;
    // 1e999 is too big for a double and reads as infinity; decode succeeds and encoding that value
    // then fails.
    ASSERT_TRUE(JSON::decode(str("[1e999]"), &huge));
    String out;
    EXPECT_FALSE(JSON::encode(huge, &out, false));
    // The largest finite double still reads back exactly.
    double const most = std::numeric_limits<double>::max();
    // The largest finite double must be written with enough digits to read back equal.
    ASSERT_TRUE(JSON::encode(Any(most), &out, false));
    Any back;
    ASSERT_TRUE(JSON::decode(out, &back)) << utf8(out);
    EXPECT_EQ(back.cast<double>(), most);
}
