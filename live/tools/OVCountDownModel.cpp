/*
 * Reads count-down messages into records and works out the seconds at which a replayed clock
 * should start.
 */
#include "live/tools/OVCountDownModel.h"

#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"

#include <cmath>

std::optional<OVCountDownModel> OVCountDownModel::fromMessage(std::string_view message) {
    return orvi::modelWithJSONText<OVCountDownModel>(message);
}

std::optional<OVTimeCountModel> OVTimeCountModel::fromMessage(std::string_view message) {
    return orvi::modelWithJSONText<OVTimeCountModel>(message);
}

std::optional<int64_t> OVTimeCountModel::remainingSeconds() const {
    // The length goes first and the start second, against the order of the fields; both are
    // int32_t, so a swap would still compile.
    auto left = orvi::countDownRemaining(time, currentTime);
    if (!left) return std::nullopt;
    return static_cast<int64_t>(std::trunc(*left));
}

namespace orvi {

std::optional<int64_t> replayedClockStart(const SnapshotReplay& plan) {
    std::optional<int64_t> start;
    for (const auto& snapshot : plan.timeCount) {
        auto record = OVTimeCountModel::fromMessage(snapshot.message.value_or(""));
        if (!record) {
            platform::logInfo("tools", "count-down snapshot not read: {}", snapshot.message.value_or(""));
            continue;
        }
        // A snapshot with nothing left keeps the earlier value: 40 followed by an expired one
        // still returns 40.
        if (auto left = record->remainingSeconds()) start = left;
    }
    return start;
}

}  // namespace orvi
