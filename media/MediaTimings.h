// The media engine's protocol time constants in one place. The defaults are the protocol's values;
// tests shorten them with set() before they make the objects that read them (each object takes a
// copy when it is made).
#pragma once

#include "platform/core/Tunables.h"

namespace orvi {

struct MediaTimings : platform::Tunables<MediaTimings> {
    // Media-server control channel.
    double resendIntervalSeconds = 0.05;    // pending requests are sent again this often …
    double requestLifetimeSeconds = 4.0;    // … until this long after they were made
    double replyWaitSeconds = 4.0;          // a requester gives up (-4) after waiting this long
    double keepAliveIntervalSeconds = 1.0;  // keep-alives of every active stream, twice each
    double streamLostSeconds = 15.0;        // an active stream whose server is silent this long is lost
    double receiveRateSeconds = 1.0;        // receive rates are computed at most this often per stream
    // Engine monitor: levels are read at every wake-up, RTCP statistics at most once an interval.
    double monitorWaitSeconds = 0.2;
    double statisticsIntervalSeconds = 1.0;
    double socketWaitSeconds = 0.003;  // the worker's socket wait on a virtual clock; its shortest otherwise
    // Media session: recovery after a lost server waits between refusing servers, after a round in
    // which every server refused, and after a failed lookup; a re-play whose announcement is gone
    // from the room stops after this many rounds. A queued play checks its set-up this often.
    double recoveryServerWaitSeconds = 1.0;
    double recoveryRoundWaitSeconds = 4.0;
    double recoveryLookupWaitSeconds = 5.0;
    int recoveryRoundsWithoutStatus = 3;
    double playCheckSeconds = 1.0;
    // The engine's time-critical threads (events, monitor, the media link's receiving) ask for
    // real-time priority; where it is refused, for this nice value: each step below 0 weighs about
    // 1.25 times more with the scheduler, so -10 takes some 9 times the share of a build's job at
    // 0 when they compete, and leaves -11 … -20 to what the system itself runs.
    int raisedNice = -10;
};

}  // namespace orvi
