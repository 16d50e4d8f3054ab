// The SDK's protocol time constants in one place. The defaults are the protocol's values; tests
// shorten them with set() before they make the objects that read them (each object takes a copy
// when it is made).
#pragma once

namespace orvi {

struct SdkTimings {
    // Signalling socket clients.
    double heartbeatSeconds = 4.0;        // at most one heartbeat per interval, only with an empty queue
    double connectTimeoutSeconds = 4.0;   // a TCP connect that has not completed by then fails
    double reconnectPauseSeconds = 0.1;   // pause after a connection ends, before the next attempt
    double pollSliceSeconds = 0.1;        // longest wait for socket readiness in one step
    double udpPassSeconds = 0.005;        // pause between passes of the UDP client's loop

    static SdkTimings current();
    static void set(const SdkTimings& timings);
    static void reset();
};

}  // namespace orvi
