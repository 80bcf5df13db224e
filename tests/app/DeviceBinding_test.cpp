// This computer's binding in the user settings, as the pages read it and
// as the service program finds it in the file.
#include "app/DeviceBinding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/Text.h"

using gt::core::String;
using gt::test::str;
using gt::test::TempDir;
using gt::test::utf8;
using tunnel::DeviceBinding;
using tunnel::EncryptedProperties;

namespace {

constexpr char16_t kPassword[] = u"host-password";

}  // namespace

TEST(DeviceBinding, ReadsTheIdAndWhetherBothEntriesAreThere) {
    struct Case {
        char const* name;
        char const* id;  // null: no entry
        char const* token;
        bool bound;
        long long deviceId;
    } const cases[] = {
        {"bound", "10", "demo-device-token", true, 10},
        {"no entries", nullptr, nullptr, false, 0},
        {"no token", "10", nullptr, false, 10},
        {"empty token", "10", "", false, 10},
        {"no id", nullptr, "demo-device-token", false, 0},
        {"id with trailing text", "12abc", "t", true, 12},
        {"id that is no number", "abc", "t", true, 0},
        {"id beyond 64 bits", "99999999999999999999", "t", true, LLONG_MAX},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            EncryptedProperties file(dir.str("properties.cfg"), kPassword);
            gt::core::Dictionary<String> entries;
            entries.set(u"user.name", u"someone");
            if (c.id) entries.set(u"device.id", str(c.id));
            if (c.token) entries.set(u"device.token", str(c.token));
            ASSERT_TRUE(file.setAll(entries));
        }
        EncryptedProperties settings(dir.str("properties.cfg"), kPassword);
        EXPECT_EQ(DeviceBinding::isBound(settings), c.bound);
        EXPECT_EQ(DeviceBinding::deviceId(settings), c.deviceId);
    }
}

TEST(DeviceBinding, SaveWritesBothEntriesForTheServiceAndKeepsTheRest) {
    TempDir dir;
    EncryptedProperties settings(dir.str("properties.cfg"), kPassword);
    ASSERT_TRUE(settings.set(u"net.local_ip", u"10.0.0.5"));
    String reason = u"stale";
    ASSERT_TRUE(DeviceBinding::save(&settings, u"42", u"token-42", &reason));
    EXPECT_TRUE(reason.isEmpty());
    {
        // Another process opening the file, as the service does.
        EncryptedProperties service(dir.str("properties.cfg"), kPassword);
        EXPECT_EQ(utf8(service.get(u"device.id")), "42");
        EXPECT_EQ(utf8(service.get(u"device.token")), "token-42");
        EXPECT_EQ(utf8(service.get(u"net.local_ip")), "10.0.0.5");
    }
    // Empty texts unbind, in the file too.
    ASSERT_TRUE(DeviceBinding::save(&settings, String(), String(), nullptr));
    EXPECT_FALSE(DeviceBinding::isBound(settings));
    EncryptedProperties service(dir.str("properties.cfg"), kPassword);
    EXPECT_FALSE(DeviceBinding::isBound(service));
    EXPECT_EQ(utf8(service.get(u"net.local_ip")), "10.0.0.5");
}

// What did not reach the file never counts as the binding: the store is
// read back from the file, and the reason is kept for the warning.
TEST(DeviceBinding, AFailedSaveLeavesWhatTheFileHolds) {
    struct Case {
        char const* name;
        bool blockFile;     // a folder where the file should be: the write fails
        char const* token;  // a token the file's format cannot hold is refused
        char const* reason;
        bool boundAfter;
        long long idAfter;
    } const cases[] = {
        {"write fails", true, "token-11", "Is a directory", false, 0},
        {"token refused", false, "bad}token", "device.token", true, 10},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.blockFile) ::mkdir(dir.path("properties.cfg").c_str(), 0700);
        EncryptedProperties settings(dir.str("properties.cfg"), kPassword);
        if (!c.blockFile) {
            ASSERT_TRUE(DeviceBinding::save(&settings, u"10", u"token-10", nullptr));
        }
        String reason;
        EXPECT_FALSE(DeviceBinding::save(&settings, u"11", str(c.token), &reason));
        EXPECT_NE(utf8(reason).find(c.reason), std::string::npos) << utf8(reason);
        EXPECT_EQ(DeviceBinding::isBound(settings), c.boundAfter);
        EXPECT_EQ(DeviceBinding::deviceId(settings), c.idAfter);
    }
}

// A settings file that is there but did not load: the user hears why, where
// its bytes now lie and what to do, and a binding is allowed only where it
// can be saved, so that no device is created in the cloud in vain.
TEST(DeviceBinding, ASettingsFileThatDidNotLoadIsExplainedAndKeepsABindingOut) {
    enum Kind { GOOD, MISSING, RENAMED, RENAMED_BACK, DAMAGED, FIFO, OVERSIZED, NO_COPY };
    struct Case {
        char const* name;
        Kind kind;
        std::vector<char const*> notice;  // parts of the notice; none: no notice
        bool canSave;
        std::vector<char const*> problem;
    } const cases[] = {
        {"loads", GOOD, {}, true, {}},
        {"missing", MISSING, {}, true, {}},
        {"renamed computer",
         RENAMED,
         {"设置文件未能读取", "written on another computer or under another name", "原文件已原样保存为：",
          "properties.cfg.bak", "改回原名"},
         true,
         {}},
        // Renamed back after a save under the other name: the copy kept
        // when this name was left is the file again, binding and password.
        {"renamed back",
         RENAMED_BACK,
         {"已用本机在此名称下保存的副本恢复", "written on another computer or under another name",
          "恢复所用的副本：", "properties.cfg.bak\n", "被替换的文件已原样保存为：", "properties.cfg.bak2"},
         true,
         {}},
        {"damaged", DAMAGED, {"设置文件已损坏", "is damaged", "properties.cfg.bak"}, true, {}},
        {"not a regular file",
         FIFO,
         {"设置文件无法读取", "properties.cfg is not a regular file", "移走"},
         false,
         {"设置文件无法读取", "properties.cfg is not a regular file", "移走"}},
        {"too large",
         OVERSIZED,
         {"设置文件无法读取", "is larger than 4194304 bytes"},
         false,
         {"设置文件无法读取", "is larger than 4194304 bytes"}},
        {"no name left for a copy",
         NO_COPY,
         {"无法在它旁边保存一份副本", "cannot keep a copy"},
         false,
         {"设置文件无法保存", "cannot keep a copy"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string const file = dir.path("properties.cfg");
        gt::core::Dictionary<String> binding;
        binding.set(u"device.id", u"10");
        binding.set(u"device.token", u"demo-device-token");
        binding.set(u"user.pwd", u"demo-password");
        if (c.kind == GOOD || c.kind == RENAMED || c.kind == NO_COPY) {
            EncryptedProperties writer(dir.str("properties.cfg"), c.kind == GOOD ? kPassword : u"old-name");
            ASSERT_TRUE(writer.setAll(binding));
        }
        if (c.kind == RENAMED_BACK) {
            EncryptedProperties here(dir.str("properties.cfg.bak"), kPassword);
            ASSERT_TRUE(here.setAll(binding));
            gt::core::Dictionary<String> other;
            other.set(u"user.name", u"logged in under the other name");
            EncryptedProperties writer(dir.str("properties.cfg"), u"old-name");
            ASSERT_TRUE(writer.setAll(other));
        }
        if (c.kind == DAMAGED) {
            EncryptedProperties writer(dir.str("properties.cfg"), kPassword);
            ASSERT_TRUE(writer.setAll(binding));
            std::string bytes = dir.readFile("properties.cfg");
            bytes[bytes.size() - 9] = static_cast<char>(bytes[bytes.size() - 9] ^ 0x04);
            dir.writeFile("properties.cfg", bytes);
        }
        if (c.kind == NO_COPY) {
            for (int n = 1; n <= EncryptedProperties::MAX_KEPT_COPIES; ++n)
                dir.writeFile("properties.cfg.bak" + (n == 1 ? std::string() : std::to_string(n)), "other");
        }
        if (c.kind == FIFO) {
            ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
        }
        if (c.kind == OVERSIZED)
            dir.writeFile("properties.cfg", std::string(EncryptedProperties::MAX_FILE_BYTES + 1, 'x'));
        std::string const before = c.kind == FIFO ? std::string() : dir.readFile("properties.cfg");

        EncryptedProperties settings(dir.str("properties.cfg"), kPassword);
        std::string const notice = utf8(DeviceBinding::settingsNotice(&settings));
        EXPECT_EQ(c.notice.empty(), notice.empty()) << notice;
        for (char const* part : c.notice)
            EXPECT_NE(std::string::npos, notice.find(part)) << part << " in " << notice;
        if (c.kind == RENAMED || c.kind == DAMAGED) {
            EXPECT_EQ(before, dir.readFile("properties.cfg.bak"));
        }
        if (c.kind == RENAMED_BACK) {
            EXPECT_EQ(before, dir.readFile("properties.cfg.bak2"));
            EXPECT_EQ(dir.readFile("properties.cfg.bak"), dir.readFile("properties.cfg"));
            EXPECT_TRUE(settings.lastLoadError().isEmpty()) << utf8(settings.lastLoadError());
            EXPECT_EQ(10, DeviceBinding::deviceId(settings));
            EXPECT_EQ("demo-password", utf8(settings.get(u"user.pwd")));
        }

        String problem = u"stale";
        EXPECT_EQ(c.canSave, DeviceBinding::canSave(&settings, &problem));
        std::string const said = utf8(problem);
        EXPECT_EQ(c.problem.empty(), said.empty()) << said;
        for (char const* part : c.problem)
            EXPECT_NE(std::string::npos, said.find(part)) << part << " in " << said;
        if (!c.canSave && c.kind != FIFO) {
            EXPECT_EQ(before, dir.readFile("properties.cfg"));
        }
        if (c.kind == FIFO) {
            // Mended: a binding can be saved again.
            ASSERT_EQ(0, ::unlink(file.c_str()));
            EXPECT_TRUE(DeviceBinding::canSave(&settings, &problem));
            EXPECT_TRUE(DeviceBinding::save(&settings, u"10", u"demo-device-token", nullptr));
        }
    }
}

// The address the service program binds to: stored where the service reads
// it, beside the binding; a save that failed leaves what the file holds.
TEST(DeviceBinding, LocalAddressIsSavedForTheServiceOrReadBack) {
    TempDir dir;
    EncryptedProperties settings(dir.str("properties.cfg"), kPassword);
    ASSERT_TRUE(DeviceBinding::save(&settings, u"42", u"token-42", nullptr));
    EXPECT_TRUE(DeviceBinding::localAddress(settings).isEmpty());
    String reason = u"stale";
    ASSERT_TRUE(DeviceBinding::saveLocalAddress(&settings, u"10.0.0.5", &reason));
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_EQ(utf8(DeviceBinding::localAddress(settings)), "10.0.0.5");
    {
        EncryptedProperties service(dir.str("properties.cfg"), kPassword);
        EXPECT_EQ(utf8(service.get(u"net.local_ip")), "10.0.0.5");
        EXPECT_EQ(DeviceBinding::deviceId(service), 42);
    }
    // A text the file's format cannot hold is refused: the stored one stays.
    EXPECT_FALSE(DeviceBinding::saveLocalAddress(&settings, u"10.0.0.6}", &reason));
    EXPECT_NE(utf8(reason).find("net.local_ip"), std::string::npos) << utf8(reason);
    EXPECT_EQ(utf8(DeviceBinding::localAddress(settings)), "10.0.0.5");
    // Empty: any address.
    ASSERT_TRUE(DeviceBinding::saveLocalAddress(&settings, String(), nullptr));
    EncryptedProperties service(dir.str("properties.cfg"), kPassword);
    EXPECT_TRUE(service.get(u"net.local_ip").isEmpty());
    EXPECT_TRUE(DeviceBinding::isBound(service));
}
