#include "gt/core/io/Environment.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>

extern char** environ;

namespace gt {
namespace core {

namespace {

struct Change {
    bool set = false;
    std::string value;
};

// What set() changed, by name; guarded by changesLock(). Both are never
// destroyed: a thread may still read the environment while the program ends.
std::map<std::string, Change>& changes() {
    static auto* const s_changes = new std::map<std::string, Change>;
    return *s_changes;
}

std::mutex& changesLock() {
    static auto* const s_lock = new std::mutex;
    return *s_lock;
}

}  // namespace

bool Environment::get(char const* name, std::string* value) {
    {
        std::lock_guard<std::mutex> guard(changesLock());
        auto const it = changes().find(name);
        if (it != changes().end()) {
            if (!it->second.set) return false;
            if (value) *value = it->second.value;
            return true;
        }
    }
    // Nobody changes the process environment once threads run, so reading it
    // needs no lock.
    char const* own = ::getenv(name);
    if (own == nullptr) return false;
    if (value) *value = own;
    return true;
}

std::string Environment::value(char const* name) {
    std::string value;
    get(name, &value);
    return value;
}

void Environment::set(char const* name, char const* value) {
    Change change;
    change.set = value != nullptr;
    if (value) change.value = value;
    std::lock_guard<std::mutex> guard(changesLock());
    changes()[name] = change;
}

std::vector<std::string> Environment::forChild() {
    std::vector<std::string> entries;
    std::lock_guard<std::mutex> guard(changesLock());
    for (char** e = environ; e && *e; ++e) {
        char const* equals = ::strchr(*e, '=');
        size_t const length = equals ? static_cast<size_t>(equals - *e) : ::strlen(*e);
        if (changes().count(std::string(*e, length)) == 0) entries.push_back(*e);
    }
    for (auto const& change : changes()) {
        if (change.second.set) entries.push_back(change.first + "=" + change.second.value);
    }
    return entries;
}

}  // namespace core
}  // namespace gt
