#include "gt/core/util/BraceText.h"

namespace gt {
namespace core {

bool isBraceTextKey(String const& key) {
    for (Char const *p = key.data(), *end = p + key.length(); p < end; ++p) {
        if (*p < 33 || *p == u'{' || *p == u'}') return false;
    }
    return true;
}

// The reader closes a value at the first '}' at nesting depth 0, so every
// '}' needs an earlier '{' of its own and every '{' a later '}'.
bool isBraceTextValue(String const& value) {
    int depth = 0;
    for (Char const *p = value.data(), *end = p + value.length(); p < end; ++p) {
        if (*p == u'{') {
            ++depth;
        } else if (*p == u'}') {
            if (depth == 0) return false;
            --depth;
        }
    }
    return depth == 0;
}

bool formatBraceText(Dictionary<String> const& dict, String* out) {
    if (!out) return false;
    out->clear();
    int size = 0;
    for (auto const& entry : dict) {
        if (!isBraceTextKey(entry.first) || !isBraceTextValue(entry.second)) return false;
        size += entry.first.length() + entry.second.length() + 2;
    }
    out->reserve(size);
    for (auto const& entry : dict) {
        out->append(entry.first);
        out->append(u'{');
        out->append(entry.second);
        out->append(u'}');
    }
    return true;
}

namespace {

// The end of the value that opens after the '{' at open: its closing '}' at
// depth 0, or end when the value is never closed.
Char const* valueEnd(Char const* open, Char const* end) {
    int depth = 0;
    for (Char const* p = open + 1; p < end; ++p) {
        if (*p == u'{') {
            ++depth;
        } else if (*p == u'}') {
            if (depth == 0) return p;
            --depth;
        }
    }
    return end;
}

}  // namespace

bool isWholeBraceText(String const& text) {
    Char const* const end = text.data() + text.length();
    Char const* key = text.data();
    Char const* cursor = key;
    int entries = 0;
    while (cursor < end) {
        if (*cursor < 33) {
            if (cursor > key) return false;  // a key cut short: its start is dropped
            key = cursor = cursor + 1;
        } else if (*cursor == u'{') {
            Char const* const close = valueEnd(cursor, end);
            if (close == end) return false;
            ++entries;
            key = cursor = close + 1;
        } else {
            ++cursor;
        }
    }
    if (cursor > key) return false;  // text after the last entry
    Dictionary<String> dict;
    parseBraceText(text, &dict);
    return dict.count() == entries;
}

void parseBraceText(String const& text, Dictionary<String>* dict) {
    if (!dict) return;
    dict->clear();
    Char const* begin = text.data();
    Char const* end = begin + text.length();
    Char const* key = begin;
    Char const* cursor = begin;
    while (cursor < end) {
        Char c = *cursor;
        if (c < 33) {
            key = cursor = cursor + 1;
        } else if (c == u'{') {
            Char const* p = valueEnd(cursor, end);
            if (p == end) return;  // not closed: the unfinished entry is dropped
            dict->set(String(key, cursor), String(cursor + 1, p));
            key = cursor = p + 1;
        } else {
            ++cursor;
        }
    }
}

}  // namespace core
}  // namespace gt
