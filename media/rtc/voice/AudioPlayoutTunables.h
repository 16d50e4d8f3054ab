// The sizes of received audio's playout, in one place; tests change them with set() before they
// make the channels that read them (each channel takes a copy when it is made).
#pragma once

#include "platform/core/Tunables.h"

namespace webrtc {

struct AudioPlayoutTunables : platform::Tunables<AudioPlayoutTunables> {
    int startMs = 60;           // buffered before a stream starts to play (nothing is measured yet)
    int floorMs = 20;           // the target never goes below one 20 ms packet …
    int ceilingMs = 400;        // … nor above this, and no more than this is ever buffered
    int windowMs = 2000;        // the jitter is measured over the arrivals of this long …
    int jitterPercentile = 95;  // … as this percentile of their lateness …
    int peakHoldMs = 10000;     // … or the lateness seen twice within this long, when that is more;
    int peakSpacingMs = 200;    // twice = two stalls, late packets this far apart at least: what
                                // one stall held up arrives in one burst (a few ms), while the
                                // stalls of a loaded machine came seconds apart
    int maxConcealMs = 200;     // concealment with nothing buffered before the stream plays silence
    int silentPeak = 256;       // a 10 ms frame whose samples all stay within ± this is silence
    int stretchAboveMs = 200;   // sound is time-stretched only while it plays this much later than
                                // needed; less is left out in the next silence
};

}  // namespace webrtc
