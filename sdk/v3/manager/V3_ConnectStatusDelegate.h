#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The status callbacks in force: connected and disconnected, each with the server and port.
class V3_ConnectStatusDelegate {
public:
    using Callback = std::function<void(const std::string& ip, int32_t port)>;
    V3_ConnectStatusDelegate(Callback connected, Callback disConnected)
        : connected(std::move(connected)), disConnected(std::move(disConnected)) {}
    void onConnected(const std::string& ip, int32_t port) {
        if (connected) connected(ip, port);
    }
    void onDisConnected(const std::string& ip, int32_t port) {
        if (disConnected) disConnected(ip, port);
    }
    Callback connected;
    Callback disConnected;
};
