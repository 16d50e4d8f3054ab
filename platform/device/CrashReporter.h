// The crash reporter stand-in: started once with the app id issued by its service (settings
// "app"."crashReporterAppId"), it records that start and, from then on, every error-level log line
// (already redacted by the log, D1), as the reporter would attach them to a report. A delegate may
// give an attachment text for a report (`attachmentForException`); tests ask for it with
// `attachmentFor`. Nothing is sent anywhere.
//
//   platform::CrashReporter::startWithAppId(platform::CrashReporter::settingsAppId());
//   platform::CrashReporter::isStarted();          // true; appId() the id it was started with
//   platform::CrashReporter::recordedLogLines();   // error lines logged since
#pragma once

#include "platform/core/Log.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CrashReporterDelegate {
public:
    virtual ~CrashReporterDelegate() = default;
    // The text attached to a report of `exception`; nothing for none.
    virtual std::optional<std::string> attachmentForException(const std::string& exception) {
        (void)exception;
        return std::nullopt;
    }
};

class CrashReporter {
public:
    // Starts the reporter (recorded; a second start only records its id again and counts it).
    static void startWithAppId(const std::string& appId);
    static std::string settingsAppId();
    static bool isStarted();
    static const std::string& appId();
    static int startCount();

    // The delegate is held weakly.
    static void setDelegate(std::weak_ptr<CrashReporterDelegate> delegate);
    // What the delegate attaches to a report of `exception`, redacted like a log line (D1).
    static std::optional<std::string> attachmentFor(const std::string& exception);

    // Error-level log lines ("tag: text") since the start, oldest first (the last 256).
    static std::vector<std::string> recordedLogLines();

    // A line for the reporter's own log, at its level (the app's "crash log"): written to the log
    // under the tag "crash" and so recorded with its level once the reporter runs.
    static void log(LogLevel level, const std::string& text);
    // Every line of info level or above since the start, with its level, oldest first (the last
    // 256).
    struct Entry {
        LogLevel level;
        std::string line;  // "tag: text"
    };
    static std::vector<Entry> recordedEntries();

    // Stops recording and forgets everything (tests).
    static void reset();
};

}  // namespace platform
