// The room controller's time bounds in one place. Tests shorten them with set() before they make
// the controller (each controller takes a copy when it is made).
#pragma once

#include "platform/core/Tunables.h"

namespace orvi {

struct RoomTimings : platform::Tunables<RoomTimings> {
    // Leaving waits for the media facade to stop the own stream and for the SDK's room logout;
    // neither may hold the leave for longer than this (the facade does not answer at all when it
    // finds no single published stream). Past it the leave goes on as after a failure.
    double leaveStepBoundSeconds = 10.0;
};

}  // namespace orvi
