// Tunables read while the process exits: a page a screen closes as a static holding it ends reads
// the engine's record after statics made later than that holder have gone.
#include "platform/core/Tunables.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

struct ExitRecord : platform::Tunables<ExitRecord> {
    std::string text = std::string(200, 'x');  // on the heap, freed were the record destroyed
};

bool readsAsSet() {
    const auto text = ExitRecord::current().text;
    return text.size() == 200 && std::count(text.begin(), text.end(), 'y') == 200;
}

// Registered before the record is first used, the reader runs at exit after anything made later
// has ended; freed memory is overwritten, so a record read after its end does not read as set.
[[noreturn]] void setTheRecordAndExit() {
    mallopt(M_PERTURB, 0x5a);
    std::atexit([] { _exit(readsAsSet() ? 0 : 3); });
    auto record = ExitRecord::current();
    record.text = std::string(200, 'y');
    ExitRecord::set(record);
    std::exit(0);
}

TEST(TunablesExitDeathTest, ARecordReadDuringExitIsTheOneSet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(setTheRecordAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
