// The SDK's error reports to its log listeners: every listener that speaks LogDelegate receives
// the level value, the code and the text, in list order, on the calling thread.
#pragma once

#include "sdk/Manager.h"

#include <cstdint>
#include <string>

class LogDelegate : public virtual orvi::ManagerListener {
public:
    virtual void onError(int32_t value, int32_t code, const std::string& log) {
        (void)value, (void)code, (void)log;
    }
};

class LogManager : public Manager {
public:
    void onSecretError(int32_t value, int32_t code, const std::string& log);
};
