/*
 * Passes one error report to every LogDelegate listener through Manager's fanOut.
 */
#include "sdk/LogManager.h"

void LogManager::onSecretError(int32_t value, int32_t code, const std::string& log) {
    fanOut<LogDelegate>([&](LogDelegate& listener) { listener.onError(value, code, log); });
}
