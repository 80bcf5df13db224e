// Takes the desktop client's single-instance lock (app.lock) and tells a
// running instance apart from every other reason the lock cannot be had.
//
// The data folder is shared, so a link, a FIFO or a folder may stand where
// the lock file belongs; the lock never follows or uses one. Such an entry is
// no instance's lock: it is removed (a folder only when empty) and the lock
// taken on a fresh file, as the mailboxes put a fresh file in place of a
// link. A regular file with a name elsewhere too (a hard link) is another
// file: its name here is removed unless someone holds it, and the file
// itself is left as it is. A regular file of its own is never removed: it
// may be another instance's.
//
// Two instances starting at once may both find such an entry; whichever
// repairs it first takes the lock, and the other then finds a holder and
// tells it apart as another instance, never by its first, stale failure.
#pragma once

#include <functional>

#include "gt/core/lang/String.h"
#include "tunnel/api/ProcessSingleton.h"

namespace tunnel {

class InstanceLock {
public:
    enum Outcome {
        TAKEN,    // lock holds it now
        RUNNING,  // another process holds it: another instance
        FAILED,   // anything else; the reason says what and why
    };

    // Tries lock; when it fails for another reason than a holder, removes a
    // stray entry at its path (removeStray) and tries once more, whoever
    // removed it. reason (when given) gets the path and the system's error
    // text of the last try after a failure, and is emptied otherwise.
    static Outcome take(ProcessSingleton* lock, gt::core::String* reason);

    // Removes the entry at path when it is not a regular file (a folder only
    // when empty), or a regular file with other links that nobody holds,
    // without following a link; true when one was removed. Repairs of one
    // folder take turns under a lock on the folder, so two starting
    // instances never both remove and recreate the lock file; that lock is
    // awaited up to FOLDER_LOCK_MS (a stranger holding it must not keep the
    // client from starting), then nothing is removed.
    static bool removeStray(gt::core::String const& path);

    // After RUNNING, with the holder asked to come to the front: waits up
    // to waitMs, looking every ANSWER_POLL_MS, for the holder to answer
    // (requestPending turns false: RUNNING) or to end, when this lock is
    // taken instead (TAKEN; FAILED as take says). A client that is ending
    // answers no request, and would otherwise leave the start with nothing
    // on screen. A holder that neither answers nor ends within the wait
    // (busy in a dialog) answers later: RUNNING.
    static Outcome awaitAnswer(ProcessSingleton* lock, std::function<bool()> const& requestPending,
                               gt::core::String* reason, int waitMs = ANSWER_WAIT_MS);

    static constexpr int FOLDER_LOCK_MS = 2000;
    // Longer than an ending client may take (its logout and the service
    // program's stop are cut short after a few seconds).
    static constexpr int ANSWER_WAIT_MS = 15000;
    static constexpr int ANSWER_POLL_MS = 50;
};

}  // namespace tunnel
