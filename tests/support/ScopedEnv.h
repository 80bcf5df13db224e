// An environment variable set or cleared for the lifetime of an object, as
// our own code and the children it starts see it (gt::core::Environment).
// The process environment is never touched, so other threads (QtTest's
// watchdog, the busy runner, a pool's workers) may read it meanwhile. What
// only a library reads from the process environment (TZ, Qt's settings) is
// set once before the program's first thread (support/StartEnvironment.h),
// or given to a child run of the test (support/ChildRun.h).
#pragma once

#include <string>

#include "gt/core/io/Environment.h"

namespace gt {
namespace test {

// Sets (or, for a null value, clears) the variable; the destructor puts back
// what was there.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value) : m_name(name) {
        m_had = core::Environment::get(name, &m_old);
        core::Environment::set(name, value);
    }
    ~ScopedEnv() { core::Environment::set(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace test
}  // namespace gt
