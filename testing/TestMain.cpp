// GoogleTest entry point for every test executable: each test process gets a fresh sandbox
// (a temporary ORVI_HOME) that is removed again when the process ends, and HTTP sessions that
// refuse every address outside loopback, so no test sends traffic off the machine.
#include "platform/net/HostResolver.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "orvi-test-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir != nullptr) {
        setenv("ORVI_HOME", dir, 1);
    }
    platform::HostResolver::setLoopbackOnly(true);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (dir != nullptr) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return rc;
}
