// The SDK's protocol time constants in one place. The defaults are the protocol's values; tests
// shorten them with set() before they make the objects that read them (each object takes a copy
// when it is made).
#pragma once

#include "platform/core/Tunables.h"

namespace orvi {

struct SdkTimings : platform::Tunables<SdkTimings> {
    // Signalling socket clients.
    double heartbeatSeconds = 4.0;       // at most one heartbeat per interval, only with an empty queue
    double connectTimeoutSeconds = 4.0;  // a TCP connect that has not completed by then fails
    double reconnectPauseSeconds = 0.1;  // pause after a connection ends, before the next attempt
    // The session connection's back-off between failed attempts: it starts at the pause above and
    // doubles with each attempt that brings no session, jittered, up to this ceiling (a class of
    // members must not hammer a service that is coming back).
    double reconnectCeilingSeconds = 3.0;
    double pollSliceSeconds = 0.1;  // longest wait for socket readiness in one step
    double udpPassSeconds = 0.005;  // pause between passes of the UDP client's loop
    // Server selection, link owner and session connection.
    double serverGroupTimeoutSeconds = 10.0;  // the server-group GET
    double privateProbeSeconds = 0.5;         // HEAD probe of a candidate in a private range
    double publicProbeSeconds = 1.0;          // HEAD probe of any other candidate
    double serverRefetchSeconds = 1.0;        // a failed server-group fetch is repeated after this
    double watchdogSeconds = 14.0;            // a link without any package for this long is lost
    double watchdogTickSeconds = 1.0;         // how often the receive watchdog looks
    double switchProtocolSeconds = 3.0;       // a link that lived longer is retried on the other protocol
    double subscribeTimeoutSeconds = 10.0;    // the TCP subscribe POST
    double signalCallTimeoutSeconds = 3.0;    // the other signalling POSTs
    double connectBoundSeconds = 30.0;        // a connect with no session by then fails its completions
    // Room members.
    double reloginRetrySeconds = 1.0;  // a failed automatic room login is sent again after this
    // The SDK's JSON requests to the API service (sign-in, roles, room records, course actions).
    double apiCallTimeoutSeconds = 60.0;
};

}  // namespace orvi
