// Where the client looks for the files it shares with the service program
// and the updater.
#include "app/ClientConstants.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "gt/core/io/File.h"
#include "gt/core/io/SystemFolders.h"
#include "gt/core/util/MD5.h"
#include "gt/net/socket/SocketAddress.h"
#include "support/ClientHome.h"
#include "support/ScopedEnv.h"
#include "support/Text.h"
#include "tunnel/api/DataFolder.h"

using gt::core::String;
using gt::test::utf8;
using tunnel::ClientConstants;

// Every expected path here is built from GT_COMMON_APPDATA, so the test's environment must set
// that variable; a null from getenv cannot build the std::string.
TEST(ClientConstants, SharedFilesLieInTheServiceProgramsDataFolder) {
    ClientConstants::init();
    std::string const base = ::getenv("GT_COMMON_APPDATA");
    EXPECT_EQ(utf8(ClientConstants::DATA_DIR()), base + "/Quorvane2");
    // The client's DATA_DIR and the service side's DataFolder::path must name one folder, or the
    // two programs would read and write different copies of the shared files.
    EXPECT_EQ(utf8(ClientConstants::DATA_DIR()), utf8(tunnel::DataFolder::path()));
    struct Case {
        String const& path;
        char const* name;
    } const cases[] = {
        {ClientConstants::APP_LOCK_FILE(), "app.lock"},
        {ClientConstants::CONFIG_FILE(), "config.cfg"},
        {ClientConstants::PROPERTIES_FILE(), "properties.cfg"},
        {ClientConstants::STATUS_FILE(), "status.json.tmp"},
        {ClientConstants::ACTIVED_FILE(), "app_actived.tmp"},
    };
    // SCOPED_TRACE tags any failure in this loop with the file name, so a mismatch shows which of
    // the five accessors went wrong.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(c.path), base + "/Quorvane2/" + c.name);
    }
    // The service program names its files through the same class.
    EXPECT_EQ(utf8(ClientConstants::PROPERTIES_FILE()),
              utf8(ClientConstants::DATA_DIR() + u"/" + tunnel::DataFolder::PROPERTIES_FILE));
    // These two paths are rebuilt from DataFolder's name constants, so a renamed file on either
    // side fails here instead of leaving client and service apart.
    EXPECT_EQ(utf8(ClientConstants::STATUS_FILE()),
              utf8(ClientConstants::DATA_DIR() + u"/" + tunnel::DataFolder::STATUS_FILE));
}

TEST(ClientConstants, ProgramsBesideTheClientLieInItsOwnFolder) {
    // The running test binary's folder stands for the installation folder; the service program,
    // the updater and its .ex_ copy are expected directly inside it.
    std::string const folder = utf8(gt::core::getProgramDirectory());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(utf8(ClientConstants::SVR_EXE_FILE()), folder + "/QvrSvr");
    // Every program of the build lands in one folder, as in an installation.
    EXPECT_TRUE(gt::core::File::isFile(ClientConstants::SVR_EXE_FILE()));
    EXPECT_EQ(utf8(ClientConstants::UPGRADER_FILE()), folder + "/Upgrader");
    EXPECT_EQ(utf8(ClientConstants::UPGRADER_NEW_FILE()), folder + "/Upgrader.ex_");
    EXPECT_EQ(utf8(ClientConstants::SVR_SERVICE_NAME()), "QvrSvr");
    // The autostart entry follows XDG_CONFIG_HOME, which must also be set when this test runs.
    EXPECT_EQ(utf8(ClientConstants::STARTUP_LINK_FILE()),
              std::string(::getenv("XDG_CONFIG_HOME")) + "/autostart/Quorvane.desktop");
}

TEST(ClientConstants, SettingsPasswordIsTheHostNamesDigest) {
    String const password = ClientConstants::PROPERTIES_PASSWORD();
    // 32 characters is the hex form of a 16-byte MD5 digest, here taken over the host name's
    // bytes.
    EXPECT_EQ(password.length(), 32);
    EXPECT_EQ(utf8(password), utf8(gt::core::md5Hex(gt::net::hostName().toBinary())));
}

TEST(ClientConstants, ValuesStayOnceComputed) {
    String const before = ClientConstants::DATA_DIR();
    // The variable now points elsewhere, yet DATA_DIR and STATUS_FILE keep the folder from their
    // first use, while DataFolder::path reads the variable again and gives /elsewhere/Quorvane2.
    gt::test::ScopedEnv elsewhere("GT_COMMON_APPDATA", "/elsewhere");
    EXPECT_EQ(utf8(ClientConstants::DATA_DIR()), utf8(before));
    EXPECT_EQ(utf8(ClientConstants::STATUS_FILE()), utf8(before + u"/status.json.tmp"));
    EXPECT_EQ(utf8(tunnel::DataFolder::path()), "/elsewhere/Quorvane2");
}
