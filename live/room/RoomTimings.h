// The room's time bounds in one place (the room controller's and its main view's). Tests shorten
// them with set() before they make the controller or the view (each takes a copy when made).
#pragma once

#include "platform/core/Tunables.h"

namespace orvi {

struct RoomTimings : platform::Tunables<RoomTimings> {
    // Leaving waits for the media facade to stop the own stream and for the SDK's room logout;
    // neither may hold the leave for longer than this (the facade does not answer at all when it
    // finds no single published stream). Past it the leave goes on as after a failure.
    double leaveStepBoundSeconds = 10.0;

    // The whiteboard page reloads after its content process ended or a navigation failed to
    // start: the first reload at once, each further one after twice the wait of the one before
    // (from whiteBoardReloadFirstWaitSeconds, at most whiteBoardReloadMaxWaitSeconds), and none
    // after whiteBoardReloadLimit reloads without a finished load. A finished load starts over.
    double whiteBoardReloadFirstWaitSeconds = 1.0;
    double whiteBoardReloadMaxWaitSeconds = 30.0;
    int whiteBoardReloadLimit = 8;

    // A member's removal whose answer did not come (timed out, the request perhaps delivered) is
    // settled by the member's leave within this time; a member still in the room then was not removed.
    double unconfirmedRemovalSeconds = 30.0;
};

}  // namespace orvi
