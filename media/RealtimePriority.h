// Raises the calling thread to real-time priority when the system allows it; a refusal (no
// privilege, a container without real-time budget) is logged and the thread runs on as it was.
#pragma once

#include <string_view>

namespace orvi {
bool raiseToRealtimePriority(std::string_view threadName);
}
