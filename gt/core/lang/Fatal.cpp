#include "gt/core/lang/Fatal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gt/core/lang/Binary.h"
#include "gt/core/lang/Integer.h"

namespace gt {
namespace core {

namespace {

// Only until the start-up hands down the writer of the full report
// (gt/core/io/AssertLog.h): that writer needs the time and the program
// folder from the floors above this one.
void reportBeforeStartup(String const& message, String const& file, int line) {
    Binary const text =
        (u"Program assert lunched: " + file + u":" + Integer(line).toString() + u": " + message + u"\n")
            .toOem();
    ssize_t const ignored = ::write(STDERR_FILENO, text.data(), static_cast<size_t>(text.length()));
    (void)ignored;
}

ErrorHandler s_handler = reportBeforeStartup;

// The thread that is reporting a fatal error, or the default id while none is.
std::atomic<std::thread::id> s_failing{std::thread::id()};

}  // namespace

void raiseError(String const& message, String const& file, int line) {
    std::thread::id none;
    std::thread::id self = std::this_thread::get_id();
    if (s_failing.compare_exchange_strong(none, self)) {
        ErrorHandler handler = s_handler;
        if (handler) handler(message, file, line);
    } else if (none != self) {
        // Another thread is already reporting; it ends the process.
        for (;;)
            ::pause();
    }
    // Here also when the handler itself failed: its report is not repeated.
    std::fflush(nullptr);
    ::_exit(255);
}

void raiseAssert(char const* expression, char const* file, int line) {
    raiseError(Binary(expression ? expression : "").ansiToString(), detail::fileTag(file), line);
}

bool setErrorHandler(ErrorHandler handler, ErrorHandler* previous) {
    if (!handler) return false;
    if (previous) *previous = s_handler;
    s_handler = handler;
    return true;
}

namespace detail {

String fileTag(char const* path) {
    if (!path) return String();
    char const* end = path + std::strlen(path);
    // The extension goes, when the file name has one.
    char const* stop = end;
    for (char const* p = end; p > path; --p) {
        char c = p[-1];
        if (c == '/' || c == '\\') break;
        if (c == '.') {
            stop = p - 1;
            break;
        }
    }
    // Start behind the second separator from the end (or at the beginning).
    char const* start = path;
    int separators = 0;
    for (char const* p = stop; p > path; --p) {
        if (p[-1] == '/' || p[-1] == '\\') {
            if (++separators == 2) {
                start = p;
                break;
            }
        }
    }
    String tag = Binary(start, stop).ansiToString();
    tag.replace(u'\\', u'/');
    return tag;
}

}  // namespace detail

}  // namespace core
}  // namespace gt
