// The environment variables as this program and the children it starts see
// them. The process environment itself is left as the program started with
// it: setenv and unsetenv are unsafe while any other thread may read it
// (getenv holds no lock), and our own threads, Qt's and the C library's do.
// Changes made here live in a table of our own, under a lock: our own reads
// go through get(), and every child we start gets the process environment
// with these changes given to its spawn. Libraries that read the process
// environment themselves (the C library's time zone, Qt's platform
// settings) never see them; a program sets those before its first thread.
#pragma once

#include <string>
#include <vector>

namespace gt {
namespace core {

class Environment {
public:
    // The variable's value (into value, when not null): the one set here,
    // else the process's own. False (and value untouched) when it is unset.
    static bool get(char const* name, std::string* value);
    // The value, empty when unset.
    static std::string value(char const* name);
    // Sets the variable (a null value clears it) for our own reads and for
    // every child started from now on.
    static void set(char const* name, char const* value);
    // "NAME=value" entries for a child's spawn: the process environment with
    // the changes made here.
    static std::vector<std::string> forChild();
};

}  // namespace core
}  // namespace gt
