/*
 * Turns the outcome of the platform's priority request into one flag and a log line for each
 * refusal.
 */
#include "media/RealtimePriority.h"

#include "media/MediaTimings.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

#include <cstring>

namespace orvi {

bool raiseToRealtimePriority(std::string_view threadName) {
    // Read on each call, so a changed setting applies to threads started later.
    const int nice = MediaTimings::current().raisedNice;
    int error = 0;
    switch (platform::raiseCurrentThreadPriority(nice, &error)) {
        case platform::RaisedPriority::realtime:
            return true;
        case platform::RaisedPriority::nice:
            platform::logInfo("Engine", "{}: real-time priority refused ({}), nice {} instead", threadName,
                              std::strerror(error), nice);
            // False although the priority was changed: callers learn only that the thread is not
            // real-time.
            return false;
        case platform::RaisedPriority::none:
            break;
    }
    platform::logInfo("Engine", "{}: real-time priority refused ({}), normal priority kept", threadName,
                      std::strerror(error));
    return false;
}

}  // namespace orvi
