/*
 * Each updater run takes the same path. _refreshUpgrader brings in a staged newer updater and
 * m_lastError is cleared. A static builder turns the inputs and the context's theme colour into an
 * argument vector. A lambda given to the context's executeResult then starts the Process, waits
 * under m_compareLimitMs or m_runLimitMs, and turns the exit code into the result and m_lastError.
 * download skips the updater and fetches by HTTP itself, retrying once on the backup URL; the
 * lambdas capture locals by reference, so they rely on executeResult having finished them before
 * it returns.
 */
#include "app/service/DownloadService.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "app/ClientConstants.h"
#include "app/IContext.h"
#include "gt/core/io/File.h"
#include "gt/core/io/FileSystem.h"
#include "gt/core/io/NativePath.h"
#include "gt/core/io/Process.h"
#include "gt/core/io/RandomAccessFile.h"
#include "gt/core/io/SystemFolders.h"
#include "gt/core/lang/Fatal.h"
#include "gt/core/lang/Integer.h"
#include "gt/core/lang/SystemError.h"
#include "gt/core/util/JSON.h"
#include "gt/net/HttpResponse.h"
#include "gt/net/socket/IpAddress.h"
#include "gt/util/RawHttpClient.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Binary;
using gt::core::Dictionary;
using gt::core::Process;
using gt::core::String;
using gt::net::URL;

namespace tunnel {

namespace {

// What the user is told about one mode's run.
struct ModeTexts {
    // m_lastError gets one of these texts; errorCode has the exit code appended, e.g.
    // "下载进程返回错误代码：9".
    char16_t const* notStarted;
    char16_t const* cancelled;  // null: the mode has no cancel code
    char16_t const* errorCode;  // followed by the code in decimal
};

// Compare has no cancelled text: its lambda treats every code except 102 and 0 as an error, code 2
// included.
ModeTexts const kCompare = {u"检测进程未能启动！", nullptr, u"检测进程返回错误代码："};
ModeTexts const kUpgrade = {u"更新进程未能启动！", u"已取消更新", u"更新进程返回错误代码："};
ModeTexts const kDownload = {u"下载进程未能启动！", u"已取消下载", u"下载进程返回错误代码："};
char16_t const kListNotWritten[] = u"下载列表未能写入！";
// Why download() failed: the fetch (each address tried, with what came
// instead of the file), or the file's write.
char16_t const kDownloadFailed[] = u"下载失败：";
char16_t const kNoReply[] = u" 没有应答";
char16_t const kHttpStatus[] = u" 返回 HTTP ";
char16_t const kNotSaved[] = u"下载的文件未能保存到 ";

// sameContent reads 65536 bytes per step from each file.
constexpr int kCompareBlock = 1 << 16;
// A killed updater ends at once; this only bounds the wait for the kernel.
constexpr int kKillWaitMs = 5000;
// The exit code of an updater killed after its limit.
constexpr int kKilledCode = 9;

// Whether two files hold the same bytes; a missing file holds none.
bool sameContent(String const& a, String const& b) {
    // Different sizes settle it without opening either file.
    if (gt::core::File::size(a) != gt::core::File::size(b)) return false;
    using gt::core::RandomAccessFile;
    RandomAccessFile left(a, RandomAccessFile::OPEN_EXISTING, RandomAccessFile::ACCESS_READ,
                          RandomAccessFile::SHARE_READ_WRITE);
    RandomAccessFile right(b, RandomAccessFile::OPEN_EXISTING, RandomAccessFile::ACCESS_READ,
                           RandomAccessFile::SHARE_READ_WRITE);
    // One file open and the other not counts as different; neither open counts as equal.
    if (!left.isOpen() || !right.isOpen()) return left.isOpen() == right.isOpen();
    Binary x;
    Binary y;
    for (;;) {
        // A failed read of either file counts as different.
        if (!left.read(&x, kCompareBlock) || !right.read(&y, kCompareBlock)) return false;
        if (x != y) return false;
        // The blocks are equal here, so two empty reads mark the common end of both files.
        if (x.isEmpty()) return true;
    }
}

// Starts the updater; upgrade and download show their window, compare runs
// hidden (there are no windows to hide here, the flag only says it).
bool startUpdater(Process& child, std::vector<String> const& arguments, bool hidden) {
    // showMode is applied only when hidden is true, which only the compare run passes.
    Process::StartInfo info;
    info.arguments = arguments;
    info.showMode = 1;
    info.useShowMode = hidden;
    return child.start(info);
}

// Waits until the child ends, killing it once limitMs have passed; its exit code.
int waitForExit(Process& child, int limitMs) {
    // The child is killed only after limitMs without an exit; if it is still not collected within
    // kKillWaitMs, kKilledCode is reported instead.
    if (!child.wait(limitMs)) {
        child.kill();
        if (!child.wait(kKillWaitMs)) return kKilledCode;
    }
    return child.exitCode();
}

// A folder of our own below the temporary folder (mode 0700), or empty.
String makePrivateFolder() {
    // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700; on
    // failure the caller gets an empty String.
    std::string pattern = gt::core::detail::nativePath(gt::core::getTempDirectory()) + "/quorvane-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) return String();
    return String::fromUtf8(pattern.c_str());
}

}  // namespace

// The list file's name inside the private folder, giving <folder>/download_list.json.
char16_t const* const DownloadService::LIST_FILE_NAME = u"download_list.json";

DownloadService::DownloadService(IContext* context)
    : DownloadService(context, ClientConstants::UPGRADER_FILE(), ClientConstants::UPGRADER_NEW_FILE()) {}

// The wait limits start at 5 minutes for compare and 6 hours for upgrade and download, until
// setWaitLimits changes them.
DownloadService::DownloadService(IContext* context, String const& upgraderFile, String const& upgraderNewFile)
    : m_context(context),
      m_upgraderFile(upgraderFile),
      m_upgraderNewFile(upgraderNewFile),
      m_compareLimitMs(COMPARE_LIMIT_MS),
      m_runLimitMs(RUN_LIMIT_MS) {
    GT_ASSERT(m_context);
}

DownloadService::~DownloadService() = default;

// The limits are read when each run's wait begins, so a change applies to runs started afterwards.
void DownloadService::setWaitLimits(int compareMs, int runMs) {
    m_compareLimitMs = compareMs;
    m_runLimitMs = runMs;
}

// A staged new updater replaces the old one before each use: copied beside
// it and renamed over it, so a half-copied updater never runs, and made
// runnable (a staged copy need not be). A failed copy leaves the old one.
void DownloadService::_refreshUpgrader() {
    // Identical content means the updater is current, and the copy and rename are skipped.
    if (sameContent(m_upgraderFile, m_upgraderNewFile)) return;
    // The staged copy sits beside the updater, on the same filesystem, so that rename can replace
    // it in one step.
    String const staging = m_upgraderFile + u".new";
    if (!gt::core::File::copy(m_upgraderNewFile, staging)) {
        gt::core::File::remove(staging);
        return;
    }
    std::string const from = gt::core::detail::nativePath(staging);
    std::string const to = gt::core::detail::nativePath(m_upgraderFile);
    struct stat st;
    if (::stat(from.c_str(), &st) == 0)
        ::chmod(from.c_str(), (st.st_mode | ((st.st_mode & 0444) >> 2)) & 07777);
    // A failed rename drops the staged copy, and the old updater runs.
    if (::rename(from.c_str(), to.c_str()) != 0) gt::core::File::remove(staging);
}

std::vector<String> DownloadService::compareArguments(String const& upgraderFile, String const& color,
                                                      String const& caption, URL const& url,
                                                      String const& targetDir, String const& compareValue) {
    // One "-key=value" element per argument, program path first; caption, URL and folder are
    // passed unquoted and unsplit.
    return {upgraderFile,
            u"-action=compare",
            u"-color=" + color,
            u"-caption=" + caption,
            u"-url=" + url.toString(),
            u"-dir=" + targetDir,
            u"-compare=" + compareValue};
}

std::vector<String> DownloadService::upgradeArguments(String const& upgraderFile, String const& color,
                                                      String const& caption, URL const& url,
                                                      String const& targetDir, String const& compareValue,
                                                      String const& runAfter) {
    // Upgrade adds the program to run afterwards and fixed thread and retry counts.
    return {upgraderFile,
            u"-action=upgrade",
            u"-color=" + color,
            u"-caption=" + caption,
            u"-url=" + url.toString(),
            u"-dir=" + targetDir,
            u"-compare=" + compareValue,
            u"-run=" + runAfter,
            u"-thread=10",
            u"-retry=99"};
}

std::vector<String> DownloadService::downloadArguments(String const& upgraderFile, String const& color,
                                                       String const& caption, String const& listFile) {
    return {upgraderFile,
            u"-action=download",
            u"-color=" + color,
            u"-caption=" + caption,
            u"-list-file=" + listFile,
            u"-thread=10",
            u"-retry=99"};
}

// Each FileItem becomes one object with its URL in text form; encode's flag asks for the indented
// form, and a refusal from encode is the only way to get false.
bool DownloadService::listText(Array<FileItem> const& items, String* out) {
    Array<Any> list;
    for (int i = 0; i < items.count(); ++i) {
        Dictionary<Any> item;
        item.set(u"name", items[i].name);
        item.set(u"save_file", items[i].saveFile);
        item.set(u"url", items[i].url.toString());
        list.add(item);
    }
    return gt::core::JSON::encode(list, out, true);
}

bool DownloadService::compareUpgrade(String const& caption, URL const& url, String const& targetDir,
                                     String const& compareValue, bool* hasUpdate) {
    // This check comes before anything else, so a null flag neither refreshes the updater nor
    // clears the last error.
    if (hasUpdate == nullptr) return false;
    _refreshUpgrader();
    m_lastError.clear();
    std::vector<String> const arguments =
        compareArguments(m_upgraderFile, m_context->themeColor(), caption, url, targetDir, compareValue);
    return m_context->executeResult(caption, [this, &arguments, hasUpdate] {
        Process updater;
        // Only compare starts the updater hidden.
        if (!startUpdater(updater, arguments, true)) {
            m_lastError = kCompare.notStarted;
            return false;
        }
        int const code = waitForExit(updater, m_compareLimitMs);
        // 102 sets the flag and 0 clears it, and both count as an answer; any other code, e.g. 9
        // after a kill, gives "检测进程返回错误代码：9".
        if (code == EXIT_UPDATE_FOUND || code == EXIT_DONE) {
            *hasUpdate = code == EXIT_UPDATE_FOUND;
            return true;
        }
        m_lastError = kCompare.errorCode + gt::core::Integer(code).toString();
        return false;
    });
}

bool DownloadService::launchUpgrade(String const& caption, URL const& url, String const& targetDir,
                                    String const& compareValue, String const& runAfter, bool wait) {
    _refreshUpgrader();
    m_lastError.clear();
    std::vector<String> const arguments = upgradeArguments(m_upgraderFile, m_context->themeColor(), caption,
                                                           url, targetDir, compareValue, runAfter);
    return m_context->executeResult(caption, [this, &arguments, &targetDir, wait] {
        // The target folder is created on the worker before the start, and only when one is given.
        if (!targetDir.isEmpty()) gt::core::createDirectories(targetDir);
        Process updater;
        if (!startUpdater(updater, arguments, false)) {
            m_lastError = kUpgrade.notStarted;
            return false;
        }
        // Left running: it outlives the client, which ends next; a reaper
        // collects it should the client still run when it ends.
        if (!wait) return true;
        int const code = waitForExit(updater, m_runLimitMs);
        if (code == EXIT_DONE) return true;
        // Code 2 becomes the cancelled text; any other code, a killed run's included, becomes the
        // error text with its number.
        m_lastError = code == EXIT_CANCELLED ? String(kUpgrade.cancelled)
                                             : kUpgrade.errorCode + gt::core::Integer(code).toString();
        return false;
    });
}

bool DownloadService::launchDownload(String const& caption, Array<FileItem> const& items) {
    _refreshUpgrader();
    m_lastError.clear();
    // The list lies in a folder of our own, which no other user can read or
    // replace, and goes with it after the run.
    String text;
    // When mkdtemp fails, folder is empty and listFile becomes "/download_list.json"; the check
    // below tests folder first, so that path is never written.
    String const folder = makePrivateFolder();
    String const listFile = folder + u"/" + LIST_FILE_NAME;
    if (folder.isEmpty() || !listText(items, &text) || !gt::core::File::write(listFile, text.toBinary())) {
        // Cleanup runs only when a folder was made: the possibly written file goes first, then the
        // folder.
        if (!folder.isEmpty()) {
            gt::core::File::remove(listFile);
            gt::core::removeDirectory(folder);
        }
        m_lastError = kListNotWritten;
        return false;
    }
    std::vector<String> const arguments =
        downloadArguments(m_upgraderFile, m_context->themeColor(), caption, listFile);
    bool const ok = m_context->executeResult(caption, [this, &arguments] {
        Process updater;
        if (!startUpdater(updater, arguments, false)) {
            m_lastError = kDownload.notStarted;
            return false;
        }
        int const code = waitForExit(updater, m_runLimitMs);
        if (code == EXIT_DONE) return true;
        m_lastError = code == EXIT_CANCELLED ? String(kDownload.cancelled)
                                             : kDownload.errorCode + gt::core::Integer(code).toString();
        return false;
    });
    // Removed whatever the outcome of the run, the file before its folder.
    gt::core::File::remove(listFile);
    gt::core::removeDirectory(folder);
    return ok;
}

bool DownloadService::download(String const& caption, URL const& url, String const& savePath) {
    m_lastError.clear();
    return m_context->executeResult(caption, [this, &url, &savePath] {
        Binary body;
        String reason;
        // reason names the URL or URLs tried, e.g. "<url> 没有应答".
        if (!_httpGetWithBackup(url, &body, &reason)) {
            m_lastError = kDownloadFailed + reason;
            return false;
        }
        if (gt::core::File::write(savePath, body)) return true;
        // errno is saved at once so that building the message cannot replace it; the text becomes
        // "下载的文件未能保存到 <path>: " plus the system's description.
        int const err = errno;
        m_lastError = kNotSaved + savePath + u": " + gt::core::systemErrorText(err);
        return false;
    });
}

bool DownloadService::_httpGet(URL const& url, Binary* body, String* reason) {
    gt::util::RawHttpClient client(-1);
    gt::net::HttpResponse response;
    // No reply within HTTP_TIMEOUT_MS gives "<url> 没有应答".
    if (!client.get(url, &response, HTTP_TIMEOUT_MS)) {
        *reason = url.toString() + kNoReply;
        return false;
    }
    // Any status outside 200–299, e.g. 404, gives "<url> 返回 HTTP 404" and leaves *body untouched.
    if (response.statusCode < 200 || response.statusCode > 299) {
        *reason = url.toString() + kHttpStatus + gt::core::Integer(response.statusCode).toString();
        return false;
    }
    *body = response.body;
    return true;
}

bool DownloadService::backupUrl(URL const& url, URL* out) {
    if (gt::net::IpAddress::isDottedQuad(url.host().before(u':'))) return false;
    *out = URL(url.toString(true, false, false, false, false) + u"bak." + url.host() +
               url.toString(false, false, true, true, true));
    return true;
}

bool DownloadService::_httpGetWithBackup(URL const& url, Binary* body, String* reason) {
    // The first failure's reason stays in *reason, and with no backup URL it is the whole message.
    if (_httpGet(url, body, reason)) return true;
    URL backup;
    if (!backupUrl(url, &backup)) return false;
    String backupReason;
    // A second failure joins both reasons, e.g. "<url> 没有应答; <backup url> 返回 HTTP 503".
    if (_httpGet(backup, body, &backupReason)) return true;
    *reason += u"; " + backupReason;
    return false;
}

}  // namespace tunnel
