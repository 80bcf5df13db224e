// Runs the current GoogleTest test again, alone, in a child copy of this
// program that has the given variables in its environment from its start:
// for what a library reads from the process environment itself (the C
// library's TZ), which a running test program never changes.
//
//     if (!gt::test::inChildRun()) {
//         EXPECT_TRUE(gt::test::runInChild({{"TZ", "EST5EDT"}}));
//         return;
//     }
//     ... the test itself, in the child
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gt/core/io/Environment.h"
#include "gt/core/io/Process.h"
#include "gt/core/io/SystemFolders.h"
#include "support/ScopedEnv.h"

namespace gt {
namespace test {

// Whether this program is such a child run.
inline bool inChildRun() { return core::Environment::value("GT_TEST_CHILD_RUN") == "1"; }

// Variables (name, value; a null value clears it) handed to the child at its
// spawn. True when the child's run of the test passed within timeoutMs; its
// output goes to ours.
inline bool runInChild(std::vector<std::pair<char const*, char const*>> const& variables,
                       int timeoutMs = 60000) {
    ::testing::TestInfo const* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return false;
    std::string const filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::unique_ptr<ScopedEnv>> given;
    given.emplace_back(new ScopedEnv("GT_TEST_CHILD_RUN", "1"));
    for (auto const& variable : variables)
        given.emplace_back(new ScopedEnv(variable.first, variable.second, ScopedEnv::FOR_CHILDREN));
    core::Process child;
    if (!child.start(
            std::vector<core::String>{core::getProgramFile(), core::String::fromUtf8(filter.c_str())})) {
        ADD_FAILURE() << "the child run did not start";
        return false;
    }
    given.clear();  // the child has them; we never had them
    if (!child.wait(timeoutMs)) {
        child.kill();
        child.wait(timeoutMs);
        ADD_FAILURE() << "the child run did not end within " << timeoutMs << " ms";
        return false;
    }
    return child.exitCode() == 0;
}

}  // namespace test
}  // namespace gt
