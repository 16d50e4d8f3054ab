// Named threads. The name is visible in debuggers and in log lines of that thread.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace platform {

// Starts a joinable thread with a name (truncated to 15 bytes for the kernel).
std::thread startThread(std::string name, std::function<void()> body);
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();

// How far a thread's priority could be raised.
enum class RaisedPriority { realtime, nice, none };
// Asks the kernel to run the calling thread in real time (SCHED_FIFO, one step under the highest),
// as a device's audio thread or a media receive thread runs. Where that is refused (no privilege, a
// container without a real-time budget) it asks for `fallbackNice` instead, and where that is
// refused too the thread runs on as it was. `error` receives the real-time refusal's errno.
RaisedPriority raiseCurrentThreadPriority(int fallbackNice, int* error = nullptr);

}  // namespace platform
