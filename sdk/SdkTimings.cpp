/*
 * Keeps one process-wide set of timings behind a mutex; current() returns a copy that later set()
 * calls leave unchanged.
 */
#include "sdk/SdkTimings.h"

#include <mutex>

namespace orvi {
namespace {
std::mutex mu;
SdkTimings timings;
}  // namespace

SdkTimings SdkTimings::current() {
    std::lock_guard lock(mu);
    return timings;
}

void SdkTimings::set(const SdkTimings& value) {
    std::lock_guard lock(mu);
    timings = value;
}

void SdkTimings::reset() { set(SdkTimings{}); }

}  // namespace orvi
