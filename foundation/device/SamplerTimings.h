// The room samplers' intervals. The defaults are the service's; tests shorten them with set()
// before they make the sampler (each sampler takes a copy when it is made).
#pragma once

#include "platform/core/Tunables.h"

namespace orvi {

struct SamplerTimings : platform::Tunables<SamplerTimings> {
    double sysInfoIntervalSeconds = 3.0;  // OVSysInfoTool: one CPU and memory sample
    double pingIntervalSeconds = 1.0;     // OVPingTester: one echo request
    double pingTimeoutSeconds = 1.5;      // OVPingTester: a request without a reply by then is -1
};

}  // namespace orvi
