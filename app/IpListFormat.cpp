#include "app/IpListFormat.h"

#include "app/RowTexts.h"
#include "gt/core/lang/Integer.h"

using gt::core::String;

namespace tunnel {

namespace {

constexpr int kParts = 4;
constexpr int kMaxPart = 255;
// The most of a bad line that the message names, in UTF-16 units with the
// "…" of a longer one: text without a space (a pasted "1.1.1.1,2.2.2.2,...")
// does not wrap, and running past the box's edge it would cut off the "不"
// that follows it.
constexpr int kShownLineChars = 20;

bool isPart(String const& text, int begin, int end) {
    int const length = end - begin;
    if (length == 1 && text[begin] == u'*') return true;
    if (length < 1 || length > 3) return false;
    if (length > 1 && text[begin] == u'0') return false;
    int value = 0;
    for (int i = begin; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        value = value * 10 + (text[i] - u'0');
    }
    return value <= kMaxPart;
}

}  // namespace

bool IpListFormat::isEntry(String const& entry) {
    int const length = entry.length();
    int parts = 0;
    int begin = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && entry[i] != u'.') continue;
        if (++parts > kParts || !isPart(entry, begin, i)) return false;
        begin = i + 1;
    }
    return parts == kParts;
}

int IpListFormat::firstBadLine(String const& text, String* line) {
    int const length = text.length();
    int number = 1;
    int begin = 0;
    for (int i = 0; i <= length; ++i) {
        bool const end = i == length || text[i] == u'\r' || text[i] == u'\n';
        if (!end) continue;
        String const current = text.mid(begin, i - begin);
        if (!current.isEmpty() && !isEntry(current)) {
            if (line) *line = current;
            return number;
        }
        if (i + 1 < length && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        begin = i + 1;
        ++number;
    }
    return 0;
}

String IpListFormat::problem(bool white, int number, String const& line) {
    return String(white ? u"白名单" : u"黑名单") + u"第 " + gt::core::Integer(number).toString() + u" 行“" +
           RowTexts::cut(line, kShownLineChars) +
           u"”不是 IPv4 地址。IP地址一行一个，每段为 0-255 的数字或通配符 *，如 192.168.1.*";
}

}  // namespace tunnel
