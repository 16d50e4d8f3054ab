// The app's tests run on the skipping clock: their waits for toasts, HUDs, animations and polls move
// the clock on instead of sleeping them out, while replies of the loopback API server still take
// their real time (testing/Fixtures.h, SkippingClockEnvironment).
#include "testing/Fixtures.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kAppTestsSkippingClock =
    ::testing::AddGlobalTestEnvironment(new orvi::loopback::SkippingClockEnvironment);

}  // namespace
