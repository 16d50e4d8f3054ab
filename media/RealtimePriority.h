// Raises the calling thread to real-time priority when the system allows it; on a refusal (no
// privilege, a container without real-time budget) it asks for a lower nice value instead
// (`MediaTimings::raisedNice`), and where that is refused too the thread runs on as it was. A
// refusal is logged once, as the thread starts. True when the thread runs in real time.
#pragma once

#include <string_view>

namespace orvi {
bool raiseToRealtimePriority(std::string_view threadName);
}
