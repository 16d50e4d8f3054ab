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

}  // namespace platform
