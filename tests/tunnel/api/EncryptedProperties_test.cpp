#include "tunnel/api/EncryptedProperties.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gt/core/io/SystemFolders.h"
#include "gt/core/util/TEA.h"
#include "support/TempDir.h"
#include "support/Text.h"
#include "tunnel/encrypt/Encryptor.h"

using gt::core::Dictionary;
using gt::core::String;
using gt::test::TempDir;
using gt::test::utf8;
using tunnel::EncryptedProperties;

namespace {

Dictionary<String> sample() {
    Dictionary<String> d;
    d.set(u"b", u"%APP_DIR%/x");
    d.set(u"a", u"1");
    return d;
}

int countEntries(TempDir const& dir) {
    int n = 0;
    for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(EncryptedProperties, MissingFileIsAnEmptyStore) {
    TempDir dir;
    EncryptedProperties props(dir.str("properties.cfg"), u"pw");
    EXPECT_TRUE(props.values().isEmpty());
    EXPECT_TRUE(props.get(u"anything").isEmpty());
    EXPECT_FALSE(dir.exists("properties.cfg"));
}

TEST(EncryptedProperties, FileBytesMatchTheFormatInKeyOrder) {
    // Bytes made with a separate implementation of the cipher, for the
    // password "host-pw".
    struct Case {
        char16_t const* password;
        std::string bytesHex;
    };
    Case const cases[] = {
        {u"", gt::test::hex(gt::test::bin("a{1}\r\nb{%APP_DIR%/x}\r\n"))},
        {u"host-pw", "332543c855b8a29e8b32f2f5cfce46ff42b6bedf72961ef402"},
    };
    for (Case const& c : cases) {
        TempDir dir;
        EncryptedProperties props(dir.str("config.cfg"), c.password);
        props.setAll(sample());
        EXPECT_TRUE(props.lastSaveSucceeded());
        EXPECT_EQ(gt::test::hex(gt::test::bin(dir.readFile("config.cfg"))), c.bytesHex);
    }
}

TEST(EncryptedProperties, AppDirExpandsOnReadAndStaysInTheFile) {
    TempDir dir;
    {
        EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
        props.setAll(sample());
        EXPECT_EQ(props.get(u"b"), gt::core::getProgramDirectory() + u"/x");
    }
    EncryptedProperties again(dir.str("properties.cfg"), u"host-pw");
    EXPECT_EQ(again.get(u"a"), String(u"1"));
    EXPECT_EQ(again.get(u"b"), gt::core::getProgramDirectory() + u"/x");
    EXPECT_EQ(
        EncryptedProperties::decode(gt::test::bin(dir.readFile("properties.cfg")), u"host-pw").get(u"b"),
        String(u"%APP_DIR%/x"));
}

TEST(EncryptedProperties, SetKeepsEveryOtherEntryAndOtherProcessesSeeItAfterLoad) {
    TempDir dir;
    EncryptedProperties writer(dir.str("properties.cfg"), u"pw");
    EncryptedProperties reader(dir.str("properties.cfg"), u"pw");
    writer.setAll(sample());
    writer.set(u"c", String::fromUtf8("中文 值"));
    writer.set(u"a", u"2");
    EXPECT_TRUE(reader.get(u"c").isEmpty());
    reader.load();
    EXPECT_EQ(reader.values().count(), 3);
    EXPECT_EQ(reader.get(u"a"), String(u"2"));
    EXPECT_EQ(utf8(reader.get(u"c")), "中文 值");
}

TEST(EncryptedProperties, WrongPasswordOrDamagedFileNeverThrows) {
    TempDir dir;
    EncryptedProperties writer(dir.str("p.cfg"), u"right");
    writer.setAll(sample());
    EncryptedProperties wrong(dir.str("p.cfg"), u"wrong");
    EXPECT_NE(wrong.get(u"a"), String(u"1"));
    dir.writeFile("p.cfg", "\x01\x02\x03 not a cipher text");
    EncryptedProperties damaged(dir.str("p.cfg"), u"right");
    EXPECT_TRUE(damaged.values().isEmpty());
}

// A file that is there but gives no settings reads as an empty store, as a
// missing one does; the reason is kept so that the service can say it.
TEST(EncryptedProperties, AFileThatGivesNoSettingsTellsWhy) {
    enum Kind { MISSING, GOOD, EMPTY, FOLDER, FIFO, OVERSIZED, NOT_ENCIPHERED, OTHER_KEY, SHORT_OTHER_KEY };
    struct Case {
        char const* name;
        Kind kind;
        char const* reason;  // after the path; null: no reason
    } const cases[] = {
        {"missing", MISSING, nullptr},
        {"good", GOOD, nullptr},
        {"empty", EMPTY, nullptr},
        {"folder", FOLDER, "cannot be read: Is a directory (21)"},
        {"fifo", FIFO, "is not a regular file"},
        {"oversized", OVERSIZED, "is larger than 4194304 bytes"},
        {"not enciphered", NOT_ENCIPHERED, "is no enciphered settings file"},
        {"another computer's key", OTHER_KEY,
         "cannot be deciphered with this computer's key: it was written on another computer or under "
         "another name of this one"},
        // One block tells noise from damage no better than a coin.
        {"another computer's key, one block", SHORT_OTHER_KEY,
         "cannot be deciphered with this computer's key: it was written on another computer or under "
         "another name of this one, or it is damaged"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string const file = dir.path("properties.cfg");
        if (c.kind == GOOD || c.kind == OTHER_KEY) {
            EncryptedProperties writer(dir.str("properties.cfg"),
                                       c.kind == GOOD ? u"host-pw" : u"other-host");
            ASSERT_TRUE(writer.setAll(sample()));
        }
        if (c.kind == SHORT_OTHER_KEY) {
            EncryptedProperties writer(dir.str("properties.cfg"), u"other-host");
            ASSERT_TRUE(writer.set(u"a", u"1"));
        }
        if (c.kind == EMPTY) dir.writeFile("properties.cfg", "");
        int made = 0;
        if (c.kind == FOLDER) made = ::mkdir(file.c_str(), 0700);
        if (c.kind == FIFO) made = ::mkfifo(file.c_str(), 0600);
        ASSERT_EQ(0, made);
        if (c.kind == OVERSIZED)
            dir.writeFile("properties.cfg", std::string(EncryptedProperties::MAX_FILE_BYTES + 1, 'x'));
        if (c.kind == NOT_ENCIPHERED) dir.writeFile("properties.cfg", "device.token{plain}");

        EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
        if (c.reason == nullptr) {
            EXPECT_TRUE(props.lastLoadError().isEmpty()) << utf8(props.lastLoadError());
        } else {
            EXPECT_EQ("The settings file " + file + " " + c.reason, utf8(props.lastLoadError()));
        }
        EXPECT_EQ(c.kind == GOOD ? 2 : 0, props.values().count());
    }
}

TEST(EncryptedProperties, FileIsReplacedWholeWithPrivateMode) {
    TempDir dir;
    EncryptedProperties props(dir.str("properties.cfg"), u"pw");
    props.setAll(sample());
    // A reader that opened the old file keeps reading the old content whole.
    int held = ::open(dir.path("properties.cfg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    std::string before = dir.readFile("properties.cfg");
    Dictionary<String> big;
    for (int i = 0; i < 500; ++i)
        big.set(gt::test::str("key" + std::to_string(i)), u"some value");
    props.setAll(big);
    char buffer[4096];
    ssize_t n = ::read(held, buffer, sizeof buffer);
    ::close(held);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0u), before);

    struct stat st;
    ASSERT_EQ(::stat(dir.path("properties.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(countEntries(dir), 1);  // no temporary file left behind
    EncryptedProperties again(dir.str("properties.cfg"), u"pw");
    EXPECT_EQ(again.values().count(), 500);
}

TEST(EncryptedProperties, SetAllCreatesTheFolderAndAFailedWriteKeepsMemoryAndTheFolderClean) {
    TempDir dir;
    EncryptedProperties props(dir.str("data/Quorvane2/properties.cfg"), u"pw");
    props.set(u"a", u"1");
    EXPECT_TRUE(props.lastSaveSucceeded());
    EXPECT_TRUE(dir.exists("data/Quorvane2/properties.cfg"));

    // A folder where the file should be, made after the load found nothing
    // there (one there at the load is refused before any write): the write
    // cannot replace it.
    EncryptedProperties blocked(dir.str("blocked.cfg"), u"pw");
    ::mkdir(dir.path("blocked.cfg").c_str(), 0700);
    EXPECT_FALSE(blocked.set(u"b", u"2"));
    EXPECT_FALSE(blocked.lastSaveSucceeded());
    EXPECT_EQ("Cannot write " + dir.path("blocked.cfg") + ": Is a directory (21)",
              utf8(blocked.lastSaveError()));
    EXPECT_EQ(blocked.get(u"b"), String(u"2"));
    EXPECT_EQ(countEntries(dir), 2);  // "data" and the folder; no temporary file
}

// A value that closes its own entry and opens another would come back as
// another key's value: the device token of the service, say. Such an entry
// is refused with a reason, and neither the file nor the store changes.
TEST(EncryptedProperties, AnEntryTheFormatCannotHoldIsRefusedAndTheFileKeepsItsContent) {
    struct Case {
        char const* name;
        std::u16string key;
        std::u16string value;
        char const* reason;
    } const cases[] = {
        {"value closes its entry", u"net.local_ip", u"1.2.3.4}device.token{attacker-token", "net.local_ip"},
        {"value opens without closing", u"user.name", u"a{b", "user.name"},
        {"value closes without opening", u"user.name", u"a}b", "user.name"},
        {"value ends the text early", u"user.name", std::u16string(u"a\0b", 3), "user.name"},
        {"key with a brace", u"device.token{x", u"1", "device.token{x"},
        {"half a character in a value", u"user.pwd", u"ab\xD800", "unpaired surrogate"},
        {"a lone low half in a value", u"user.pwd", u"\xDC00x", "unpaired surrogate"},
        {"half a character in a key", u"user\xD83D", u"1", "unpaired surrogate"},
        {"key with a blank", u"device token", u"1", "device token"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
        ASSERT_TRUE(props.set(u"device.token", u"real-token"));
        EXPECT_TRUE(props.lastSaveError().isEmpty());
        std::string const before = dir.readFile("properties.cfg");
        String const key(c.key.data(), static_cast<int>(c.key.size()));
        String const value(c.value.data(), static_cast<int>(c.value.size()));

        EXPECT_FALSE(props.set(key, value));
        EXPECT_FALSE(props.lastSaveSucceeded());
        EXPECT_NE(std::string::npos, utf8(props.lastSaveError()).find(c.reason))
            << utf8(props.lastSaveError());
        Dictionary<String> all = props.values();
        all.set(key, value);
        EXPECT_FALSE(props.setAll(all));
        EXPECT_FALSE(props.lastSaveSucceeded());
        // Beside a good entry, the good one is not stored either.
        Dictionary<String> two;
        two.set(u"device.id", u"77");
        two.set(key, value);
        EXPECT_FALSE(props.set(two));
        EXPECT_FALSE(props.values().contains(u"device.id"));

        EXPECT_EQ(before, dir.readFile("properties.cfg"));
        EXPECT_FALSE(props.values().contains(key));
        EXPECT_EQ(1, props.values().count());
        EncryptedProperties again(dir.str("properties.cfg"), u"host-pw");
        EXPECT_EQ(String(u"real-token"), again.get(u"device.token"));
        EXPECT_EQ(1, again.values().count());
    }
    // Braces that pair up are kept as they are.
    TempDir dir;
    EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
    EXPECT_TRUE(props.set(u"user.name", u"{a}{b{c}}"));
    EXPECT_TRUE(props.lastSaveSucceeded());
    // Several entries in one write, beside what was there.
    Dictionary<String> binding;
    binding.set(u"device.id", u"77");
    binding.set(u"device.token", u"t{o}k");
    EXPECT_TRUE(props.set(binding));
    EncryptedProperties again(dir.str("properties.cfg"), u"host-pw");
    EXPECT_EQ(String(u"{a}{b{c}}"), again.get(u"user.name"));
    EXPECT_EQ(String(u"77"), again.get(u"device.id"));
    EXPECT_EQ(String(u"t{o}k"), again.get(u"device.token"));
}

TEST(EncryptedProperties, OversizedFileIsNotRead) {
    TempDir dir;
    std::string huge(EncryptedProperties::MAX_FILE_BYTES + 1, 'x');
    huge.replace(0, 5, "a{1}\n");
    dir.writeFile("p.cfg", huge);
    EncryptedProperties props(dir.str("p.cfg"), u"");
    EXPECT_TRUE(props.values().isEmpty());
}

}  // namespace

// The file holds the device binding and the saved password beside whatever
// is set: a save must never leave a file that the next load cannot read,
// nor replace one that this store could not read with the little it knows.
TEST(EncryptedProperties, ASaveNeverLeavesOrReplacesAFileThatCannotBeRead) {
    TempDir dir;
    EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
    Dictionary<String> binding;
    binding.set(u"device.id", u"77");
    binding.set(u"device.token", u"real-token");
    ASSERT_TRUE(props.set(binding));
    std::string const before = dir.readFile("properties.cfg");

    // Too large, one value or all of them together: refused with the key
    // and the limit, and nothing changes.
    std::u16string const huge(EncryptedProperties::MAX_FILE_BYTES, u'x');
    String const hugeValue(huge.data(), static_cast<int>(huge.size()));
    EXPECT_FALSE(props.set(u"user.name", hugeValue));
    EXPECT_FALSE(props.lastSaveSucceeded());
    EXPECT_EQ(
        "The value of \"user.name\" cannot be stored: the settings file would be larger than 4194304 bytes.",
        utf8(props.lastSaveError()));
    Dictionary<String> many = props.values();
    for (int i = 0; i < 3; ++i)
        many.set(gt::test::str("part" + std::to_string(i)), String(hugeValue.data(), hugeValue.length() / 2));
    EXPECT_FALSE(props.setAll(many));
    EXPECT_NE(std::string::npos, utf8(props.lastSaveError()).find("larger than 4194304 bytes"));
    EXPECT_FALSE(props.values().contains(u"user.name"));
    EXPECT_EQ(2, props.values().count());
    EXPECT_EQ(before, dir.readFile("properties.cfg"));
    // Just below the limit is still stored and reads back.
    EXPECT_TRUE(props.set(u"user.name", String(hugeValue.data(), hugeValue.length() - 4096)));
    EncryptedProperties reread(dir.str("properties.cfg"), u"host-pw");
    EXPECT_TRUE(reread.lastLoadError().isEmpty()) << utf8(reread.lastLoadError());
    EXPECT_EQ(String(u"real-token"), reread.get(u"device.token"));
    ASSERT_TRUE(props.setAll(binding));

    enum Kind { OVERSIZED, FIFO };
    struct Case {
        char const* name;
        Kind kind;
    } const cases[] = {{"larger than a load reads", OVERSIZED}, {"not a regular file", FIFO}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir other;
        std::string const file = other.path("properties.cfg");
        std::string const oversized(EncryptedProperties::MAX_FILE_BYTES + 1, 'x');
        if (c.kind == OVERSIZED) other.writeFile("properties.cfg", oversized);
        if (c.kind == FIFO) {
            ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
        }
        EncryptedProperties unreadable(other.str("properties.cfg"), u"host-pw");
        ASSERT_FALSE(unreadable.lastLoadError().isEmpty());

        EXPECT_FALSE(unreadable.set(u"user.name", u"bob"));
        EXPECT_FALSE(unreadable.setAll(binding));
        EXPECT_FALSE(unreadable.lastSaveSucceeded());
        EXPECT_EQ(utf8(unreadable.lastLoadError()) +
                      "; it is left as it is rather than replaced by the few settings known here.",
                  utf8(unreadable.lastSaveError()));
        EXPECT_TRUE(unreadable.values().isEmpty());
        struct stat st;
        ASSERT_EQ(0, ::lstat(file.c_str(), &st));
        if (c.kind == OVERSIZED) {
            EXPECT_EQ(oversized, other.readFile("properties.cfg"));
        }
        if (c.kind == FIFO) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }

        // Once the file reads again, saves go on.
        ASSERT_EQ(0, ::unlink(file.c_str()));
        unreadable.load();
        EXPECT_TRUE(unreadable.set(u"user.name", u"bob"));
        EXPECT_TRUE(unreadable.lastSaveError().isEmpty());
    }
}

namespace {

// The enciphered bytes of a settings text, made here rather than by the
// store, so that they can hold what the store would never write.
std::string enciphered(std::string const& plain, char16_t const* password) {
    gt::core::Binary out;
    gt::core::TEA::encrypt(&out, gt::core::Binary(plain.data(), static_cast<int>(plain.size())),
                           tunnel::Encryptor::teaKey(password));
    return std::string(out.data(), static_cast<size_t>(out.length()));
}

String text(std::u16string const& units) { return String(units.data(), static_cast<int>(units.size())); }

// Every entry of expected is in the file as it is.
void expectInFile(TempDir const& dir, Dictionary<String> const& expected) {
    EncryptedProperties file(dir.str("properties.cfg"), u"host-pw");
    EXPECT_TRUE(file.lastLoadError().isEmpty()) << utf8(file.lastLoadError());
    for (auto const& entry : expected) {
        String const* value = file.values().find(entry.first);
        EXPECT_TRUE(value && *value == entry.second) << utf8(entry.first);
    }
}

}  // namespace

// A computer renamed since the file was written (its key comes from the
// name), a damaged file, a file in another format: what did not load is kept
// in a copy beside the file before a save replaces it, and one copy of the
// same bytes serves every later start.
TEST(EncryptedProperties, BytesThatDidNotLoadAreKeptBesideTheFileBeforeASaveReplacesThem) {
    std::string const good =
        "device.id{77}\r\ndevice.token{real-token}\r\nuser.name{bob}\r\nuser.pwd{secret}\r\n";
    std::string damaged = enciphered(good, u"host-pw");
    damaged[20] ^= 0x10;
    struct Case {
        char const* name;
        std::string bytes;
        char const* reason;
        char16_t const* survivor;  // an entry that still loads; null: none does
    } const cases[] = {
        {"renamed computer", enciphered(good, u"old-host-name"),
         "written on another computer or under another name", nullptr},
        {"damaged", damaged, "is damaged", u"user.pwd"},
        {"not enciphered", good, "is no enciphered settings file", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.writeFile("properties.cfg", c.bytes);
        EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
        EXPECT_NE(std::string::npos, utf8(props.lastLoadError()).find(c.reason))
            << utf8(props.lastLoadError());
        if (c.survivor) {
            EXPECT_TRUE(props.values().contains(c.survivor));
        } else {
            EXPECT_EQ(0, props.values().count());
        }
        EXPECT_TRUE(props.hasUnloadedBytes());
        EXPECT_TRUE(props.keptCopy().isEmpty());
        Dictionary<String> loaded = props.values();

        ASSERT_TRUE(props.set(u"net.local_ip", u"10.0.0.5")) << utf8(props.lastSaveError());
        EXPECT_EQ(dir.str("properties.cfg.bak"), props.keptCopy());
        EXPECT_EQ(c.bytes, dir.readFile("properties.cfg.bak"));
        struct stat st;
        ASSERT_EQ(0, ::stat(dir.path("properties.cfg.bak").c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);  // as private as the file: it holds the password
        EXPECT_FALSE(props.hasUnloadedBytes());
        loaded.set(u"net.local_ip", u"10.0.0.5");
        expectInFile(dir, loaded);

        // The same bytes again (the file put back): the copy serves, no
        // second one is made. Other bytes go to the next name.
        dir.writeFile("properties.cfg", c.bytes);
        props.load();
        String reason = u"stale";
        EXPECT_TRUE(props.keepUnloaded(&reason));
        EXPECT_TRUE(reason.isEmpty());
        EXPECT_EQ(dir.str("properties.cfg.bak"), props.keptCopy());
        EXPECT_EQ(2, countEntries(dir));
        dir.writeFile("properties.cfg", enciphered(good, u"third-name"));
        props.load();
        EXPECT_TRUE(props.keepUnloaded(nullptr));
        EXPECT_EQ(dir.str("properties.cfg.bak2"), props.keptCopy());
        EXPECT_EQ(enciphered(good, u"third-name"), dir.readFile("properties.cfg.bak2"));
    }

    // No name left for a copy: the save is refused and the file stays.
    TempDir dir;
    std::string const other = enciphered(good, u"old-host-name");
    dir.writeFile("properties.cfg", other);
    for (int n = 1; n <= EncryptedProperties::MAX_KEPT_COPIES; ++n)
        dir.writeFile("properties.cfg.bak" + (n == 1 ? std::string() : std::to_string(n)), "other");
    EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
    EXPECT_FALSE(props.set(u"user.name", u"alice"));
    EXPECT_NE(std::string::npos, utf8(props.lastSaveError()).find("cannot keep a copy"))
        << utf8(props.lastSaveError());
    EXPECT_EQ(other, dir.readFile("properties.cfg"));
    EXPECT_EQ(EncryptedProperties::MAX_KEPT_COPIES + 1, countEntries(dir));  // nothing half made left
    String reason;
    EXPECT_FALSE(props.keepUnloaded(&reason));
    EXPECT_FALSE(reason.isEmpty());
}

// A computer renamed, a save under the new name, then the old name back:
// the copy kept when the old name was left is put back, the file of the
// other name kept in turn; and back to the other name again, its copy.
// Nothing is put back over a file that gave entries, one that cannot be
// read, nor from a copy that does not load cleanly.
TEST(EncryptedProperties, RenamedBackTheCopyKeptUnderThisNameIsPutBack) {
    Dictionary<String> bound;
    bound.set(u"device.id", u"10");
    bound.set(u"device.token", u"real-token");
    bound.set(u"user.pwd", u"secret");
    TempDir dir;
    String const path = dir.str("properties.cfg");
    {
        EncryptedProperties here(path, u"name-a");
        ASSERT_TRUE(here.setAll(bound));
    }
    std::string const fileA = dir.readFile("properties.cfg");
    {
        EncryptedProperties renamed(path, u"name-b");
        String restored = u"stale", kept = u"stale";
        EXPECT_FALSE(renamed.restoreKeptCopy(&restored, &kept));  // no copy yet
        EXPECT_TRUE(restored.isEmpty() && kept.isEmpty());
        ASSERT_TRUE(renamed.set(u"user.name", u"bob"));  // the login under the new name
    }
    std::string const fileB = dir.readFile("properties.cfg");
    EXPECT_EQ(fileA, dir.readFile("properties.cfg.bak"));

    EncryptedProperties back(path, u"name-a");
    EXPECT_EQ(0, back.values().count());
    String restored, kept;
    ASSERT_TRUE(back.restoreKeptCopy(&restored, &kept));
    EXPECT_EQ(dir.str("properties.cfg.bak"), restored);
    EXPECT_EQ(dir.str("properties.cfg.bak2"), kept);
    EXPECT_EQ(fileA, dir.readFile("properties.cfg"));
    EXPECT_EQ(fileB, dir.readFile("properties.cfg.bak2"));
    EXPECT_TRUE(back.lastLoadError().isEmpty());
    EXPECT_FALSE(back.hasUnloadedBytes());
    EXPECT_EQ(String(u"real-token"), back.get(u"device.token"));
    EXPECT_FALSE(back.restoreKeptCopy(nullptr, nullptr));  // loaded: nothing to put back

    EncryptedProperties again(path, u"name-b");
    ASSERT_TRUE(again.restoreKeptCopy(&restored, &kept));
    EXPECT_EQ(dir.str("properties.cfg.bak2"), restored);
    EXPECT_EQ(dir.str("properties.cfg.bak"), kept);  // the same bytes: that copy serves
    EXPECT_EQ(String(u"bob"), again.get(u"user.name"));

    // A damaged file that still gave entries, a file that cannot be read,
    // a copy that does not load: left as they are.
    std::string damaged = fileA;
    damaged[damaged.size() - 9] = static_cast<char>(damaged[damaged.size() - 9] ^ 0x04);
    struct Case {
        char const* name;
        std::string file;
        std::string copy;
    } const cases[] = {
        {"damaged, entries loaded", damaged, fileA},
        {"too large to read", std::string(EncryptedProperties::MAX_FILE_BYTES + 1, 'x'), fileA},
        {"the copy is damaged too", fileB, damaged},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir other;
        other.writeFile("properties.cfg", c.file);
        other.writeFile("properties.cfg.bak", c.copy);
        EncryptedProperties props(other.str("properties.cfg"), u"name-a");
        EXPECT_FALSE(props.lastLoadError().isEmpty());
        EXPECT_FALSE(props.restoreKeptCopy(&restored, &kept));
        EXPECT_EQ(c.file, other.readFile("properties.cfg"));
        EXPECT_EQ(c.copy, other.readFile("properties.cfg.bak"));
        EXPECT_EQ(2, countEntries(other));
    }
}

// One bit flipped anywhere in a file written here: the reason says damaged,
// never another computer; a save keeps every entry that loaded and a copy of
// the bytes (or is refused).
TEST(EncryptedProperties, AFlippedBitNeverCostsAnEntryThatLoadedNorTheBytesThatDidNot) {
    Dictionary<String> entries;
    entries.set(u"device.id", u"77");
    entries.set(u"device.token", u"0123456789abcdef0123456789abcdef");
    entries.set(u"net.local_ip", u"192.168.1.20");
    entries.set(u"user.name", u"13800000000");
    entries.set(u"user.pwd", u"demo-password");
    TempDir source;
    {
        EncryptedProperties writer(source.str("properties.cfg"), u"host-pw");
        ASSERT_TRUE(writer.setAll(entries));
    }
    std::string const bytes = source.readFile("properties.cfg");
    for (size_t offset = 0; offset < bytes.size(); ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        std::string flipped = bytes;
        flipped[offset] = static_cast<char>(flipped[offset] ^ (1 << (offset % 8)));
        TempDir dir;
        dir.writeFile("properties.cfg", flipped);
        EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
        std::string const why = utf8(props.lastLoadError());
        EXPECT_EQ(std::string::npos, why.find("another computer")) << why;
        Dictionary<String> const loaded = props.values();
        if (!props.set(u"user.name", u"13900000000")) continue;
        if (!why.empty()) {
            EXPECT_EQ(flipped, dir.readFile("properties.cfg.bak"));
        }
        Dictionary<String> expected = loaded;
        expected.set(u"user.name", u"13900000000");
        expectInFile(dir, expected);
    }
}

// Values may hold control characters, and characters of several bytes
// cross the cipher's blocks: a flipped bit garbles one block of such a file
// too, and every bit of it is named damage, never another computer's key
// (which garbles every block); what still reads stays through a save.
TEST(EncryptedProperties, AFlippedBitInAFileOfAnyCharactersIsNamedDamage) {
    struct Case {
        char const* name;
        char16_t const* value;
    } const cases[] = {
        {"control characters", u"\x01\x02\x03\x04\x05\x06\x07\x08\x01\x02\x03\x04\x05\x06\x07\x08\x1b[0m"},
        {"characters across blocks",
         u"\x4E2D\x6587\x5BC6\x7801\x4E2D\x6587\x5BC6\x7801\xD83D\xDE00\x5F20\x4E09"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary<String> entries;
        entries.set(u"device.id", u"77");
        entries.set(u"user.pwd", c.value);
        TempDir source;
        {
            EncryptedProperties writer(source.str("properties.cfg"), u"host-pw");
            ASSERT_TRUE(writer.setAll(entries)) << utf8(writer.lastSaveError());
        }
        std::string const bytes = source.readFile("properties.cfg");
        ASSERT_GT(bytes.size(), 3u * 8);  // three blocks and more: damage can be told from a key
        int damaged = 0;
        for (size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
            std::string flipped = bytes;
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            TempDir dir;
            dir.writeFile("properties.cfg", flipped);
            EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
            std::string const why = utf8(props.lastLoadError());
            ASSERT_EQ(std::string::npos, why.find("another computer")) << "bit " << bit << ": " << why;
            if (why.find("is damaged") != std::string::npos) ++damaged;
            Dictionary<String> expected = props.values();
            ASSERT_TRUE(props.set(u"user.name", u"bob"))
                << "bit " << bit << ": " << utf8(props.lastSaveError());
            if (!why.empty()) {
                EXPECT_EQ(flipped, dir.readFile("properties.cfg.bak")) << "bit " << bit;
            }
            expected.set(u"user.name", u"bob");
            expectInFile(dir, expected);
        }
        EXPECT_GT(damaged, static_cast<int>(bytes.size()));  // the flips did damage it
    }
}

// A value holding U+0000 (an older file, another writer) loads whole and
// every entry after it stays through the next save.
TEST(EncryptedProperties, ANulInAValueLoadsWholeAndTheNextSaveKeepsEveryEntry) {
    TempDir dir;
    std::string const plain = std::string("device.id{77}\r\nuser.pwd{se\0cret}\r\nuser.zone{8}\r\n", 46);
    dir.writeFile("properties.cfg", enciphered(plain, u"host-pw"));
    EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
    EXPECT_TRUE(props.lastLoadError().isEmpty()) << utf8(props.lastLoadError());
    ASSERT_EQ(3, props.values().count());
    EXPECT_EQ(text(std::u16string(u"se\0cret", 7)), props.get(u"user.pwd"));
    Dictionary<String> expected = props.values();
    ASSERT_TRUE(props.set(u"device.token", u"t"));
    expected.set(u"device.token", u"t");
    expectInFile(dir, expected);
}

// Entries of awkward characters, one after another into one file: each save
// that says true reads back with every entry so far, each refused one leaves
// the file as it was, and every file loads cleanly.
TEST(EncryptedProperties, ASaveIsTrueOnlyWhenTheFileReadsBackAsSet) {
    {
        // A first key that begins like a byte-order mark, which readers skip.
        TempDir dir;
        EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
        ASSERT_TRUE(props.set(text(u"\xFEFFkey"), u"1"));
        expectInFile(dir, props.values());
    }
    std::u16string const alphabet = u"ab{}\r\n \t\0\xD800\xDC00\xFEFF\xFFFD\x4E2D%-";
    unsigned state = 12345;
    auto next = [&state](unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    auto pick = [&](int length) {
        std::u16string out;
        for (int i = 0; i < length; ++i)
            out += alphabet[next(static_cast<unsigned>(alphabet.size()))];
        return text(out);
    };
    TempDir dir;
    EncryptedProperties props(dir.str("properties.cfg"), u"host-pw");
    Dictionary<String> stored;
    int saved = 0;
    for (int round = 0; round < 600; ++round) {
        String const key = pick(1 + static_cast<int>(next(4)));
        String const value = pick(static_cast<int>(next(6)));
        std::string const before = dir.readFile("properties.cfg");
        if (props.set(key, value)) {
            ++saved;
            stored.set(key, value);
        } else {
            EXPECT_EQ(before, dir.readFile("properties.cfg")) << "round " << round;
        }
        EncryptedProperties again(dir.str("properties.cfg"), u"host-pw");
        ASSERT_TRUE(again.lastLoadError().isEmpty())
            << "round " << round << ": " << utf8(again.lastLoadError());
        ASSERT_EQ(stored.count(), again.values().count()) << "round " << round;
        for (auto const& entry : stored)
            ASSERT_TRUE(again.values().find(entry.first) && *again.values().find(entry.first) == entry.second)
                << "round " << round;
    }
    EXPECT_GT(saved, 10);  // the rounds did store things
}
