/*
 * Names threads and raises the calling thread's scheduling priority through pthread and Linux
 * calls; a thread from startThread names itself before it runs its body.
 */
#include "platform/core/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void setCurrentThreadName(const std::string& name) {
    // The kernel takes at most 15 bytes plus the terminator and refuses a longer name outright, so
    // an uncut 20-byte name would leave the old one in place.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string currentThreadName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

RaisedPriority raiseCurrentThreadPriority(int fallbackNice, int* error) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
    // Returns the error number itself instead of setting errno; on success `error` receives 0.
    const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (error) *error = refused;
    if (refused == 0) return RaisedPriority::realtime;
    // Linux gives each thread its own nice value.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), fallbackNice) == 0)
        return RaisedPriority::nice;
    return RaisedPriority::none;
}

std::thread startThread(std::string name, std::function<void()> body) {
    return std::thread([name = std::move(name), body = std::move(body)] {
        setCurrentThreadName(name);
        body();
    });
}

}  // namespace platform
