// The count-down records: `OVCountDownModel`, the message of the count-down start (RPC 4011), and
// `OVTimeCountModel`, the message of the room snapshot "timeCount" that lets a member who joins
// late start the clock where it stands. Both are read by the client's model mapping (a number as
// text is accepted; a missing key leaves 0).
//
//   auto start = orvi::replayedClockStart(SnapshotReplay::fromRoom(room));
//   if (start) { BusinessLogic::removeCountView(*main); BusinessLogic::addCountView(*main, *start); … }
#pragma once

#include "live/board/SnapshotReplay.h"
#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct OVCountDownModel {
    int64_t time = 0;  // the length of the count-down in seconds

    // Nothing when the text is not a JSON object.
    static std::optional<OVCountDownModel> fromMessage(std::string_view message);

    using Self = OVCountDownModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(time)); }
};

struct OVTimeCountModel {
    int32_t currentTime = 0;  // the start, in whole seconds since 1970 (UTC)
    int32_t time = 0;         // the length in seconds

    // Nothing when the text is not a JSON object.
    static std::optional<OVTimeCountModel> fromMessage(std::string_view message);

    // The seconds still to run at the shared clock's wall time (fraction included), truncated
    // toward zero; nothing unless some time remains (under a second left gives 0).
    std::optional<int64_t> remainingSeconds() const;

    using Self = OVTimeCountModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(currentTime), ORVI_FIELD(time)); }
};

namespace orvi {

// The start value of a replayed clock: the seconds left of the plan's "timeCount" snapshots, each
// read in turn as the controllers replay them (a later one replaces an earlier clock); nothing
// when no message reads or nothing remains.
std::optional<int64_t> replayedClockStart(const SnapshotReplay& plan);

}  // namespace orvi
