// The SDK's front door: the application configures it once at start-up and the managers read the
// configuration back. It also makes the SDK error texts: a JSON object {"errorcode", "errormsg"}
// with -51 for an operation the SDK refuses, -50 for a failed HTTP call and -40 for an unexpected
// result. Every value here is process-wide and may be read from any thread.
#pragma once

#include "platform/core/SourceLocation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class OrviSDK {
public:
    // Stores the application key and protocol version in the registry, makes a new log manager
    // and, for version 3, the managers of that version (see OrviSDKManager). Call on the main thread.
    static void init(const std::string& appKey, int32_t version);

    static void debug(bool on);
    static bool isDebug();
    static void udp(bool on);
    // The UDP flag, unless the device is on an IPv6 network (IpUtils::isIpv6).
    static bool canUdp();

    static void setSingalServerGroupUrl(std::string url);
    static std::optional<std::string> getSingalServerGroupUrl();
    static void setMediaServerGroupUrl(std::string url);
    static std::optional<std::string> getMediaServerGroupUrl();
    static void setMediaServerNamespace(std::string ns);
    static std::optional<std::string> getMediaServerNamespace();

    // Writes the text to the console (through the log).
    static void errorLog(std::string_view text);

    static constexpr int kOperationError = -51;
    static constexpr int kHttpError = -50;
    static constexpr int kUnknownError = -40;

    static std::string formatOperationError(std::string_view message);
    static std::string formatHttpError(std::string_view message);
    static std::string formatUnknownError(std::string_view message);
    // A failed HTTP call whose request may still reach the service (it timed out or the
    // connection was lost after it was sent): the -50 text with "unconfirmed": true, so that a
    // caller does not report as failed what may yet happen.
    static std::string formatUnconfirmedHttpError(std::string_view message);
    // True for an error text made by formatUnconfirmedHttpError.
    static bool isUnconfirmed(std::string_view errorText);

    // The message of an SDK error text: "文件名:%s，函数名:%s，行号:%d，错误：%@" with the reporting
    // source file, function and line (taken from the call site) and the reason.
    static std::string errorMessage(std::string_view reason,
                                    platform::SourceLocation where = platform::SourceLocation::current());

    static void resetForTesting();
};
