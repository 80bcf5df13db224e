#include "app/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gt/core/io/NativePath.h"
#include "gt/core/io/Path.h"
#include "gt/core/io/Thread.h"
#include "gt/core/util/Timer.h"

using gt::core::String;

namespace tunnel {

InstanceLock::Outcome InstanceLock::take(ProcessSingleton* lock, String* reason) {
    if (reason) reason->clear();
    if (lock == nullptr) return FAILED;
    if (lock->tryLock()) return TAKEN;
    if (lock->lastError() != EWOULDBLOCK) {
        // Tried again even when nothing was removed: another instance may
        // have repaired the entry meanwhile and hold the lock now, and the
        // first failure says nothing about that.
        removeStray(lock->path());
        if (lock->tryLock()) return TAKEN;
    }
    if (lock->lastError() == EWOULDBLOCK) return RUNNING;
    if (reason) *reason = lock->lastErrorText();
    return FAILED;
}

InstanceLock::Outcome InstanceLock::awaitAnswer(ProcessSingleton* lock,
                                                std::function<bool()> const& requestPending, String* reason,
                                                int waitMs) {
    if (reason) reason->clear();
    gt::core::Timer deadline(waitMs);
    for (;;) {
        if (!requestPending()) return RUNNING;
        Outcome const outcome = take(lock, reason);
        if (outcome != RUNNING || deadline.isExpired()) return outcome;
        gt::core::Thread::sleep(ANSWER_POLL_MS);
    }
}

namespace {

// A regular file at name in dir with other links: removed unless someone
// holds it. It is opened for reading only and never written.
bool removeLinkedFile(int dir, char const* name, struct stat const& named) {
    int const fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened;
    bool removed = false;
    // The name still leads to the file looked at, and no lock is held on it.
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlinkat(dir, name, 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

bool InstanceLock::removeStray(String const& path) {
    String folder = gt::core::dirName(path);
    if (folder.isEmpty()) folder = u".";
    std::string const name = gt::core::detail::nativePath(gt::core::baseName(path));
    std::string const nativeFolder = gt::core::detail::nativePath(folder);
    if (name.empty() || nativeFolder.empty()) return false;
    int const dir = ::open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    gt::core::Timer deadline(FOLDER_LOCK_MS);
    int rc;
    for (;;) {
        rc = ::flock(dir, LOCK_EX | LOCK_NB);
        if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR) || deadline.isExpired()) break;
        gt::core::Thread::sleep(10);
    }
    bool removed = false;
    struct stat st;
    // Looked at and removed by name inside the opened folder: a folder
    // swapped in meanwhile cannot redirect the removal.
    if (rc == 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            removed = ::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
        else if (st.st_nlink > 1)
            removed = removeLinkedFile(dir, name.c_str(), st);
    }
    ::close(dir);
    return removed;
}

}  // namespace tunnel
