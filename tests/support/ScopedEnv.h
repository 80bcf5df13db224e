// An environment variable set or cleared for the lifetime of an object, as
// our own code and the children it starts see it (gt::core::Environment).
// The process environment is never touched, so other threads (QtTest's
// watchdog, the busy runner, a pool's workers) may read it meanwhile. What
// only a library reads from the process environment (TZ, Qt's settings) is
// set once before the program's first thread (support/StartEnvironment.h),
// or given to a child run of the test (support/ChildRun.h).
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "gt/core/io/Environment.h"

namespace gt {
namespace test {

// Sets (or, for a null value, clears) the variable; the destructor puts back
// what was there. A variable that only a library reads ends the program with
// a message: the change would go unseen.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value) : m_name(name) {
        if (libraryOnly(name)) {
            ::fprintf(stderr,
                      "ScopedEnv(%s): only a library reads it from the process environment; set it while the "
                      "program loads (StartEnvironment.h) or give it to a child run (ChildRun.h)\n",
                      name);
            ::abort();
        }
        _set(value);
    }
    // Any variable, for the children started within the scope alone
    // (ChildRun.h).
    enum ForChildren { FOR_CHILDREN };
    ScopedEnv(char const* name, char const* value, ForChildren) : m_name(name) { _set(value); }
    ~ScopedEnv() { core::Environment::set(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

    // The C library's locale and time zone, Qt's and QtTest's settings, the
    // display and the runtime folder.
    static bool libraryOnly(char const* name) {
        static char const* const names[] = {
            "TZ", "LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
        static char const* const prefixes[] = {"LC_", "QT_", "QTEST_"};
        for (char const* n : names) {
            if (::strcmp(name, n) == 0) return true;
        }
        for (char const* p : prefixes) {
            if (::strncmp(name, p, ::strlen(p)) == 0) return true;
        }
        return false;
    }

private:
    void _set(char const* value) {
        m_had = core::Environment::get(m_name.c_str(), &m_old);
        core::Environment::set(m_name.c_str(), value);
    }

    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace test
}  // namespace gt
