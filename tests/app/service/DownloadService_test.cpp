/*
 * Drives DownloadService against a copy of the program at GT_UPGRADER_STAND_IN, placed beside a
 * temporary "client", and against scripted or local HTTP fetches. The fixture uses environment
 * variables to point the updater's log and TMPDIR into the temporary folder. readRuns then turns
 * that log into one record per started process, so the tests can compare exact argument vectors,
 * inherited descriptors and list-folder modes. QV_UPGRADER_EXIT and QV_UPGRADER_DELAY_MS choose
 * how each run ends. ScriptedDownload replaces the HTTP fetch to test the retry on the "bak." host
 * and the error text built from each failure's reason.
 */
#include "app/service/DownloadService.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/IContext.h"
#include "support/HttpPeer.h"
#include "support/Loopback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/Text.h"
#include "support/Wait.h"

namespace {

using gt::core::Array;
using gt::core::Binary;
using gt::core::String;
using gt::net::URL;
using gt::test::ScopedEnv;
using gt::test::str;
using gt::test::TempDir;
using gt::test::utf8;
using tunnel::DownloadService;

// The client context as the launcher uses it: the busy runner runs each
// action on a thread of its own, as the main window's busy dialog does.
class FakeContext : public tunnel::IContext {
public:
    // The accessors return null. The tests rely only on execute, executeResult and themeColor,
    // whose caption and color show up in the updater's arguments.
    QWidget* mainWidget() override { return nullptr; }
    tunnel::EncryptedProperties* configProperties() override { return nullptr; }
    tunnel::EncryptedProperties* userProperties() override { return nullptr; }
    gt::util::IHttpAccess* httpAccess() override { return nullptr; }
    tunnel::ApiClient* apiClient() override { return nullptr; }
    // Records the caption, then runs the action on a new thread and joins it. The call therefore
    // blocks its caller while the action itself runs off the calling thread.
    void execute(String const& caption, std::function<void()> const& action) override {
        captions.push_back(utf8(caption));
        std::thread(action).join();
    }
    bool executeResult(String const& caption, std::function<bool()> const& action) override {
        captions.push_back(utf8(caption));
        bool result = false;
        // The lambda captures result by reference; join() returns before the return statement, so
        // the write is visible and the reference never outlives the local.
        std::thread([&] { result = action(); }).join();
        return result;
    }
    // Every run's -color= argument must carry this value.
    String themeColor() override { return u"#ffa924"; }

    // One entry per execute or executeResult call, in call order.
    std::vector<std::string> captions;
};

// What one run of the stand-in logged.
struct StandInRun {
    // Parsed with atoi from the "pid" line; it is 0 if that line carries no number.
    int pid = 0;
    std::vector<std::string> args;
    std::vector<std::string> descriptors;
    std::string listFolderMode;
};

// Splits each log line at its first blank into a keyword and the rest, so an argument such as
// "-dir=/opt/q dir" stays whole. A "pid" line opens a new run, and "arg", "fd" and
// "list-folder-mode" lines fill the latest run. Lines before the first pid are dropped, and any
// other keyword, such as a script's "staged" line, is ignored.
std::vector<StandInRun> readRuns(std::string const& log) {
    std::vector<StandInRun> runs;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::string const word = line.substr(0, line.find(' '));
        // A line with no blank has find() return npos, so word is the whole line and rest is empty
        // rather than read past the end.
        std::string const rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
        if (word == "pid") {
            runs.emplace_back();
            runs.back().pid = std::atoi(rest.c_str());
        } else if (runs.empty()) {
            continue;
        } else if (word == "arg") {
            runs.back().args.push_back(rest);
        } else if (word == "fd") {
            runs.back().descriptors.push_back(rest);
        } else if (word == "list-folder-mode") {
            runs.back().listFolderMode = rest;
        }
    }
    return runs;
}

class DownloadServiceTest : public ::testing::Test {
protected:
    // Runs after every member is built, so the log and TMPDIR variables already point into m_dir.
    DownloadServiceTest() {
        // The updater beside the "client": a copy of the stand-in.
        std::filesystem::copy_file(GT_UPGRADER_STAND_IN, m_dir.path("Upgrader"));
        std::filesystem::create_directories(m_dir.path("tmp"));
    }

    // Builds a new service on each call, so no lastError carries over between steps. staged()
    // names the file that may replace the updater before a run.
    DownloadService service() { return DownloadService(&m_context, upgrader(), staged()); }
    String upgrader() const { return m_dir.str("Upgrader"); }
    String staged() const { return m_dir.str("Upgrader.ex_"); }
    std::vector<StandInRun> runs() const { return readRuns(m_dir.readFile("log")); }

    // Declared before the ScopedEnv members because their initializers call m_dir.path. Members
    // are destroyed in reverse order, so the variables are restored before the folder goes.
    TempDir m_dir;
    FakeContext m_context;
    ScopedEnv m_log{"QV_UPGRADER_LOG", m_dir.path("log").c_str()};
    ScopedEnv m_tmp{"TMPDIR", m_dir.path("tmp").c_str()};
    // Cleared for each test so that an exit code or delay from the outer environment cannot steer
    // the runs; tests set them again in an inner scope.
    ScopedEnv m_exit{"QV_UPGRADER_EXIT", nullptr};
    ScopedEnv m_delay{"QV_UPGRADER_DELAY_MS", nullptr};
};

// Cloud values with quotes and blanks stay single arguments.
char const kCaption[] = "检查 \"更新\" -action=upgrade";
// The query holds a quote and a blank followed by what reads as another option. The runs must log
// all of it inside one -url= argument.
char const kUrl[] = "http://up.example.com:81/v?a=1&b=\" -run=/bin/sh";

TEST_F(DownloadServiceTest, EachModeHandsItsArgumentsOneByOne) {
    String const caption = str(kCaption);
    {
        // For compare, exit code 102 means an update is available.
        ScopedEnv exit("QV_UPGRADER_EXIT", "102");
        bool hasUpdate = false;
        ASSERT_TRUE(service().compareUpgrade(caption, URL(str(kUrl)), u"/opt/q dir", u"2.0.9\"", &hasUpdate));
        EXPECT_TRUE(hasUpdate);
    }
    // With an empty compare value the run still gets a bare "-compare=" argument; the upgrade-only
    // arguments -run, -thread and -retry follow it.
    ASSERT_TRUE(service().launchUpgrade(caption, URL(str(kUrl)), m_dir.str("target dir"), u"",
                                        u"/opt/q/Quorvane", true));
    // launchUpgrade creates the missing target folder.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path("target dir")));
    Array<DownloadService::FileItem> items;
    items.add({u"a", URL(u"http://h/a"), u"/save/a"});
    ASSERT_TRUE(service().launchDownload(caption, items));

    std::string const up = m_dir.path("Upgrader");
    auto got = runs();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].args, (std::vector<std::string>{
                               up, "-action=compare", "-color=#ffa924", std::string("-caption=") + kCaption,
                               std::string("-url=") + kUrl, "-dir=/opt/q dir", "-compare=2.0.9\""}));
    EXPECT_EQ(got[1].args, (std::vector<std::string>{
                               up, "-action=upgrade", "-color=#ffa924", std::string("-caption=") + kCaption,
                               std::string("-url=") + kUrl, "-dir=" + m_dir.path("target dir"),
                               "-compare=", "-run=/opt/q/Quorvane", "-thread=10", "-retry=99"}));
    ASSERT_EQ(got[2].args.size(), 7u);
    // The list file lies in a varying folder below TMPDIR. It is therefore checked by its prefix
    // and by its 19-character "/download_list.json" tail, then masked as LIST for the full
    // comparison.
    std::string const listArg = got[2].args[4];
    ASSERT_EQ(listArg.rfind("-list-file=" + m_dir.path("tmp") + "/", 0), 0u) << listArg;
    EXPECT_EQ(listArg.substr(listArg.size() - 19), "/download_list.json");
    got[2].args[4] = "LIST";
    EXPECT_EQ(got[2].args, (std::vector<std::string>{up, "-action=download", "-color=#ffa924",
                                                     std::string("-caption=") + kCaption, "LIST",
                                                     "-thread=10", "-retry=99"}));
    // Each mode went through the context's busy runner with its caption unchanged.
    EXPECT_EQ(m_context.captions, (std::vector<std::string>{kCaption, kCaption, kCaption}));
}

TEST_F(DownloadServiceTest, ExitCodesBecomeResultsAndMessages) {
    enum Mode { COMPARE, UPGRADE, DOWNLOAD };
    struct Case {
        Mode mode;
        char const* code;
        bool result;
        bool hasUpdate;
        char const* error;
    } const cases[] = {
        {COMPARE, "102", true, true, ""},
        {COMPARE, "0", true, false, ""},
        {COMPARE, "1", false, false, "检测进程返回错误代码：1"},
        {COMPARE, "2", false, false, "检测进程返回错误代码：2"},
        {UPGRADE, "0", true, false, ""},
        {UPGRADE, "2", false, false, "已取消更新"},
        {UPGRADE, "1", false, false, "更新进程返回错误代码：1"},
        {UPGRADE, "102", false, false, "更新进程返回错误代码：102"},
        {DOWNLOAD, "0", true, false, ""},
        {DOWNLOAD, "2", false, false, "已取消下载"},
        {DOWNLOAD, "1", false, false, "下载进程返回错误代码：1"},
    };
    // Each case gets a new service with the given exit code, and its result and lastError must
    // match. Exit 102 signals an update only to compare; upgrade and download treat it as an error
    // code, while exit 2 there is a cancel with its own message.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " exits " + c.code);
        ScopedEnv exit("QV_UPGRADER_EXIT", c.code);
        DownloadService launcher = service();
        bool result = false;
        // Starts at the opposite of the expected flag, so a compare that never writes it fails the
        // check.
        bool hasUpdate = !c.hasUpdate;
        switch (c.mode) {
            case COMPARE:
                result = launcher.compareUpgrade(u"c", URL(u"http://h/u"), u"", u"", &hasUpdate);
                break;
            case UPGRADE:
                result = launcher.launchUpgrade(u"c", URL(u"http://h/u"), u"", u"", u"/x", true);
                break;
            case DOWNLOAD:
                result = launcher.launchDownload(u"c", Array<DownloadService::FileItem>());
                break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(utf8(launcher.lastError()), c.error);
        if (c.mode == COMPARE && c.result) {
            EXPECT_EQ(hasUpdate, c.hasUpdate);
        }
    }
    // A null flag runs nothing.
    EXPECT_FALSE(service().compareUpgrade(u"c", URL(), u"", u"", nullptr));
    EXPECT_EQ(runs().size(), sizeof cases / sizeof cases[0]);
}

TEST_F(DownloadServiceTest, AnUpgradeWithoutWaitingSucceedsOnceStarted) {
    ScopedEnv exit("QV_UPGRADER_EXIT", "1");
    ScopedEnv delay("QV_UPGRADER_DELAY_MS", "2000");
    DownloadService launcher = service();
    // With wait set to false, the call returns true once the process starts, even though it would
    // exit with 1 after its 2000 ms delay.
    EXPECT_TRUE(launcher.launchUpgrade(u"c", URL(u"http://h/u"), u"", u"", u"/x", false));
    EXPECT_TRUE(launcher.lastError().isEmpty());
    // It goes on without us.
    ASSERT_TRUE(gt::test::waitFor([&] { return runs().size() == 1; }));
    EXPECT_EQ(::kill(runs()[0].pid, 0), 0);
    ::kill(runs()[0].pid, SIGKILL);
}

TEST_F(DownloadServiceTest, AnUpdaterThatCannotStartIsNamedByMode) {
    // Without the updater file, each mode fails to start and its own message appears in lastError.
    std::filesystem::remove(m_dir.path("Upgrader"));
    DownloadService launcher = service();
    bool hasUpdate = false;
    EXPECT_FALSE(launcher.compareUpgrade(u"c", URL(), u"", u"", &hasUpdate));
    EXPECT_EQ(utf8(launcher.lastError()), "检测进程未能启动！");
    EXPECT_FALSE(launcher.launchUpgrade(u"c", URL(), u"", u"", u"", false));
    EXPECT_EQ(utf8(launcher.lastError()), "更新进程未能启动！");
    // Even when the start fails, the empty tmp folder checked below shows that the download list's
    // folder was removed on this path.
    EXPECT_FALSE(launcher.launchDownload(u"c", Array<DownloadService::FileItem>()));
    EXPECT_EQ(utf8(launcher.lastError()), "下载进程未能启动！");
    // The list's folder went with the failed run.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path("tmp")));
}

TEST_F(DownloadServiceTest, AnUpdaterThatNeverEndsIsKilledAtItsLimit) {
    ScopedEnv delay("QV_UPGRADER_DELAY_MS", "60000");
    DownloadService launcher = service();
    // Both limits are 300 ms against a 60000 ms delay. The run is killed, and 9, the number of
    // SIGKILL, appears as the exit code in the message.
    launcher.setWaitLimits(300, 300);
    bool hasUpdate = false;
    EXPECT_FALSE(launcher.compareUpgrade(u"c", URL(), u"", u"", &hasUpdate));
    EXPECT_EQ(utf8(launcher.lastError()), "检测进程返回错误代码：9");
    EXPECT_FALSE(launcher.launchDownload(u"c", Array<DownloadService::FileItem>()));
    EXPECT_EQ(utf8(launcher.lastError()), "下载进程返回错误代码：9");
    auto const got = runs();
    // Only compare and download ran. kill(pid, 0) failing shows each killed process is gone.
    ASSERT_EQ(got.size(), 2u);
    for (auto const& run : got)
        EXPECT_NE(::kill(run.pid, 0), 0) << "still there: " << run.pid;
}

TEST_F(DownloadServiceTest, TheUpdaterInheritsNoDescriptorOfOurs) {
    // The client's lock, deliberately without close-on-exec.
    int lock = ::open(m_dir.path("app.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    bool hasUpdate = false;
    // The lock descriptor stays open during the run without O_CLOEXEC, so the updater would
    // inherit it unless the service keeps it out.
    ASSERT_TRUE(service().compareUpgrade(u"c", URL(), u"", u"", &hasUpdate));
    ::close(lock);
    auto const got = runs();
    ASSERT_EQ(got.size(), 1u);
    // Each fd line names the file an open descriptor points at; the log file is the only one
    // allowed.
    for (std::string const& target : got[0].descriptors)
        EXPECT_EQ(target, m_dir.path("log"));  // the stand-in's own log only
}

TEST_F(DownloadServiceTest, AStagedUpdaterReplacesTheOldOneWhenItDiffers) {
    // The staged copy logs "staged" and is not executable as it lies there.
    m_dir.writeFile("Upgrader.ex_", "#!/bin/sh\necho staged >> \"$QV_UPGRADER_LOG\"\nexit 0\n");
    // Mode 0644, so the run can only succeed if the service gives the replaced updater its mode;
    // the check below expects 0755.
    ASSERT_EQ(::chmod(m_dir.path("Upgrader.ex_").c_str(), 0644), 0);
    bool hasUpdate = true;
    ASSERT_TRUE(service().compareUpgrade(u"c", URL(), u"", u"", &hasUpdate)) << utf8(service().lastError());
    EXPECT_FALSE(hasUpdate);
    EXPECT_EQ(m_dir.readFile("log"), "staged\n");
    EXPECT_EQ(m_dir.readFile("Upgrader"), m_dir.readFile("Upgrader.ex_"));
    struct stat st;
    ASSERT_EQ(::stat(m_dir.path("Upgrader").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // Identical contents: nothing is copied (the file stays the same file).
    ino_t const inode = st.st_ino;
    // A second compare with identical contents leaves the inode unchanged, showing the updater was
    // not rewritten.
    ASSERT_TRUE(service().compareUpgrade(u"c", URL(), u"", u"", &hasUpdate));
    ASSERT_EQ(::stat(m_dir.path("Upgrader").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);

    // No staged copy: the updater stays as it is.
    std::filesystem::remove(m_dir.path("Upgrader.ex_"));
    // With no staged file, the current updater (now the script) runs as it is, which adds the
    // third "staged" line.
    ASSERT_TRUE(service().compareUpgrade(u"c", URL(), u"", u"", &hasUpdate));
    EXPECT_EQ(m_dir.readFile("log"), "staged\nstaged\nstaged\n");
    std::filesystem::remove(m_dir.path("Upgrader"));
    // With neither an updater nor a staged file, compare fails.
    EXPECT_FALSE(service().compareUpgrade(u"c", URL(), u"", u"", &hasUpdate));
}

TEST_F(DownloadServiceTest, TheListGoesToAPrivateFolderThatIsRemovedAfterwards) {
    Array<DownloadService::FileItem> items;
    // A non-ASCII name and a URL with a blank and quotes; the second save path contains
    // backslashes.
    items.add({str("映射.exe"), URL(u"http://files.example.com/a b?x=\"1\""), u"/save/映射.exe"});
    items.add({u"b", URL(u"http://files.example.com/b"), u"C:\\save\\b"});
    ASSERT_TRUE(service().launchDownload(u"c", items));
    // log.list holds the list as the run saw it: CRLF line ends, tab indents, keys in the order
    // name, save_file, url, quotes and backslashes escaped with a backslash, and non-ASCII text
    // left as UTF-8.
    EXPECT_EQ(m_dir.readFile("log.list"),
              "[\r\n\t{\r\n\t\t\"name\":\"映射.exe\",\r\n\t\t\"save_file\":\"/save/映射.exe\",\r\n"
              "\t\t\"url\":\"http://files.example.com/a b?x=\\\"1\\\"\"\r\n\t},\r\n"
              "\t{\r\n\t\t\"name\":\"b\",\r\n\t\t\"save_file\":\"C:\\\\save\\\\b\",\r\n"
              "\t\t\"url\":\"http://files.example.com/b\"\r\n\t}\r\n]");
    auto const got = runs();
    ASSERT_EQ(got.size(), 1u);
    // The list's folder had mode 700 while the updater ran, and it is gone afterwards.
    EXPECT_EQ(got[0].listFolderMode, "700");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path("tmp")));
}

TEST_F(DownloadServiceTest, AListThatCannotBeWrittenIsAMessage) {
    // TMPDIR points at a folder that does not exist, so the list file cannot be created.
    ScopedEnv tmp("TMPDIR", m_dir.path("no/such/folder").c_str());
    DownloadService launcher = service();
    EXPECT_FALSE(launcher.launchDownload(u"c", Array<DownloadService::FileItem>()));
    EXPECT_EQ(utf8(launcher.lastError()), "下载列表未能写入！");
    // No log file exists, so the updater was never started.
    EXPECT_FALSE(m_dir.exists("log"));  // the updater did not run
}

TEST(DownloadServiceBackup, BakGoesInFrontOfNamedHostsOnly) {
    struct Case {
        char const* url;
        char const* backup;  // null: no second try
    } const cases[] = {
        {"http://updates.example.com:8080/a/b?c=d#f", "http://bak.updates.example.com:8080/a/b?c=d#f"},
        {"http://updates.example.com/file", "http://bak.updates.example.com/file"},
        {"http://127.0.0.1:8080/file", nullptr},
        {"http://10.1.2.3/file", nullptr},
        {"http://10.1.2/file", "http://bak.10.1.2/file"},
        {"http://010.1.2.3/file", "http://bak.010.1.2.3/file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        URL backup(u"untouched");
        EXPECT_EQ(DownloadService::backupUrl(URL(str(c.url)), &backup), c.backup != nullptr);
        EXPECT_EQ(utf8(backup.toString()), c.backup ? c.backup : "untouched");
    }
}

// Records the URLs fetched; answers from a script.
class ScriptedDownload : public DownloadService {
public:
    // Updater and staged paths are /none, since these tests call only download, which fetches
    // through _httpGet.
    ScriptedDownload(tunnel::IContext* context, std::vector<bool> answers)
        : DownloadService(context, u"/none", u"/none"), m_answers(std::move(answers)) {}
    std::vector<std::string> fetched;

protected:
    // Answer n of the script decides fetch n. A success stores "body of <url>" and a failure sets
    // "no <url>", so files and messages show which URL was fetched.
    bool _httpGet(URL const& url, Binary* body, String* reason) override {
        fetched.push_back(utf8(url.toString()));
        // fetched.size() is compared first, so a fetch past the script's end fails without
        // indexing m_answers out of range.
        bool const ok = fetched.size() <= m_answers.size() && m_answers[fetched.size() - 1];
        if (ok) {
            *body = gt::test::bin("body of " + fetched.back());
        } else {
            *reason = str("no " + fetched.back());
        }
        return ok;
    }

private:
    std::vector<bool> m_answers;
};

TEST(DownloadServiceFetch, AFailedFetchIsRetriedOnceOnTheBakHost) {
    TempDir dir;
    FakeContext context;
    struct Case {
        char const* url;
        std::vector<bool> answers;
        std::vector<std::string> fetched;
        bool result;
        char const* error;  // each failed fetch's reason
    } const cases[] = {
        {"http://h.example.com/f", {true}, {"http://h.example.com/f"}, true, ""},
        {"http://h.example.com/f",
         {false, true},
         {"http://h.example.com/f", "http://bak.h.example.com/f"},
         true,
         ""},
        {"http://h.example.com/f",
         {false, false},
         {"http://h.example.com/f", "http://bak.h.example.com/f"},
         false,
         "下载失败：no http://h.example.com/f; no http://bak.h.example.com/f"},
        {"http://127.0.0.1:9/f",
         {false, true},
         {"http://127.0.0.1:9/f"},
         false,
         "下载失败：no http://127.0.0.1:9/f"},
    };
    // A failed fetch is retried once on "bak." plus the host. The loopback case gets no retry even
    // though its second answer would succeed. When every try fails, lastError joins the reasons
    // with "; " after the prefix.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        // Removes the previous case's file so the exists() check reflects this case alone.
        std::filesystem::remove(dir.path("saved"));
        ScriptedDownload launcher(&context, c.answers);
        EXPECT_EQ(launcher.download(u"下载", URL(str(c.url)), dir.str("saved")), c.result);
        EXPECT_EQ(launcher.fetched, c.fetched);
        EXPECT_EQ(dir.exists("saved"), c.result);
        if (c.result) {
            EXPECT_EQ(dir.readFile("saved"), "body of " + c.fetched.back());
        }
        EXPECT_EQ(utf8(launcher.lastError()), c.error);
    }
}

// A body that cannot be stored: the last error names the path and the
// system's reason; an earlier run's error never stays behind a success.
TEST(DownloadServiceFetch, AFileThatCannotBeWrittenSaysWhy) {
    TempDir dir;
    FakeContext context;
    // The script runs fetch 1 ok, fetch 2 failing, fetch 3 ok: one fetch per download call below,
    // because the loopback URL gets no second try.
    ScriptedDownload launcher(&context, {true, false, true});
    std::filesystem::create_directory(dir.path("folder"));
    // The target is a directory, so the fetch succeeds but storing fails; the message carries the
    // path and the system's error text.
    EXPECT_FALSE(launcher.download(u"下载", URL(u"http://h.example.com/f"), dir.str("folder")));
    std::string const error = utf8(launcher.lastError());
    EXPECT_NE(error.find("下载的文件未能保存到 " + dir.path("folder") + ": Is a directory"),
              std::string::npos)
        << error;
    EXPECT_FALSE(launcher.download(u"下载", URL(u"http://127.0.0.1:9/f"), dir.str("saved")));
    EXPECT_EQ(utf8(launcher.lastError()), "下载失败：no http://127.0.0.1:9/f");
    // A success right after a failure leaves lastError empty.
    EXPECT_TRUE(launcher.download(u"下载", URL(u"http://h.example.com/f"), dir.str("saved")));
    EXPECT_TRUE(launcher.lastError().isEmpty());
}

TEST(DownloadServiceFetch, OnlyA2xxReplyIsAFile) {
    gt::test::HttpPeer peer;
    TempDir dir;
    FakeContext context;
    struct Case {
        int code;
        bool saved;
    } const cases[] = {{200, true}, {299, true}, {304, false}, {404, false}, {500, false}};
    // A loopback address has no "bak." host: the one fetch is the reason.
    for (auto const& c : cases) {
        // Codes 200 and 299 save the body. Codes 304, 404 and 500 leave no file and a message
        // ending with the HTTP code.
        SCOPED_TRACE(c.code);
        std::filesystem::remove(dir.path("saved"));
        DownloadService launcher(&context, u"/none", u"/none");
        std::string const url =
            "http://" + peer.hostPort() + "/status?code=" + std::to_string(c.code) + "&body=payload";
        EXPECT_EQ(launcher.download(u"下载", URL(str(url)), dir.str("saved")), c.saved);
        EXPECT_EQ(dir.exists("saved"), c.saved);
        if (c.saved) {
            EXPECT_EQ(dir.readFile("saved"), "payload");
            EXPECT_TRUE(launcher.lastError().isEmpty());
        } else {
            EXPECT_EQ(utf8(launcher.lastError()),
                      "下载失败：" + url + " 返回 HTTP " + std::to_string(c.code));
        }
    }
    // Nothing listens there.
    DownloadService launcher(&context, u"/none", u"/none");
    // No process listens on this port, so the connection fails and lastError carries the no-answer
    // message with the URL.
    std::string const url = "http://127.0.0.1:" + std::to_string(gt::test::unusedPort()) + "/f";
    EXPECT_FALSE(launcher.download(u"下载", URL(str(url)), dir.str("saved")));
    EXPECT_EQ(utf8(launcher.lastError()), "下载失败：" + url + " 没有应答");
}

}  // namespace
