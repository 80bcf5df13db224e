/*
 * Tests the lock file that lets only one process hold a given path at a time. They cover the token
 * the holder writes into the file, refusal of a second holder and of a repeated tryLock, takeover
 * of a file left by an earlier run or a dead process, and refusal of links, FIFOs and folders with
 * errno and text. The Child helper forks a process that tries the lock and keeps its
 * ProcessSingleton alive until told to leave. Its calls must run in order: start, then outcome to
 * read the result, then end to let the child exit and reap it.
 */
#include "tunnel/api/ProcessSingleton.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "gt/core/lang/SystemError.h"
#include "support/TempDir.h"
#include "support/Text.h"

using gt::core::String;
using gt::test::TempDir;
using gt::test::utf8;
using tunnel::ProcessSingleton;

namespace {

// The file must hold exactly the holder's token, which is 32 characters long here, and two objects
// on the same path get different tokens.
TEST(ProcessSingleton, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    String const path = dir.str("app.lock");
    ProcessSingleton first(path);
    ProcessSingleton second(path);
    ASSERT_TRUE(first.tryLock());
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(dir.readFile("app.lock"), utf8(first.token()));
    EXPECT_EQ(first.token().length(), 32);
    EXPECT_NE(first.token(), second.token());

    // A non-holder deletes nothing, by unlock or by going away.
    EXPECT_FALSE(second.unlock());
    { ProcessSingleton passerBy(path); }
    // Building and destroying an object that never locked must leave the holder's file in place,
    // and the holder keeps the lock.
    EXPECT_TRUE(dir.exists("app.lock"));
    EXPECT_FALSE(second.tryLock());

    // Only the holder's unlock removes the file, which is what lets the second object lock
    // afterwards.
    EXPECT_TRUE(first.unlock());
    EXPECT_FALSE(dir.exists("app.lock"));
    ASSERT_TRUE(second.tryLock());
    EXPECT_EQ(dir.readFile("app.lock"), utf8(second.token()));
}

TEST(ProcessSingleton, StaleFileOfAnEarlierRunIsTakenOver) {
    TempDir dir;
    // The leftover text is longer than a token, so the exact match at the end fails if any old
    // bytes survive after the new token.
    dir.writeFile("app.lock", "a much longer token left behind by a crashed instance");
    ProcessSingleton lock(dir.str("app.lock"));
    ASSERT_TRUE(lock.tryLock());
    EXPECT_EQ(dir.readFile("app.lock"), utf8(lock.token()));
    EXPECT_TRUE(lock._checkToken());
}

TEST(ProcessSingleton, SecondTryLockOnTheHolderIsFalseAndKeepsTheLock) {
    TempDir dir;
    ProcessSingleton lock(dir.str("app.lock"));
    ASSERT_TRUE(lock.tryLock());
    // A repeated tryLock by the holder reports false but must not release the lock: the file still
    // matches the token and another object is still refused.
    EXPECT_FALSE(lock.tryLock());
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(lock._checkToken());
    ProcessSingleton other(dir.str("app.lock"));
    EXPECT_FALSE(other.tryLock());
}

TEST(ProcessSingleton, FolderIsCreatedOnlyWhenAsked) {
    TempDir dir;
    // Without the second constructor argument a missing parent folder fails tryLock; with true,
    // both missing levels are created.
    ProcessSingleton plain(dir.str("missing/svr.lock"));
    EXPECT_FALSE(plain.tryLock());
    ProcessSingleton creating(dir.str("missing/deeper/svr.lock"), true);
    EXPECT_TRUE(creating.tryLock());
    EXPECT_TRUE(dir.exists("missing/deeper/svr.lock"));
}

// The lock file sits in a shared folder: a link or a FIFO put in its place
// never leads the lock to cut or write another file, and the failure says
// what it met, unlike a lock that another instance holds.
TEST(ProcessSingleton, ALinkOrOtherNonFileIsRefusedWithItsReason) {
    // error is the expected lastError() value, and text is the prefix lastErrorText() must start
    // with.
    struct Case {
        char const* name;
        int error;
        char const* text;
    } const cases[] = {
        {"link to a file of the user", ELOOP, "Cannot open the lock file "},
        {"dangling link", ELOOP, "Cannot open the lock file "},
        {"hard link to a file of the user", EMLINK, "Cannot open the lock file "},
        {"fifo", EBADFD, "Cannot open the lock file "},
        {"folder", EISDIR, "Cannot open the lock file "},
        {"folder that cannot be made", ENOTDIR, "Cannot create the folder "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.writeFile("victim", "precious data");
        std::string lock = dir.path("svr.lock");
        std::string name = c.name;
        // made stays 0 for the last case, where no call runs; that case puts the lock path under
        // the regular file "victim", so creating folders fails with ENOTDIR.
        int made = 0;
        if (name == "link to a file of the user") made = ::symlink(dir.path("victim").c_str(), lock.c_str());
        if (name == "dangling link") made = ::symlink(dir.path("absent").c_str(), lock.c_str());
        if (name == "hard link to a file of the user")
            made = ::link(dir.path("victim").c_str(), lock.c_str());
        if (name == "fifo") made = ::mkfifo(lock.c_str(), 0600);
        if (name == "folder") made = ::mkdir(lock.c_str(), 0700);
        if (name == "folder that cannot be made") lock = dir.path("victim/data/svr.lock");
        ASSERT_EQ(0, made);
        ProcessSingleton singleton(gt::test::str(lock), true);
        EXPECT_FALSE(singleton.tryLock());
        EXPECT_EQ(c.error, singleton.lastError());
        std::string const text = utf8(singleton.lastErrorText());
        EXPECT_EQ(0u, text.find(c.text)) << text;
        // EBADFD and EMLINK are reported with the lock's own wording; every other errno uses the
        // system's text for that code.
        std::string const reason = c.error == EBADFD   ? "not a regular file"
                                   : c.error == EMLINK ? "a file with other names (hard links)"
                                                       : utf8(gt::core::systemErrorText(c.error));
        EXPECT_NE(std::string::npos, text.find(": " + reason)) << text;
        // Each case must leave the victim's content unchanged and must not create the target of
        // the dangling link.
        EXPECT_EQ("precious data", dir.readFile("victim"));
        EXPECT_FALSE(dir.exists("absent"));
        EXPECT_FALSE(singleton.unlock());
    }
    // In contrast to the cases above, a lock held by another object fails with EWOULDBLOCK and no
    // text, while the holder reports 0.
    TempDir dir;
    ProcessSingleton holder(dir.str("svr.lock"));
    ProcessSingleton second(dir.str("svr.lock"));
    ASSERT_TRUE(holder.tryLock());
    EXPECT_EQ(0, holder.lastError());
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(EWOULDBLOCK, second.lastError());
    EXPECT_TRUE(second.lastErrorText().isEmpty());
}

// A child process that tries the lock, reports the outcome on a pipe and
// then holds on until its parent says goodbye (or kills it).
struct Child {
    // -1 marks a child that was never started; end() returns at once when pid is not positive.
    pid_t pid = -1;
    int report = -1;
    int hold = -1;

    static Child start(String const& path) {
        int up[2];
        int down[2];
        // The up pipe carries the child's one-byte result to the parent; the down pipe blocks the
        // child until the parent writes its goodbye byte.
        if (pipe(up) != 0 || pipe(down) != 0) return Child();
        pid_t pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            ProcessSingleton lock(path);
            // lock stays alive until _exit, so the child keeps holding while the parent counts
            // holders.
            char result = lock.tryLock() ? '1' : '0';
            if (write(up[1], &result, 1) != 1) _exit(3);
            // Siblings hold copies of this pipe's write end, so the parent
            // says goodbye with a byte rather than by closing it.
            char ignored;
            if (read(down[0], &ignored, 1) < 0) _exit(4);
            // Ends without unlocking, like a crash.
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        Child child;
        child.pid = pid;
        child.report = up[0];
        child.hold = down[1];
        return child;
    }
    // '1' when the child got the lock, '0' when not, 'x' when it did not say.
    char outcome() {
        char c = 'x';
        if (read(report, &c, 1) != 1) c = 'x';
        return c;
    }
    void end() {
        if (pid <= 0) return;
        char bye = 'q';
        // If the goodbye byte cannot be written, the child would never leave on its own, so it is
        // killed.
        if (write(hold, &bye, 1) != 1) kill(pid, SIGKILL);
        close(hold);
        close(report);
        int status = 0;
        // The child leaves as soon as its pipe closes; a stuck one is killed.
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            usleep(10000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
};

// Children exit without unlocking, so from the second round on the eight children also race over a
// file left by the previous round's holder.
TEST(ProcessSingleton, ExactlyOneOfManyProcessesHoldsTheLock) {
    TempDir dir;
    String const path = dir.str("svr.lock");
    for (int round = 0; round < 3; ++round) {
        std::vector<Child> children;
        for (int i = 0; i < 8; ++i)
            children.push_back(Child::start(path));
        int holders = 0;
        for (Child& child : children) {
            char c = child.outcome();
            ASSERT_NE(c, 'x');
            holders += c == '1';
        }
        EXPECT_EQ(holders, 1) << "round " << round;
        // While a child holds the lock, this process is refused as well.
        ProcessSingleton here(path);
        EXPECT_FALSE(here.tryLock());
        for (Child& child : children)
            child.end();
    }
}

TEST(ProcessSingleton, LockOfAProcessThatDiedIsTakenOver) {
    TempDir dir;
    String const path = dir.str("app.lock");
    Child child = Child::start(path);
    ASSERT_EQ(child.outcome(), '1');
    ProcessSingleton here(path);
    EXPECT_FALSE(here.tryLock());
    EXPECT_TRUE(dir.exists("app.lock"));
    child.end();
    // The dead child never unlocked and its file is still there, yet tryLock succeeds and rewrites
    // the file with this object's token.
    ASSERT_TRUE(here.tryLock());
    EXPECT_EQ(dir.readFile("app.lock"), utf8(here.token()));
}

}  // namespace
