// Changes to the process environment while a test program starts: setenv
// and unsetenv are unsafe while any other thread may read the environment,
// so they are made before main (a static object, a GoogleTest environment
// registered at load) or first thing in main, and a change once a second
// thread runs ends the program with a message instead of racing it. Later
// changes go through ScopedEnv (our own reads and our children) or a child
// run (support/ChildRun.h).
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

namespace gt {
namespace test {

// The threads of this process, from /proc (0 when it cannot be read).
inline int threadCount() {
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    int count = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

// Sets (or, for a null value, clears) the variable in the process
// environment; aborts when another thread already runs.
inline void setStartEnvironment(char const* name, char const* value) {
    int const threads = threadCount();
    if (threads != 1) {
        ::fprintf(stderr,
                  "setStartEnvironment(%s): %d threads run; the process environment may change only "
                  "before the first thread starts (use ScopedEnv or a child run instead)\n",
                  name, threads);
        ::abort();
    }
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace test
}  // namespace gt
