#include "tunnel/api/EncryptedProperties.h"

#include <sys/stat.h>

#include <cerrno>

#include "gt/core/io/File.h"
#include "gt/core/io/FileSystem.h"
#include "gt/core/io/NativePath.h"
#include "gt/core/io/Path.h"
#include "gt/core/io/RandomAccessFile.h"
#include "gt/core/io/SystemFolders.h"
#include "gt/core/lang/CodePage.h"
#include "gt/core/lang/Integer.h"
#include "gt/core/lang/SystemError.h"
#include "gt/core/util/BraceText.h"
#include "gt/core/util/TEA.h"
#include "tunnel/encrypt/Encryptor.h"

using gt::core::Binary;
using gt::core::Dictionary;
using gt::core::RandomAccessFile;
using gt::core::String;

namespace tunnel {

namespace {

char16_t const kAppDir[] = u"%APP_DIR%";
constexpr int kBlock = 8;  // the cipher's block

bool holdsNul(String const& text) {
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == 0) return true;
    }
    return false;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool holdsUnpairedSurrogate(String const& text) {
    for (int i = 0; i < text.length(); ++i) {
        if (isHighSurrogate(text[i]) && i + 1 < text.length() && isLowSurrogate(text[i + 1])) {
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            return true;
        }
    }
    return false;
}

// UTF-8 of every character, U+0000 included: the library's conversion ends
// at the first one, and a file written that way would lose every entry
// after a value holding one.
Binary utf8Of(String const& text) {
    Binary out;
    int start = 0;
    for (int i = 0; i <= text.length(); ++i) {
        if (i < text.length() && text[i] != 0) continue;
        Binary piece;
        gt::core::convertToUtf8(String(text.data() + start, i - start), &piece);
        out.append(piece);
        if (i < text.length()) out.append('\0');
        start = i + 1;
    }
    return out;
}

// Whether the bytes are the UTF-8 of text, a leading byte-order mark aside
// (the decoder skips it): ill-formed bytes decode to U+FFFD and come back
// as other bytes.
bool isUtf8Of(Binary const& bytes, String const& text) {
    Binary const again = utf8Of(text);
    if (again == bytes) return true;
    return bytes.length() > 2 && bytes.length() == again.length() + 3 &&
           static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
           static_cast<unsigned char>(bytes[2]) == 0xBF && bytes.mid(3, again.length()) == again;
}

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Whether the bytes of one cipher block are UTF-8 text on their own: a
// character may begin in the block before (up to three continuation bytes
// first) or end in the next one (a last character cut short), and any
// character counts, control characters and U+0000 included, since values
// may hold them.
bool isTextBlock(unsigned char const* p, unsigned char const* end) {
    for (int i = 0; i < 3 && p < end && isContinuation(*p); ++i)
        ++p;
    while (p < end) {
        unsigned char const c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int const n = c >= 0xC2 && c <= 0xDF   ? 2
                      : c >= 0xE0 && c <= 0xEF ? 3
                      : c >= 0xF0 && c <= 0xF4 ? 4
                                               : 0;
        if (n == 0) return false;
        for (int i = 1; i < n; ++i) {
            if (p + i == end) return true;
            // The second byte's range shuts out overlong forms, surrogates
            // and characters beyond U+10FFFF.
            unsigned char const low = i == 1 && c == 0xE0 ? 0xA0 : i == 1 && c == 0xF0 ? 0x90 : 0x80;
            unsigned char const high = i == 1 && c == 0xED ? 0x9F : i == 1 && c == 0xF4 ? 0x8F : 0xBF;
            if (p[i] < low || p[i] > high) return false;
        }
        p += n;
    }
    return true;
}

// How many of the cipher blocks of deciphered bytes are no UTF-8 text, each
// judged alone. Deciphered with the key they were written with, each block
// is text but where the file is damaged (one flipped bit garbles one block
// and leaves the others as they were); with another key, every block is
// noise (a block of eight random bytes reads as text about once in fifty).
int noiseBlocks(Binary const& plain) {
    auto const* begin = reinterpret_cast<unsigned char const*>(plain.data());
    int noisy = 0;
    for (int at = 0; at < plain.length(); at += kBlock) {
        int const length = plain.length() - at < kBlock ? plain.length() - at : kBlock;
        if (!isTextBlock(begin + at, begin + at + length)) ++noisy;
    }
    return noisy;
}

bool sameEntries(Dictionary<String> const& a, Dictionary<String> const& b) {
    if (a.count() != b.count()) return false;
    for (auto const& entry : a) {
        String const* other = b.find(entry.first);
        if (!other || *other != entry.second) return false;
    }
    return true;
}

}  // namespace

EncryptedProperties::EncryptedProperties(String const& path, String const& password)
    : m_path(path), m_password(password), m_saved(true), m_unreadable(false) {
    load();
}

EncryptedProperties::~EncryptedProperties() = default;

Binary EncryptedProperties::encode(Dictionary<String> const& raw, String const& password) {
    String text;
    for (auto const& entry : raw) {
        text += entry.first;
        text += u"{";
        text += entry.second;
        text += u"}\r\n";
    }
    Binary bytes = utf8Of(text);
    // A reader skips one byte-order mark: a first key that begins with
    // U+FEFF keeps it behind one of its own.
    if (!text.isEmpty() && text[0] == 0xFEFF) bytes = Binary("\xEF\xBB\xBF") + bytes;
    if (password.isEmpty()) return bytes;
    Binary encrypted;
    gt::core::TEA::encrypt(&encrypted, bytes, Encryptor::teaKey(password));
    return encrypted;
}

Dictionary<String> EncryptedProperties::decode(Binary const& bytes, String const& password) {
    Dictionary<String> raw;
    _decode(bytes, password, &raw);
    return raw;
}

String EncryptedProperties::_decode(Binary const& bytes, String const& password, Dictionary<String>* raw) {
    raw->clear();
    Binary plain;
    if (password.isEmpty()) {
        plain = bytes;
    } else if (!gt::core::TEA::decrypt(&plain, bytes, Encryptor::teaKey(password))) {
        // The cipher's form: whole blocks and one byte that counts the
        // padding. A count beyond the length is one damaged byte.
        if (bytes.length() % kBlock == 1) return u"is damaged: its last byte does not fit its length";
        String const text = bytes.utf8ToString();
        if (isUtf8Of(bytes, text) && gt::core::isWholeBraceText(text))
            return u"is no enciphered settings file";
        return u"is damaged: its length does not fit the cipher (cut short, or added to)";
    }
    if (plain.isEmpty()) return String();
    String text;
    gt::core::convertFromUtf8(plain, &text);
    if (isUtf8Of(plain, text) && gt::core::isWholeBraceText(text)) {
        gt::core::parseBraceText(text, raw);
        return String();
    }
    if (!password.isEmpty()) {
        // Deciphered with another key (a file from another computer, or one
        // written before this computer got its present name), every block is
        // noise and nothing of it is settings; damage leaves most blocks text.
        int const blocks = (plain.length() + kBlock - 1) / kBlock;
        int const noisy = noiseBlocks(plain);
        // One flipped bit garbles one block and leaves the others as they
        // were; in a file of one or two blocks that tells nothing apart.
        if (blocks == 1 || (noisy > 0 && noisy * 2 >= blocks)) {
            if (blocks <= 2) {
                return u"cannot be deciphered with this computer's key: it was written on another "
                       u"computer or under another name of this one, or it is damaged";
            }
            return u"cannot be deciphered with this computer's key: it was written on another computer or "
                   u"under another name of this one";
        }
    }
    // Written here and damaged since: what still reads is kept.
    gt::core::parseBraceText(text, raw);
    return u"is damaged: part of it does not read as settings";
}

void EncryptedProperties::load() {
    m_raw.clear();
    m_values.clear();
    m_loadError.clear();
    m_unloaded.clear();
    m_keptCopy.clear();
    Binary bytes;
    String const problem = _read(&bytes);
    m_unreadable = !problem.isEmpty();
    if (m_unreadable) {
        m_loadError = u"The settings file " + m_path + u" " + problem;
        return;
    }
    String const unloaded = _decode(bytes, m_password, &m_raw);
    if (!unloaded.isEmpty()) {
        m_loadError = u"The settings file " + m_path + u" " + unloaded;
        m_unloaded = bytes;
    }
    _expand();
}

// Empty when the bytes were read or the file is missing; else what is wrong.
String EncryptedProperties::_read(Binary* bytes) const {
    RandomAccessFile file(m_path, RandomAccessFile::OPEN_EXISTING, RandomAccessFile::ACCESS_READ,
                          RandomAccessFile::SHARE_READ_WRITE);
    if (!file.isOpen()) {
        if (file.lastError() == ENOENT) return String();
        return u"cannot be read: " + gt::core::systemErrorText(file.lastError());
    }
    struct stat st;
    if (::fstat(file.handle(), &st) != 0) return u"cannot be read: " + gt::core::systemErrorText(errno);
    if (!S_ISREG(st.st_mode)) return u"is not a regular file";
    if (file.size() > MAX_FILE_BYTES) {
        return u"is larger than " + gt::core::Integer(MAX_FILE_BYTES).toString() + u" bytes";
    }
    if (!file.read(bytes, MAX_FILE_BYTES) || file.size() > file.position()) {
        bytes->clear();
        return u"cannot be read whole (it changed while being read)";
    }
    return String();
}

void EncryptedProperties::_expand() {
    m_values = m_raw;
    String const folder = gt::core::getProgramDirectory();
    for (auto& entry : m_values)
        entry.second.replace(String(kAppDir), folder);
}

String EncryptedProperties::get(String const& key) const {
    String const* value = m_values.find(key);
    return value ? *value : String();
}

bool EncryptedProperties::canStore(String const& key, String const& value) {
    return _refusal(key, value).isEmpty();
}

String EncryptedProperties::_refusal(String const& key, String const& value) {
    String const cannot = u"\" cannot be stored: ";
    if (!gt::core::isBraceTextKey(key)) {
        return u"The key \"" + key + cannot + u"a key holds no braces, blanks or control characters.";
    }
    if (holdsUnpairedSurrogate(key)) {
        return u"The key \"" + key + cannot + u"it holds half of a character (an unpaired surrogate).";
    }
    if (!gt::core::isBraceTextValue(value) || holdsNul(value)) {
        return u"The value of \"" + key + cannot + u"its braces do not pair up or it holds a NUL character.";
    }
    if (holdsUnpairedSurrogate(value)) {
        return u"The value of \"" + key + cannot + u"it holds half of a character (an unpaired surrogate).";
    }
    return String();
}

bool EncryptedProperties::setAll(Dictionary<String> const& values) {
    if (_refuse(values)) return false;
    return _store(values, values);
}

bool EncryptedProperties::set(String const& key, String const& value) {
    Dictionary<String> one;
    one.set(key, value);
    return set(one);
}

bool EncryptedProperties::set(Dictionary<String> const& entries) {
    if (_refuse(entries)) return false;
    Dictionary<String> raw = m_raw;
    for (auto const& entry : entries)
        raw.set(entry.first, entry.second);
    return _store(raw, entries);
}

// The copy holds what the file held, password included: it is written as
// privately as the file (through a temporary file of mode 0600), and it
// never replaces anything at its name.
bool EncryptedProperties::keepUnloaded(String* reason) {
    if (reason) reason->clear();
    if (m_unloaded.isEmpty() || !m_keptCopy.isEmpty()) return true;
    String const part = m_path + u".bak.part";
    if (!gt::core::File::writeReplacing(part, m_unloaded)) {
        if (reason)
            *reason = u"cannot keep a copy of it in " + part + u": " + gt::core::systemErrorText(errno);
        return false;
    }
    for (int n = 1; n <= MAX_KEPT_COPIES; ++n) {
        String const copy = _copyName(n);
        if (gt::core::File::move(part, copy)) {
            m_keptCopy = copy;
            return true;
        }
        int const error = errno;
        // A copy of these very bytes from an earlier start serves again.
        Binary earlier;
        if (gt::core::File::readAll(copy, &earlier, MAX_FILE_BYTES) && earlier == m_unloaded) {
            gt::core::File::remove(part);
            m_keptCopy = copy;
            return true;
        }
        if (!gt::core::File::isFile(copy) && !gt::core::isDirectory(copy)) {
            gt::core::File::remove(part);
            if (reason)
                *reason = u"cannot keep a copy of it in " + copy + u": " + gt::core::systemErrorText(error);
            return false;
        }
    }
    gt::core::File::remove(part);
    if (reason) {
        *reason = u"cannot keep a copy of it: " + m_path + u".bak to .bak" +
                  gt::core::Integer(MAX_KEPT_COPIES).toString() + u" all hold other copies";
    }
    return false;
}

String EncryptedProperties::_copyName(int n) const {
    return m_path + u".bak" + (n == 1 ? String() : gt::core::Integer(n).toString());
}

// Only a file of which nothing loaded is replaced: a damaged one still gave
// entries newer than any copy. The newest copy is the one kept last, the
// file as it stood when this name was left.
bool EncryptedProperties::restoreKeptCopy(String* restored, String* kept) {
    if (restored) restored->clear();
    if (kept) kept->clear();
    if (m_unreadable || m_unloaded.isEmpty() || !m_raw.isEmpty()) return false;
    String best;
    Binary bestBytes;
    long long bestTime = 0;
    for (int n = 1; n <= MAX_KEPT_COPIES; ++n) {
        String const copy = _copyName(n);
        struct stat st;
        if (::lstat(gt::core::detail::nativePath(copy).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size > MAX_FILE_BYTES)
            continue;
        Binary bytes;
        Dictionary<String> raw;
        if (!gt::core::File::readAll(copy, &bytes, MAX_FILE_BYTES)) continue;
        if (!_decode(bytes, m_password, &raw).isEmpty() || raw.isEmpty()) continue;
        long long const time = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        if (!best.isEmpty() && time <= bestTime) continue;
        best = copy;
        bestBytes = bytes;
        bestTime = time;
    }
    if (best.isEmpty() || !keepUnloaded(nullptr)) return false;
    String const replaced = m_keptCopy;
    if (!_save(bestBytes)) {
        load();
        return false;
    }
    load();
    if (restored) *restored = best;
    if (kept) *kept = replaced;
    return true;
}

// The file is what both programs read back: one this store could not read
// holds settings it does not know (a save would replace them with the few
// it has), one larger than MAX_FILE_BYTES would not be read at all, and
// bytes that did not load are replaced only once a copy keeps them. A
// refused save changes nothing, in memory or on disk.
bool EncryptedProperties::_store(Dictionary<String> const& raw, Dictionary<String> const& changed) {
    if (m_unreadable) {
        m_saved = false;
        m_saveError =
            m_loadError + u"; it is left as it is rather than replaced by the few settings known here.";
        return false;
    }
    Binary const bytes = encode(raw, m_password);
    if (bytes.length() > MAX_FILE_BYTES) {
        m_saved = false;
        String what = u"These settings";
        if (changed.count() == 1) what = u"The value of \"" + changed.begin()->first + u"\"";
        m_saveError = what + u" cannot be stored: the settings file would be larger than " +
                      gt::core::Integer(MAX_FILE_BYTES).toString() + u" bytes.";
        return false;
    }
    // What the next load makes of these bytes must be these entries, or a
    // save would lose some (an entry loaded from an older file may be one
    // that canStore refuses).
    Dictionary<String> back;
    if (!_decode(bytes, m_password, &back).isEmpty() || !sameEntries(back, raw)) {
        m_saved = false;
        m_saveError = u"These settings cannot be stored: they would not read back from the file as they are.";
        for (auto const& entry : raw) {
            String const* read = back.find(entry.first);
            if (read && *read == entry.second) continue;
            String const refusal = _refusal(entry.first, entry.second);
            m_saveError = !refusal.isEmpty() ? refusal
                                             : u"The value of \"" + entry.first +
                                                   u"\" cannot be stored: it would not read back as it is.";
            break;
        }
        return false;
    }
    String kept;
    if (!keepUnloaded(&kept)) {
        m_saved = false;
        m_saveError = m_loadError + u"; it is left as it is: " + kept + u".";
        return false;
    }
    m_raw = raw;
    _expand();
    m_saved = _save(bytes);
    if (m_saved) m_unloaded.clear();
    return m_saved;
}

// Written as it is, such an entry would read back as something else: a value
// "1.2.3.4}device.token{x" would end its own entry and replace another key.
bool EncryptedProperties::_refuse(Dictionary<String> const& values) {
    for (auto const& entry : values) {
        String const refusal = _refusal(entry.first, entry.second);
        if (refusal.isEmpty()) continue;
        m_saved = false;
        m_saveError = refusal;
        return true;
    }
    return false;
}

// A reader (the other program) must never see half a file: the bytes go to
// a private temporary file in the same folder, which then replaces the file.
bool EncryptedProperties::_save(Binary const& bytes) {
    m_saveError.clear();
    String const folder = gt::core::dirName(m_path);
    if (!folder.isEmpty() && !gt::core::isDirectory(folder) && !gt::core::createDirectories(folder)) {
        m_saveError = u"Cannot create the folder " + folder + u": " + gt::core::systemErrorText(errno);
        return false;
    }
    if (!gt::core::File::writeReplacing(m_path, bytes)) {
        m_saveError = u"Cannot write " + m_path + u": " + gt::core::systemErrorText(errno);
        return false;
    }
    // Saved is what the next load reads: the file as written, not a
    // success the file system reported.
    Binary written;
    String const problem = _read(&written);
    if (!problem.isEmpty() || written != bytes) {
        m_saveError = u"The settings file " + m_path + u" does not read back as written" +
                      (problem.isEmpty() ? String() : u": it " + problem);
        return false;
    }
    return true;
}

}  // namespace tunnel
