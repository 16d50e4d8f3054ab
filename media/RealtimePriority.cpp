#include "media/RealtimePriority.h"

#include "platform/core/Log.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace orvi {

bool raiseToRealtimePriority(std::string_view threadName) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (error != 0) {
        platform::logInfo("Engine", "{}: real-time priority refused ({}), normal priority kept", threadName,
                          std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace orvi
