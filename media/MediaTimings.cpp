/*
 * Keeps one process-wide set of timings behind a mutex; current() returns a copy, which later
 * changes do not reach.
 */
#include "media/MediaTimings.h"

#include <mutex>

namespace orvi {
namespace {
std::mutex mu;
MediaTimings timings;
}  // namespace

MediaTimings MediaTimings::current() {
    std::lock_guard lock(mu);
    return timings;
}

void MediaTimings::set(const MediaTimings& value) {
    std::lock_guard lock(mu);
    timings = value;
}

void MediaTimings::reset() {
    set(MediaTimings{});
}

}  // namespace orvi
