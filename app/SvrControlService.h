// The desktop client's control of the service program QvrSvr. There is no
// channel between the two: the controller runs QvrSvr with one switch and
// waits for it, reads the service's state from our service manager, and,
// while no own service is installed, keeps "QvrSvr --console" running as a
// child. It never reads QvrSvr's exit code; each action is judged by the
// state it leaves behind.
//
// Two modes, read back from the service manager every time:
//   service mode  the service "QvrSvr" is installed with this installation's
//                 program (a service of another folder counts as none);
//   console mode  otherwise: the console child runs while the client does.
//
// Every operation blocks its caller, each wait bounded: a QvrSvr command up
// to its run time-out, a state change up to POLL_MS. The client runs the
// commands (start, stop, setServiceMode, sendExit, sendRefresh ...) on the
// busy runner's worker, one at a time, and release as it ends on a thread of
// its own, while the GUI thread may ask
// isRunning, isConsoleRunning, consolePid and the service-manager queries
// meanwhile: those touch only the console child, under m_consoleLock, and
// the service manager, which keeps no state between queries. lastError is
// read only after the command that set it has returned. Children are always
// reaped; none inherits a descriptor of ours beyond the standard streams,
// which go to the null device.
#pragma once

#include <atomic>
#include <vector>

#include "gt/core/io/Process.h"
#include "gt/core/lang/CriticalSection.h"
#include "gt/core/lang/String.h"
#include "gt/util/WinServiceManager.h"

namespace tunnel {

class SvrControlService {
public:
    // How long a change of the service's or the child's state is awaited
    // after the command, and how often it is looked at.
    static constexpr int POLL_MS = 1000;
    static constexpr int POLL_STEP_MS = 100;
    // The longest a QvrSvr command may run before it is killed. "--exit"
    // waits up to 5 s for the running instance, "--install-start" up to the
    // service manager's connect time-out and a 15 s start.
    static constexpr int RUN_TIMEOUT_MS = 60000;

    // Verbs of runSvrProgram. Both start the program directly: services are
    // per user here, no elevation is needed.
    static char16_t const* const VERB_OPEN;   // "open"
    static char16_t const* const VERB_RUNAS;  // "runas"

    // The messages of lastError().
    static char16_t const* const MISSING_PROGRAM_MESSAGE;
    static char16_t const* const SERVICE_START_MESSAGE;
    static char16_t const* const CONSOLE_START_MESSAGE;
    static char16_t const* const SERVICE_MODE_ON_MESSAGE;
    static char16_t const* const SERVICE_MODE_OFF_MESSAGE;
    static char16_t const* const SERVICE_STOP_MESSAGE;

    // svrExeFile: the full path of this installation's QvrSvr.
    explicit SvrControlService(gt::core::String const& svrExeFile);
    SvrControlService(SvrControlService const&) = delete;
    SvrControlService& operator=(SvrControlService const&) = delete;
    // Outside service mode the running instance is asked to exit first; the
    // console child is ended in either mode. A running service keeps running.
    virtual ~SvrControlService();
    // What the destructor does, for a caller that wants the waits off its
    // own thread; the destructor then has nothing left to do.
    void release();

    // Runs QvrSvr with the one switch and waits until it ends (killed after
    // the run time-out). False when the verb is unknown, the start fails or
    // the run time-out passed.
    bool runSvrProgram(gt::core::String const& verb, gt::core::String const& parameter);
    // Kills every QvrSvr command still running, whichever thread waits for
    // it (that wait then ends); for a client that ends without waiting.
    void killCommands();
    // For a client that ends without waiting for its threads: kills every
    // command running now and the console child, and from now on starts
    // neither (false at once). A busy call left running would otherwise go
    // on to its next step (a console start after an "--exit" it waited
    // for) and leave a service program behind the client.
    void end();
    bool sendExit();
    // Makes the running instance reload at once; for after a create or
    // change of a mapping, a device name or an access policy.
    bool sendRefresh();

    // The installed service's program is this installation's QvrSvr, its
    // command line quoted or not.
    bool isOwnService() const;
    bool isServiceMode() const;
    bool isServiceEnabled() const { return isServiceMode(); }
    bool isServiceRunning() const;
    // In service mode whether the service runs, else whether the console
    // child is alive.
    bool isRunning() const;
    bool isConsoleRunning() const;
    // Kills the console child (exit code 9) and reaps it.
    void killConsole();

    bool installStart();
    bool stopService();
    bool stopUninstall();
    // Ends the service program in either mode; sets the last error on
    // failure (a service that is still running afterwards).
    bool stop();
    // True once the console child has lived through POLL_MS.
    bool startConsole();
    // Makes sure the service program runs in the current mode.
    bool start();
    bool setServiceMode(bool on);

    gt::core::String const& lastError() const { return m_lastError; }
    gt::core::String const& svrExeFile() const { return m_svrExeFile; }
    // The console child's process id, -1 when none was started.
    int consolePid() const;

    // Shortens the run time-out (tests, and the client as it ends); may be
    // called while a command runs on another thread, which keeps the time-out
    // it started with.
    void setRunTimeout(int ms) { m_runTimeoutMs.store(ms); }

private:
    gt::core::String _serviceVerb() const;
    // Polls condition every POLL_STEP_MS for up to POLL_MS; its last answer.
    template <class Condition>
    static bool _awaitState(Condition const& condition);

    gt::core::String m_lastError;
    gt::util::WinServiceManager m_manager;
    // Guards m_console, held for each single step on it, never across a
    // command's or a settle's wait.
    mutable gt::core::CriticalSection m_consoleLock;
    gt::core::Process m_console;
    // The process ids of the commands running now, each removed as soon as
    // its wait ends; under m_commandsLock.
    gt::core::CriticalSection m_commandsLock;
    std::vector<int> m_commandPids;
    gt::core::String m_svrExeFile;
    std::atomic<int> m_runTimeoutMs;
    bool m_released;
    // Set by end(), under m_commandsLock; read under m_commandsLock before a
    // command starts and under m_consoleLock before the console starts.
    std::atomic<bool> m_ended;
};

}  // namespace tunnel
