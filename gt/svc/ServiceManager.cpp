/*
 * Manages services kept as files in a registry folder: it creates and removes their records,
 * starts each one as a detached process and waits for it to confirm through its dispatcher, asks a
 * running one to stop, and answers queries. Every operation builds a ServiceRegistry over
 * m_folder, takes its lock, and reads the record and state through refresh, which also marks a
 * vanished process as stopped; the lock is released when that registry goes out of scope. A start
 * writes a START_PENDING state with a fresh token and pid, drops the lock, then polls under the
 * lock until the service sets connected, its process dies or the connect timeout passes. boot
 * starts every unmarked service whose start type is at most START_AUTO, and the autostart entry
 * runs the program with "boot".
 */
#include "gt/svc/ServiceManager.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gt/core/io/DesktopEntry.h"
#include "gt/core/io/Environment.h"
#include "gt/core/io/NativePath.h"
#include "gt/core/io/SystemFolders.h"
#include "gt/core/io/Thread.h"
#include "gt/core/lang/CommandLine.h"
#include "gt/core/lang/NumberText.h"
#include "gt/core/lang/SystemError.h"
#include "gt/svc/ServiceRegistry.h"

namespace gt {
namespace svc {

using core::String;
using detail::report;
using detail::ServiceRegistry;
using detail::StateRecord;

namespace {

// Default wait in milliseconds for a started service to reach its dispatcher;
// GT_SERVICE_CONNECT_TIMEOUT_MS overrides it through environmentMs, which accepts only 1 to
// 3600000.
constexpr int kDefaultConnectTimeoutMs = 30000;
// A log that grew past this is moved aside to "<name>.log.1" at the next start.
constexpr off_t kLogRotateBytes = 1 << 20;

// True for any character below 0x20 or DEL. The registry's key=value lines rely on stored texts
// never holding a line end, so create refuses display names and command lines that contain one.
bool hasControlCharacter(String const& s) {
    for (int i = 0; i < s.length(); ++i) {
        if (s[i] < 0x20 || s[i] == 0x7F) return true;
    }
    return false;
}

// Administration is allowed unless GT_SERVICE_ADMIN is set to exactly "0"; an unset variable or
// any other value allows it.
bool adminSwitch() {
    std::string value;
    return !(core::Environment::get("GT_SERVICE_ADMIN", &value) && value == "0");
}

// Text as the bytes a program gets in its arguments and environment (UTF-8,
// every character kept; a backslash stays one).
std::string bytesOf(String const& s) {
    core::Binary bytes = s.toBinary();
    return std::string(bytes.data(), static_cast<size_t>(bytes.length()));
}

// Writes all of buffer to fd, ignoring interruptions (used between fork and exec).
void writeAll(int fd, void const* buffer, size_t size) {
    // A short write advances p and shrinks size, so the loop resumes where the last write stopped;
    // any error other than EINTR gives up silently.
    char const* p = static_cast<char const*>(buffer);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// Reads exactly size bytes; false at end of stream or on error.
bool readAll(int fd, void* buffer, size_t size) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // n == 0 is end of stream: every writer closed before size bytes came, which callers read
        // as "no report".
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Starts argv detached: a grandchild in a session of its own (so it is
// neither our child nor in our process group), stdin from /dev/null, stdout
// and stderr appended to the log. Returns its pid, or 0 with *error set to
// the errno of the failed step (exec included).
int spawnDetached(std::vector<std::string> const& args, std::vector<std::string> const& env, int logFd,
                  int* error) {
    // argv and envp point into the strings of args and env, which therefore must outlive the
    // execve; both end with the null pointer execve requires.
    std::vector<char*> argv;
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto const& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Both descriptors are close-on-exec, so the pipe's write end closes by itself when execve
    // succeeds; that silence is how the parent tells success from failure.
    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int fds[2];
    if (nullFd < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
        *error = errno;
        if (nullFd >= 0) ::close(nullFd);
        return 0;
    }
    pid_t child = ::fork();
    if (child < 0) {
        *error = errno;
        ::close(nullFd);
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(fds[0]);
        ::setsid();
        // The intermediate child forks the service, reports its pid (or the fork's errno) as two
        // ints, and exits, so the service is reparented and never becomes this process's zombie.
        pid_t grandchild = ::fork();
        if (grandchild != 0) {
            // For example {4321, 0} reports a started grandchild, and {-1, EAGAIN} a failed fork.
            int report[2] = {static_cast<int>(grandchild), grandchild < 0 ? errno : 0};
            writeAll(fds[1], report, sizeof(report));
            ::_exit(0);
        }
        ::dup2(nullFd, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        // The service starts with no signals blocked and every handler at its default, whatever
        // this process had set.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed: the grandchild sends {-1, errno} on the pipe it
        // inherited and exits with 127.
        int report[2] = {-1, errno};
        writeAll(fds[1], report, sizeof(report));
        ::_exit(127);
    }
    ::close(nullFd);
    ::close(fds[1]);
    int status = 0;
    // Reaps the intermediate child, which exits right after its fork, so this wait is short; EINTR
    // retries it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int report[2] = {0, 0};
    int pid = 0;
    // The first report comes from the intermediate child. A short read or a pid of 0 or less means
    // the fork failed, with ECHILD standing in when no errno came.
    if (!readAll(fds[0], report, sizeof(report)) || report[0] <= 0) {
        *error = report[1] ? report[1] : ECHILD;
    } else {
        pid = report[0];
        // The exec's report follows on the same pipe; its end (no bytes)
        // means the exec succeeded.
        int execReport[2];
        // This read ends once the intermediate child has exited and the grandchild's exec has
        // closed its copy, so false means the exec succeeded and true carries the exec's errno.
        if (readAll(fds[0], execReport, sizeof(execReport))) {
            *error = execReport[1];
            pid = 0;
        }
    }
    ::close(fds[0]);
    return pid;
}

// Keeps the environment meant for children except entries of the four variables below, then
// appends fresh ones, so a service started from another service gets its own registry, name, token
// and timeout instead of two copies.
std::vector<std::string> childEnvironment(String const& folder, String const& name, String const& token,
                                          int connectMs) {
    static char const* const ours[] = {
        "GT_SERVICE_REGISTRY=", "GT_SERVICE_NAME=", "GT_SERVICE_TOKEN=", "GT_SERVICE_CONNECT_TIMEOUT_MS="};
    std::vector<std::string> env;
    for (std::string const& entry : core::Environment::forChild()) {
        bool skip = false;
        // The prefixes include the '=', so GT_SERVICE_NAMEX=... is kept while GT_SERVICE_NAME=...
        // is dropped.
        for (char const* prefix : ours)
            skip = skip || entry.compare(0, ::strlen(prefix), prefix) == 0;
        if (!skip) env.push_back(entry);
    }
    env.push_back(ours[0] + bytesOf(folder));
    env.push_back(ours[1] + bytesOf(name));
    env.push_back(ours[2] + bytesOf(token));
    env.push_back(std::string(ours[3]) + std::to_string(connectMs));
    return env;
}

// Takes the registry's lock and reads the service's record and state:
// SERVICE_OK, SERVICE_ERROR_IO when the registry cannot be locked or read,
// SERVICE_ERROR_DOES_NOT_EXIST when there is no such service.
int lockAndRead(ServiceRegistry& registry, String const& key, ServiceConfig* config, StateRecord* state) {
    // On success the lock stays held for the caller's following writes; the registry releases it
    // when destroyed.
    if (!registry.lock()) return SERVICE_ERROR_IO;
    bool exists = false;
    if (!registry.refresh(key, config, state, &exists)) return SERVICE_ERROR_IO;
    return exists ? SERVICE_OK : SERVICE_ERROR_DOES_NOT_EXIST;
}

// The record and state of a service as they are now, for the queries.
int readService(String const& folder, String const& name, ServiceConfig* config, StateRecord* state) {
    // A name keyOf rejects cannot have been stored, hence DOES_NOT_EXIST rather than
    // INVALID_PARAMETER.
    String const key = ServiceRegistry::keyOf(name);
    if (key.isEmpty()) return SERVICE_ERROR_DOES_NOT_EXIST;
    // This registry is local, so its lock is released on return and a query holds it only while
    // reading.
    ServiceRegistry registry(folder);
    return lockAndRead(registry, key, config, state);
}

}  // namespace

// Maps a SERVICE_* code to its message; any other value, an errno for instance, gives "unknown
// error".
String serviceErrorText(int error) {
    switch (error) {
        case SERVICE_OK:
            return u"done";
        case SERVICE_ERROR_FILE_NOT_FOUND:
            return u"the service's program cannot be run";
        case SERVICE_ERROR_ACCESS_DENIED:
            return u"access denied";
        case SERVICE_ERROR_INVALID_PARAMETER:
            return u"invalid parameter";
        case SERVICE_ERROR_IO:
            return u"the service registry cannot be read or written";
        case SERVICE_ERROR_REQUEST_TIMEOUT:
            return u"the service did not respond to the start in time";
        case SERVICE_ERROR_ALREADY_RUNNING:
            return u"the service is already running";
        case SERVICE_ERROR_DISABLED:
            return u"the service is disabled";
        case SERVICE_ERROR_DOES_NOT_EXIST:
            return u"the service does not exist";
        case SERVICE_ERROR_CANNOT_ACCEPT_CTRL:
            return u"the service cannot accept the control now";
        case SERVICE_ERROR_NOT_ACTIVE:
            return u"the service is not running";
        case SERVICE_ERROR_CONTROLLER_CONNECT:
            return u"not started by the service manager";
        case SERVICE_ERROR_PROCESS_ABORTED:
            return u"the service process ended unexpectedly";
        case SERVICE_ERROR_MARKED_FOR_DELETE:
            return u"the service is marked for deletion";
        case SERVICE_ERROR_EXISTS:
            return u"the service already exists";
        default:
            return u"unknown error";
    }
}

// defaultFolder may be empty when neither GT_SERVICE_REGISTRY nor a state directory is known;
// every registry operation then fails in makeFolder, and lock reports SERVICE_ERROR_IO.
ServiceManager::ServiceManager() : m_folder(defaultFolder()) {}

ServiceManager::ServiceManager(String const& folder) : m_folder(folder) {}

ServiceManager::~ServiceManager() = default;

// GT_SERVICE_REGISTRY wins when set and non-empty; otherwise the folder is "<state
// directory>/gtsvc", or empty without a state directory.
String ServiceManager::defaultFolder() {
    std::string const value = core::Environment::value("GT_SERVICE_REGISTRY");
    if (!value.empty()) return String::fromUtf8(value.c_str());
    String state = core::getStateDirectory();
    return state.isEmpty() ? String() : state + u"/gtsvc";
}

// Needs the environment switch and a registry folder that exists (it is created if need be) and
// that access, which checks with the real user and group ids, finds writable and searchable.
bool ServiceManager::isAdmin() const {
    if (!adminSwitch()) return false;
    ServiceRegistry registry(m_folder);
    return registry.ensureFolder() && ::access(core::detail::nativePath(m_folder).c_str(), W_OK | X_OK) == 0;
}

int ServiceManager::connectTimeoutMs() {
    return detail::environmentMs("GT_SERVICE_CONNECT_TIMEOUT_MS", kDefaultConnectTimeoutMs);
}

int ServiceManager::create(ServiceConfig const& config) {
    if (!adminSwitch()) return SERVICE_ERROR_ACCESS_DENIED;
    String const key = ServiceRegistry::keyOf(config.name);
    // Rejects a name keyOf cannot store, a start type outside START_BOOT..START_DISABLED, an empty
    // command line, and control characters in the texts that go into the record.
    if (key.isEmpty() || config.startType < START_BOOT || config.startType > START_DISABLED ||
        config.commandLine.isEmpty() || hasControlCharacter(config.displayName) ||
        hasControlCharacter(config.commandLine)) {
        return SERVICE_ERROR_INVALID_PARAMETER;
    }
    ServiceRegistry registry(m_folder);
    if (!registry.lock()) return SERVICE_ERROR_IO;
    ServiceConfig existing;
    StateRecord state;
    bool exists = false;
    if (!registry.refresh(key, &existing, &state, &exists)) return SERVICE_ERROR_IO;
    // A record kept only because its marked service still runs reports MARKED_FOR_DELETE, so
    // callers can tell it apart from a live duplicate.
    if (exists) return existing.markedForDelete ? SERVICE_ERROR_MARKED_FOR_DELETE : SERVICE_ERROR_EXISTS;
    ServiceConfig record = config;
    record.markedForDelete = false;
    // An empty display name becomes the name. Next, a state file left by an earlier service with
    // this key is deleted before the record is written, so it is not read as this service's state.
    if (record.displayName.isEmpty()) record.displayName = record.name;
    ::unlink(core::detail::nativePath(registry.path(key, u".state")).c_str());
    return registry.writeRecord(key, record) ? SERVICE_OK : SERVICE_ERROR_IO;
}

int ServiceManager::remove(String const& name) {
    if (!adminSwitch()) return SERVICE_ERROR_ACCESS_DENIED;
    String const key = ServiceRegistry::keyOf(name);
    if (key.isEmpty()) return SERVICE_ERROR_DOES_NOT_EXIST;
    ServiceRegistry registry(m_folder);
    ServiceConfig config;
    StateRecord state;
    if (int error = lockAndRead(registry, key, &config, &state)) return error;
    if (config.markedForDelete) return SERVICE_ERROR_MARKED_FOR_DELETE;
    // A service that is not stopped keeps its files and is only marked; refresh deletes both once
    // it finds the process gone, and create and start refuse the name until then.
    if (state.status.state != SERVICE_STOPPED) {
        config.markedForDelete = true;
        return registry.writeRecord(key, config) ? SERVICE_OK : SERVICE_ERROR_IO;
    }
    // Unlink failures are not reported: the removal succeeds whenever the record could be read.
    registry.removeService(key);
    return SERVICE_OK;
}

int ServiceManager::start(String const& name) {
    if (!adminSwitch()) return SERVICE_ERROR_ACCESS_DENIED;
    String const key = ServiceRegistry::keyOf(name);
    if (key.isEmpty()) return SERVICE_ERROR_DOES_NOT_EXIST;
    // _start does neither the admin check nor the name check itself, since boot calls it with keys
    // of records it has listed.
    return _start(key);
}

int ServiceManager::_start(String const& key) {
    ServiceRegistry registry(m_folder);
    ServiceConfig config;
    StateRecord state;
    // The lock is held from these checks through writing the START_PENDING state, so a second
    // start cannot see the service stopped in between.
    if (int error = lockAndRead(registry, key, &config, &state)) return error;
    if (config.markedForDelete) return SERVICE_ERROR_MARKED_FOR_DELETE;
    if (config.startType == START_DISABLED) return SERVICE_ERROR_DISABLED;
    // refresh has already turned a state whose process vanished into a stopped one, so only a live
    // or pending service is refused here.
    if (state.status.state != SERVICE_STOPPED) return SERVICE_ERROR_ALREADY_RUNNING;

    std::vector<String> words;
    core::detail::splitArguments(config.commandLine, words);
    // A command line that splits into no words is treated like a program that cannot be run.
    if (words.empty()) return SERVICE_ERROR_FILE_NOT_FOUND;
    std::vector<std::string> args;
    for (auto const& w : words)
        args.push_back(bytesOf(w));

    String const logPath = registry.path(key, u".log");
    std::string const nativeLog = core::detail::nativePath(logPath);
    struct stat st;
    // lstat and S_ISREG keep a link or special file from being renamed. A regular log over 1 MiB
    // (e.g. 1048577 bytes) becomes ".log.1", replacing any earlier one, and a new log is created
    // below.
    if (::lstat(nativeLog.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kLogRotateBytes) {
        ::rename(nativeLog.c_str(), (nativeLog + ".1").c_str());
    }
    // openRegularFile refuses links and non-regular files. O_APPEND lets the service and later
    // starts add to the same log without overwriting.
    int logFd = detail::openRegularFile(logPath, O_WRONLY | O_CREAT | O_APPEND, false);
    if (logFd < 0) return SERVICE_ERROR_IO;
    // Read once and handed to the child, so both sides wait the same time.
    int connectMs = connectTimeoutMs();
    StateRecord launching;
    // The token tells this start apart from any later one: the wait loop stops judging once the
    // stored token differs.
    launching.token = ServiceRegistry::newToken();
    launching.status.state = SERVICE_START_PENDING;
    int error = 0;
    int pid = spawnDetached(args, childEnvironment(m_folder, config.name, launching.token, connectMs), logFd,
                            &error);
    ::close(logFd);
    // A missing or non-executable program lands here, as do fork and pipe failures. All of them
    // return FILE_NOT_FOUND, with the errno text logged.
    if (pid == 0) {
        report(u"service manager: cannot start " + config.name + u" (" + words[0] + u"): " +
               core::systemErrorText(error));
        return SERVICE_ERROR_FILE_NOT_FOUND;
    }
    launching.status.processId = pid;
    // The start time from /proc is paired with the pid, so later liveness checks and signals
    // ignore another process that got the same number.
    launching.startTime = ServiceRegistry::processStartTime(pid);
    // A service whose state cannot be stored could not be tracked, so it is killed instead of left
    // running.
    if (!registry.writeState(key, launching)) {
        ServiceRegistry::signalProcess(pid, launching.startTime, SIGKILL);
        return SERVICE_ERROR_IO;
    }
    // The service takes this same lock to set connected, so the lock must be released here or the
    // service would wait until this loop gave up.
    registry.unlock();

    // The process confirms the start from its dispatcher (under the same
    // lock); until then it counts as start pending.
    long long until = detail::nowMs() + connectMs;
    for (;;) {
        // Polls every 5 ms and takes the lock only for each check.
        core::Thread::sleep(5);
        if (!registry.lock()) return SERVICE_ERROR_IO;
        if (registry.readState(key, &state) <= 0 || state.token != launching.token) {
            // Deleted, or replaced by someone else's start: not ours to judge.
            return SERVICE_OK;
        }
        // Returns with the lock still held; the registry's destructor releases it.
        if (state.connected) return SERVICE_OK;
        bool alive = ServiceRegistry::isAlive(pid, launching.startTime);
        bool late = detail::nowMs() >= until;
        // Either ending writes a stopped state while the lock is still held, with the reason in
        // exitCode, so later queries show why the start failed.
        if (!alive || late) {
            if (alive) ServiceRegistry::signalProcess(pid, launching.startTime, SIGKILL);
            StateRecord stopped;
            stopped.status.exitCode = alive ? SERVICE_ERROR_REQUEST_TIMEOUT : SERVICE_ERROR_PROCESS_ABORTED;
            registry.writeState(key, stopped);
            report(u"service manager: " + config.name +
                   (alive ? u" did not reach its dispatcher in time"
                          : u" ended before reaching its dispatcher"));
            return alive ? SERVICE_ERROR_REQUEST_TIMEOUT : SERVICE_ERROR_PROCESS_ABORTED;
        }
        registry.unlock();
    }
}

int ServiceManager::control(String const& name, int control, ServiceStatus* status) {
    if (!adminSwitch()) return SERVICE_ERROR_ACCESS_DENIED;
    // Only CONTROL_STOP is supported; every other control is INVALID_PARAMETER.
    if (control != CONTROL_STOP) return SERVICE_ERROR_INVALID_PARAMETER;
    String const key = ServiceRegistry::keyOf(name);
    if (key.isEmpty()) return SERVICE_ERROR_DOES_NOT_EXIST;
    ServiceRegistry registry(m_folder);
    ServiceConfig config;
    StateRecord state;
    if (int error = lockAndRead(registry, key, &config, &state)) return error;
    // The status is handed out as read, even when the stop is refused below.
    if (status) *status = state.status;
    if (state.status.state == SERVICE_STOPPED) return SERVICE_ERROR_NOT_ACTIVE;
    // The service must have confirmed its start, be RUNNING and accept stops; a start-pending
    // service gets CANNOT_ACCEPT_CTRL.
    if (!state.connected || state.status.state != SERVICE_RUNNING ||
        !(state.status.controlsAccepted & ACCEPT_STOP)) {
        return SERVICE_ERROR_CANNOT_ACCEPT_CTRL;
    }
    // Stopping is a SIGTERM to the recorded process, and the state is not changed here, so
    // SERVICE_OK only means the signal was sent.
    if (int const error = ServiceRegistry::signalProcess(state.status.processId, state.startTime, SIGTERM)) {
        report(u"service manager: cannot signal " + config.name + u": " + core::systemErrorText(error));
        // ESRCH means the recorded process is gone or its start time differs, so the service
        // counts as not active; any other errno counts as denied.
        return error == ESRCH ? SERVICE_ERROR_NOT_ACTIVE : SERVICE_ERROR_ACCESS_DENIED;
    }
    return SERVICE_OK;
}

int ServiceManager::queryStatus(String const& name, ServiceStatus* status) {
    ServiceConfig config;
    StateRecord state;
    // Queries need no admin switch; a nonzero code from readService is passed straight through.
    if (int error = readService(m_folder, name, &config, &state)) return error;
    if (status) *status = state.status;
    return SERVICE_OK;
}

int ServiceManager::queryConfig(String const& name, ServiceConfig* config) {
    ServiceConfig found;
    StateRecord state;
    if (int error = readService(m_folder, name, &found, &state)) return error;
    if (config) *config = found;
    return SERVICE_OK;
}

int ServiceManager::list(std::vector<ServiceConfig>* configs) {
    configs->clear();
    ServiceRegistry registry(m_folder);
    // The lock covers both the listing and every read, so the result is one view. Meanwhile
    // refresh may rewrite the states of vanished processes or delete marked services.
    if (!registry.lock()) return SERVICE_ERROR_IO;
    std::vector<String> keys;
    if (!registry.keys(&keys)) return SERVICE_ERROR_IO;
    for (auto const& key : keys) {
        ServiceConfig config;
        StateRecord state;
        bool exists = false;
        // A malformed record is skipped (and logged), not fatal for the rest.
        if (registry.refresh(key, &config, &state, &exists) && exists) configs->push_back(config);
    }
    return SERVICE_OK;
}

int ServiceManager::boot() {
    // Returns -1 when administration is off or the registry cannot be listed; otherwise it returns
    // how many services failed to start, 0 when all of them started.
    if (!adminSwitch()) return -1;
    std::vector<ServiceConfig> configs;
    if (list(&configs) != SERVICE_OK) return -1;
    int failed = 0;
    for (auto const& config : configs) {
        // Services with a start type above START_AUTO are skipped, and so are marked services.
        if (config.startType > START_AUTO || config.markedForDelete) continue;
        // Each start waits for its own service's confirmation, so the services start one after
        // another, each taking up to the connect timeout.
        int r = _start(ServiceRegistry::keyOf(config.name));
        // A service that is already running or pending does not count as a failure, so a repeated
        // boot reports no failures for it.
        if (r != SERVICE_OK && r != SERVICE_ERROR_ALREADY_RUNNING) {
            report(u"service manager: " + config.name + u": " + serviceErrorText(r));
            ++failed;
        }
    }
    return failed;
}

// "<app data directory>/autostart", or empty when no app data directory is known.
String ServiceManager::autostartFolder() {
    String const config = core::getAppDataDirectory();
    return config.isEmpty() ? String() : config + u"/autostart";
}

bool ServiceManager::writeAutostartEntry(String const& program, String const& fileName,
                                         String const& registry) {
    String const folder = autostartFolder();
    if (folder.isEmpty()) {
        report(u"service manager: no home folder for the autostart entry");
        return false;
    }
    if (!detail::makeFolder(folder)) return false;
    using core::DesktopEntry;
    // The program is quoted as one argument and followed by "boot". With a registry folder given,
    // env sets GT_SERVICE_REGISTRY first, so defaultFolder in the booted program picks that
    // folder.
    String command = DesktopEntry::quoteArgument(program) + u" boot";
    if (!registry.isEmpty())
        command = u"env " + DesktopEntry::quoteArgument(u"GT_SERVICE_REGISTRY=" + registry) + u" " + command;
    // execValue turns the command into the Exec value and fails on control characters, which one
    // line of the entry cannot hold.
    if (!DesktopEntry::execValue(command, &command)) {
        report(u"service manager: a path with a control character cannot go into an autostart entry");
        return false;
    }
    String const text =
        u"[Desktop Entry]\nType=Application\nName=gtsvc boot\n"
        u"Comment=Starts the automatic services of this user\nExec=" +
        command + u"\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    // Written atomically, so the session never sees a half-written entry.
    return detail::writeFileAtomically(folder + u"/" + fileName, text.toBinary());
}

// Returns 1 when the entry was removed, 0 when there was nothing to remove (no folder or no file),
// and -1 on any other failure, which is reported.
int ServiceManager::removeAutostartEntry(String const& fileName) {
    String const folder = autostartFolder();
    if (folder.isEmpty()) return 0;
    String const path = folder + u"/" + fileName;
    // A link in its place goes itself; what it points to stays.
    if (::unlink(core::detail::nativePath(path).c_str()) == 0) return 1;
    if (errno == ENOENT) return 0;
    report(u"service manager: cannot remove " + path + u": " + core::systemErrorText(errno));
    return -1;
}

}  // namespace svc
}  // namespace gt
