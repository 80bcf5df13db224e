/*
 * Checks the system-folder lookups against the process's own state: the program path against
 * /proc/self/exe, the data, config, state and temp folders against environment variables, and the
 * current directory against realpath. Each test changes variables only through an EnvGuard, which
 * puts every one back when it goes out of scope, so no test sees another's environment.
 */
#include "gt/core/io/SystemFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/Text.h"

using gt::core::String;
using gt::test::utf8;

namespace {

// Sets (or, with nullptr, removes) environment variables, as our code sees
// them, for one test.
class EnvGuard {
public:
    void set(char const* name, char const* value) {
        // Each call pushes a new ScopedEnv, even for a name already set, so repeated sets of one
        // variable stack up guards rather than replacing one.
        m_set.emplace_back(new gt::test::ScopedEnv(name, value));
    }
    ~EnvGuard() {
        // Unwinding in reverse matters when one name was set several times: each guard restores
        // the value the one before it saw, so the variable ends at its value from before the first
        // set.
        while (!m_set.empty())
            m_set.pop_back();  // the last change first
    }

private:
    std::vector<std::unique_ptr<gt::test::ScopedEnv>> m_set;
};

TEST(SystemFolders, ProgramFileIsTheRunningExecutable) {
    std::string file = utf8(gt::core::getProgramFile());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[0], '/');
    char buffer[4096];
    // readlink does not write a terminating NUL, so the expected path is built from the returned
    // length n rather than read as a C string.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(file, std::string(buffer, static_cast<size_t>(n)));
    std::string dir = utf8(gt::core::getProgramDirectory());
    // The test binary is expected to be named core_io_tests; the directory comes without a
    // trailing slash, so joining with "/" must give the file path exactly.
    EXPECT_EQ(dir + "/core_io_tests", file);
}

TEST(SystemFolders, DataFoldersFollowTheEnvironment) {
    EnvGuard env;
    // The trailing slash on HOME checks that results drop it; the override variables are removed
    // so the defaults under HOME are seen first.
    env.set("HOME", "/home/tester/");
    env.set("GT_COMMON_APPDATA", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(utf8(gt::core::getUserProfileDirectory()), "/home/tester");
    EXPECT_EQ(utf8(gt::core::getStateDirectory()), "/home/tester/.local/state");
    // With neither GT_COMMON_APPDATA nor XDG_DATA_HOME set, common and local app data both fall
    // back to HOME/.local/share.
    EXPECT_EQ(utf8(gt::core::getCommonAppDataDirectory()), "/home/tester/.local/share");
    EXPECT_EQ(utf8(gt::core::getLocalAppDataDirectory()), "/home/tester/.local/share");
    EXPECT_EQ(utf8(gt::core::getAppDataDirectory()), "/home/tester/.config");
    env.set("XDG_DATA_HOME", "/data/xdg");
    env.set("XDG_CONFIG_HOME", "/conf/xdg/");
    EXPECT_EQ(utf8(gt::core::getCommonAppDataDirectory()), "/data/xdg");
    EXPECT_EQ(utf8(gt::core::getAppDataDirectory()), "/conf/xdg");
    // GT_COMMON_APPDATA takes precedence over XDG_DATA_HOME, and its trailing slash is dropped
    // too.
    env.set("GT_COMMON_APPDATA", "/shared/appdata/");
    EXPECT_EQ(utf8(gt::core::getCommonAppDataDirectory()), "/shared/appdata");
    env.set("GT_COMMON_APPDATA", "");  // empty counts as unset
    EXPECT_EQ(utf8(gt::core::getCommonAppDataDirectory()), "/data/xdg");
    env.set("XDG_STATE_HOME", "/state/xdg");
    EXPECT_EQ(utf8(gt::core::getStateDirectory()), "/state/xdg");
    // A relative XDG folder is invalid and ignored.
    env.set("XDG_DATA_HOME", "data");
    env.set("XDG_CONFIG_HOME", "conf");
    env.set("XDG_STATE_HOME", "state");
    // Each relative value falls back to the default under HOME, not to the absolute value that was
    // set before it.
    EXPECT_EQ(utf8(gt::core::getLocalAppDataDirectory()), "/home/tester/.local/share");
    EXPECT_EQ(utf8(gt::core::getAppDataDirectory()), "/home/tester/.config");
    EXPECT_EQ(utf8(gt::core::getStateDirectory()), "/home/tester/.local/state");
}

TEST(SystemFolders, TempDirectoryHasNoTrailingSeparator) {
    EnvGuard env;
    struct Case {
        char const* tmpdir;
        char const* result;
    } const cases[] = {
        {"/var/tmp/", "/var/tmp"}, {"/var/tmp//", "/var/tmp"}, {"/", "/"}, {nullptr, "/tmp"}, {"", "/tmp"}};
    for (auto const& c : cases) {
        env.set("TMPDIR", c.tmpdir);
        EXPECT_EQ(utf8(gt::core::getTempDirectory()), c.result) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(SystemFolders, CurrentDirectory) {
    gt::test::TempDir dir;
    String before = gt::core::getCurrentDirectory();
    ASSERT_FALSE(before.isEmpty());
    char real[4096];
    // The folder is resolved with realpath because getCurrentDirectory is compared with the
    // canonical path, which may differ from the path TempDir made.
    ASSERT_TRUE(::realpath(dir.path().c_str(), real));
    // The appended backslash checks that a trailing backslash separator is accepted by
    // setCurrentDirectory.
    ASSERT_TRUE(gt::core::setCurrentDirectory(dir.str() + u"\\"));
    EXPECT_EQ(utf8(gt::core::getCurrentDirectory()), real);
    // Changing to a folder that does not exist returns false; the following line returns to the
    // starting directory so later tests run where they began.
    EXPECT_FALSE(gt::core::setCurrentDirectory(dir.str("missing")));
    EXPECT_TRUE(gt::core::setCurrentDirectory(before));
    EXPECT_EQ(gt::core::getCurrentDirectory(), before);
}

TEST(SystemFolders, SystemPlaces) {
    EXPECT_EQ(utf8(gt::core::getSystemDirectory()), "/usr/bin");
    EXPECT_EQ(utf8(gt::core::getSystemDrive()), "/");
}

}  // namespace
