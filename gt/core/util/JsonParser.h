// Reads UTF-16 JSON text into an Any tree: objects become Dictionary<Any>,
// arrays Array<Any>, integers the narrowest of signed char, short, int and
// long long, numbers with a point double. Nesting deeper than MAX_DEPTH
// objects and arrays fails the read, and so does a text of more values than
// the budget set (text from a peer: a 16 MiB reply of "0," alone would make
// eight million of them, each with an allocation of its own).
#pragma once

#include "gt/core/util/Any.h"

namespace gt {
namespace core {

class JsonParser {
public:
    static constexpr int MAX_DEPTH = 256;

    JsonParser();
    virtual ~JsonParser();

    // Copies (or takes over) the text; false when already begun.
    bool begin(String const& text);
    bool begin(String&& text);
    void end();
    bool isBegun() const { return m_begun; }

    // Reads the first complete value of the text (whatever follows it is not
    // looked at) and swaps it into out. On failure out is left untouched.
    // The same text can be parsed again.
    bool parse(Any* out);

    // What a non-empty array's first block of slots (Array's least capacity,
    // 32 values of Any) costs against the budget beside its own value: about
    // what four small values cost. Without it a text of one-element arrays
    // nested inside each other (two units of text each) builds five times
    // the tree of a flat list within the same budget.
    static constexpr int ARRAY_BLOCK_VALUES = 4;

    // The most values one parse may read: every object, array, text,
    // number, keyword and object key counts one, and a non-empty array
    // ARRAY_BLOCK_VALUES more. 0 (the default) sets no limit. A parse that
    // would read more fails, and overBudget() tells so.
    void setValueBudget(int values) { m_valueBudget = values; }
    int valueBudget() const { return m_valueBudget; }
    // Whether the last parse failed on the value budget.
    bool overBudget() const { return m_overBudget; }

    // Each starts at the cursor, skipping whitespace first.
    bool readValue(Any* out);
    bool readString(String* out);
    bool readNumber(Any* out);
    bool readKeyword(Any* out);
    bool readObject(Dictionary<Any>* out);
    bool readArray(Array<Any>* out);
    // Whitespace: the units 0x09-0x0D, the space and NUL.
    void skipWhitespace();

private:
    class DepthGuard;

    bool _atEnd() const { return m_cursor >= m_text.length(); }
    Char _current() const { return m_text.data()[m_cursor]; }
    bool _matches(Char const* word, int length) const;
    // Counts values against the budget; false once it is spent.
    bool _spend(int values = 1);

    String m_text;
    int m_cursor;
    bool m_begun;
    String m_number;
    int m_depth;
    int m_valueBudget;
    int m_valuesRead;
    bool m_overBudget;
};

}  // namespace core
}  // namespace gt
