/*
 * Runs one service for a service manager that passes its name, token and registry folder through
 * the environment. run finds the table entry the manager named and confirms the start in the
 * registry. It then runs the entry's main function on a worker thread, while the calling thread
 * turns SIGTERM into stop controls for the handler that main registered. The current service and
 * its handler and handle live in globals under s_mutex, so registerControlHandler and setStatus
 * work only while run is active.
 */
#include "gt/svc/ServiceDispatcher.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "gt/core/io/Environment.h"
#include "gt/core/io/Thread.h"
#include "gt/svc/ServiceRegistry.h"

namespace gt {
namespace svc {

using core::String;
using detail::report;
using detail::ServiceRegistry;
using detail::StateRecord;

namespace {

// Written by the signal handler, read by the dispatcher loop.
std::atomic<int> s_stopRequests{0};
// Set for the whole of run, so a second concurrent or nested run fails at once.
std::atomic<bool> s_dispatching{false};
// Every failing call stores its error here; a success does not clear it.
std::atomic<int> s_lastError{0};

// The service the dispatcher runs, from the manager's environment and the table.
struct Current {
    String folder;
    String key;
    String token;
    String name;       // from the manager
    String entryName;  // from the table
    ServiceDispatcher::ControlHandler handler = nullptr;
    // 0 until a handler registers; setStatus accepts only the handle stored here.
    int handle = 0;
    long long startTime = 0;
};

// s_current and s_nextHandle: under s_mutex (the main function registers
// and reports from its own thread).
std::mutex s_mutex;
Current s_current;
int s_nextHandle = 0;

// Only counts the signal; the stop control itself is sent from run's loop, outside signal context.
extern "C" void onStopSignal(int) { s_stopRequests.fetch_add(1, std::memory_order_relaxed); }

bool fail(int error) {
    s_lastError.store(error);
    return false;
}

bool sameName(String const& a, String const& b) {
    String const key = ServiceRegistry::keyOf(a);
    // Names compare by registry key; an empty key matches nothing, not even another empty key.
    return !key.isEmpty() && key == ServiceRegistry::keyOf(b);
}

// Confirms the start to the manager: the state file must carry our token.
// The manager records the process before it lets go of the lock, so the
// token is there at the first look unless the start was not the manager's.
bool connect(Current& current) {
    ServiceRegistry registry(current.folder);
    // The same timeout bounds each lock wait and the whole confirmation.
    int timeoutMs = detail::environmentMs("GT_SERVICE_CONNECT_TIMEOUT_MS", 30000);
    long long until = detail::nowMs() + timeoutMs;
    for (;;) {
        if (!registry.lock(timeoutMs)) return false;
        StateRecord state;
        if (registry.readState(current.key, &state) <= 0 || state.token != current.token ||
            state.status.state == SERVICE_STOPPED) {
            report(u"service dispatcher: the service manager did not start this process");
            return false;
        }
        // A process id of 0 means the manager has not recorded the process yet; the loop then
        // unlocks, sleeps 5 ms and looks again until the deadline.
        if (state.status.processId > 0) {
            // A wrapper between the manager and us (a script that forks)
            // hands the service over to this process.
            state.status.processId = static_cast<int>(::getpid());
            state.startTime = ServiceRegistry::processStartTime(state.status.processId);
            state.status.state = SERVICE_START_PENDING;
            state.connected = true;
            if (!registry.writeState(current.key, state)) return false;
            current.startTime = state.startTime;
            return true;
        }
        registry.unlock();
        if (detail::nowMs() >= until) return false;
        core::Thread::sleep(5);
    }
}

}  // namespace

bool ServiceDispatcher::run(std::vector<Entry> const& table) {
    if (s_dispatching.exchange(true)) return fail(SERVICE_ERROR_ALREADY_RUNNING);
    struct Release {
        ~Release() { s_dispatching.store(false); }
    } release;

    std::string const name = core::Environment::value("GT_SERVICE_NAME");
    std::string const token = core::Environment::value("GT_SERVICE_TOKEN");
    std::string const folder = core::Environment::value("GT_SERVICE_REGISTRY");
    if (name.empty() || token.empty() || folder.empty()) {
        report(u"service dispatcher: not started by the service manager");
        return fail(SERVICE_ERROR_CONTROLLER_CONNECT);
    }
    Current current;
    current.folder = String::fromUtf8(folder.c_str());
    current.token = String::fromUtf8(token.c_str());
    current.name = String::fromUtf8(name.c_str());
    current.key = ServiceRegistry::keyOf(current.name);
    Entry const* entry = nullptr;
    // The loop has no break, so when several entries match, the last one is used.
    for (auto const& e : table) {
        if (e.main && sameName(e.name, current.name)) entry = &e;
    }
    // A table of one entry with a main function serves whatever name the manager gives.
    if (!entry && table.size() == 1 && table[0].main) entry = &table[0];
    if (!entry || current.key.isEmpty()) {
        report(u"service dispatcher: no service " + current.name + u" in this program");
        return fail(SERVICE_ERROR_DOES_NOT_EXIST);
    }
    current.entryName = entry->name;
    if (!connect(current)) return fail(SERVICE_ERROR_CONTROLLER_CONNECT);

    struct sigaction action, previous;
    ::memset(&action, 0, sizeof(action));
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    s_stopRequests.store(0);
    ::sigaction(SIGTERM, &action, &previous);
    {
        std::lock_guard<std::mutex> guard(s_mutex);
        // Published before the worker starts, so main's registerControlHandler finds the service.
        s_current = current;
    }

    std::atomic<bool> done{false};
    MainFunction main = entry->main;
    std::thread worker([main, &done] {
        main();
        done.store(true);
    });
    // Controls are handed to the service on this thread, as they arrive.
    while (!done.load()) {
        // exchange(0) folds every signal since the last poll into one CONTROL_STOP. The handler is
        // read under the mutex but called outside it, so it may call setStatus, which takes the
        // same mutex.
        if (s_stopRequests.exchange(0) > 0) {
            ControlHandler handler;
            {
                std::lock_guard<std::mutex> guard(s_mutex);
                handler = s_current.handler;
            }
            if (handler) handler(CONTROL_STOP);
        }
        core::Thread::sleep(10);
    }
    worker.join();

    ::sigaction(SIGTERM, &previous, nullptr);
    {
        std::lock_guard<std::mutex> guard(s_mutex);
        // Cleared after SIGTERM is restored, so later registrations and status reports fail.
        s_current = Current();
    }
    return true;
}

ServiceDispatcher::StatusHandle ServiceDispatcher::registerControlHandler(String const& name,
                                                                          ControlHandler handler) {
    std::lock_guard<std::mutex> guard(s_mutex);
    if (s_current.key.isEmpty()) {
        s_lastError.store(SERVICE_ERROR_CONTROLLER_CONNECT);
        return 0;
    }
    if (!sameName(name, s_current.name) && !sameName(name, s_current.entryName)) {
        s_lastError.store(SERVICE_ERROR_DOES_NOT_EXIST);
        return 0;
    }
    s_current.handler = handler;
    // The handle is never 0, since 0 is the failure return.
    if (++s_nextHandle <= 0) s_nextHandle = 1;
    s_current.handle = s_nextHandle;
    return s_current.handle;
}

bool ServiceDispatcher::setStatus(StatusHandle handle, ServiceStatus const& status) {
    Current current;
    {
        std::lock_guard<std::mutex> guard(s_mutex);
        if (handle == 0 || handle != s_current.handle) return fail(SERVICE_ERROR_INVALID_HANDLE);
        // A copy is taken so that the registry work below runs without holding the mutex.
        current = s_current;
    }
    if (status.state < SERVICE_STOPPED || status.state > SERVICE_RUNNING) {
        return fail(SERVICE_ERROR_INVALID_PARAMETER);
    }
    ServiceRegistry registry(current.folder);
    if (!registry.lock()) return fail(SERVICE_ERROR_IO);
    ServiceConfig config;
    int r = registry.readRecord(current.key, &config);
    // readRecord gives below 0 for a failed read and 0 when this key has no record.
    if (r < 0) return fail(SERVICE_ERROR_IO);
    if (r == 0) return fail(SERVICE_ERROR_DOES_NOT_EXIST);
    StateRecord state;
    state.status = status;
    // The state is written fresh each time; the token is carried over so the record still names
    // this start.
    state.token = current.token;
    if (status.state == SERVICE_STOPPED) {
        state.status.processId = 0;
        // A service marked for deletion is removed when it stops, instead of having its stopped
        // state written.
        if (config.markedForDelete) {
            registry.removeService(current.key);
            return true;
        }
    } else {
        state.status.processId = static_cast<int>(::getpid());
        state.startTime = current.startTime;
        state.connected = true;
    }
    return registry.writeState(current.key, state) ? true : fail(SERVICE_ERROR_IO);
}

int ServiceDispatcher::lastError() { return s_lastError.load(); }

}  // namespace svc
}  // namespace gt
