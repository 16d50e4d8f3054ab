#include "media/RealtimePriority.h"

#include "media/MediaTimings.h"
#include "platform/core/Log.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orvi {

bool raiseToRealtimePriority(std::string_view threadName) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (error == 0) return true;
    // Linux gives each thread its own nice value.
    const int nice = MediaTimings::current().raisedNice;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0) {
        platform::logInfo("Engine", "{}: real-time priority refused ({}), nice {} instead", threadName,
                          std::strerror(error), nice);
    } else {
        platform::logInfo("Engine", "{}: real-time priority refused ({}), normal priority kept", threadName,
                          std::strerror(error));
    }
    return false;
}

}  // namespace orvi
