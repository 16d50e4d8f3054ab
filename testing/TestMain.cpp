// GoogleTest entry point for every test executable: each test process gets a fresh sandbox
// (a temporary ORVI_HOME) that is removed again when the process ends, and HTTP sessions that
// refuse every address outside loopback, so no test sends traffic off the machine.
//
// One test per process. The tests rely on what a fresh process gives them (the SDK's registry
// and managers, the main run loop, the shared clock, settings and log sinks are per-process
// singletons that tests configure), and ctest runs each test in its own process. Resetting all of
// that between tests would take a reset hook in every singleton of every layer, kept complete
// forever, and would still miss a detached thread or a socket a test left behind; so a run that
// selects more than one test (a test executable started directly, as IDE runners do) stops before
// the first test and says how to run them. Listing tests (--gtest_list_tests) is not affected.
#include "platform/net/HostResolver.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Runs after GoogleTest has applied the filter, before the first test.
class OneTestPerProcess : public ::testing::Environment {
public:
    OneTestPerProcess(std::string program, std::function<void()> cleanUp)
        : program_(std::move(program)), cleanUp_(std::move(cleanUp)) {}
    void SetUp() override {
        const auto& unit = *::testing::UnitTest::GetInstance();
        if (unit.test_to_run_count() <= 1) return;
        std::cerr << program_ << ": " << unit.test_to_run_count()
                  << " tests selected, but each needs a process of its own (they share per-process state).\n"
                     "Run them with ctest (ctest --test-dir build/default -R <pattern>), or one at a time:\n"
                     "  "
                  << program_ << " --gtest_filter=Suite.Name   (--gtest_list_tests lists the names)\n";
        cleanUp_();
        std::exit(2);
    }

private:
    std::string program_;
    std::function<void()> cleanUp_;
};

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // A death test's child is this program run again by its test: it keeps the test's home, which
    // the test removes (the child ends by the death it tests, without cleaning up).
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0) deathTestChild = true;
    std::string tmpl = (fs::temp_directory_path() / "orvi-test-XXXXXX").string();
    char* dir = deathTestChild && std::getenv("ORVI_HOME") != nullptr ? nullptr : mkdtemp(tmpl.data());
    if (dir != nullptr) {
        setenv("ORVI_HOME", dir, 1);
    }
    platform::HostResolver::setLoopbackOnly(true);
    ::testing::InitGoogleTest(&argc, argv);
    auto removeHome = [dir] {
        std::error_code ec;
        if (dir != nullptr) fs::remove_all(dir, ec);
    };
    ::testing::AddGlobalTestEnvironment(new OneTestPerProcess(argc > 0 ? argv[0] : "test", removeHome));
    int rc = RUN_ALL_TESTS();
    removeHome();
    return rc;
}
