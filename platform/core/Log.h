// The one log facility. Lines carry a level and a tag; sinks (console, files, a capture for tests)
// receive every line after secret redaction, so no sink ever sees a password or token. Sinks are
// called on the writing thread, outside the log's lock; each sink serialises its own writes.
#pragma once

#include <fmt/format.h>
#include <fmt/printf.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

struct LogLine {
    LogLevel level;
    std::string tag;
    std::string text;         // already redacted
    int64_t wallMs;           // Clock wall time when written
    std::string thread = {};  // name of the writing thread
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogLine& line) = 0;
};

// What is wrong with ORVI_LOG_LEVEL (a value that names no level, with the accepted ones), or
// nothing when it is unset or names a level. The programs' command line refuses to start on it.
std::optional<std::string> logLevelEnvironmentError();

class Log {
public:
    static Log& shared();

    void write(LogLevel level, std::string_view tag, std::string_view text);

    // Sinks are held until removed. A console sink (stderr, level >= minConsoleLevel) is present
    // by default; ORVI_LOG_LEVEL=debug|info|warn|error sets that level (default warn).
    void addSink(std::shared_ptr<LogSink> sink);
    void removeSink(const std::shared_ptr<LogSink>& sink);
    void setConsoleLevel(LogLevel level);

    // Replaces the values of secret keys (password, token, code …, D1) with "***": JSON
    // members (also JSON inside JSON strings; a number becomes the string "***", null stays),
    // "key=value" / "key = value;" / "key: value" pairs and URL queries. A secret value cut off by
    // the end of the text hides the rest.
    static std::string redact(std::string_view text);
    // True when a key names a secret whose value must never be shown: the D1 names and suffixes in
    // any case, plus the camel-case suffixes "Token" and "Secret" ("userToken").
    static bool isSecretKey(std::string_view key);

private:
    Log();
    std::mutex mu_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
    LogLevel consoleLevel_;
};

// Appends lines to a file (one per line: "yyyy-MM-dd HH:mm:ss.SSS LEVEL [tag] text").
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(std::string path, LogLevel minLevel = LogLevel::Debug);
    void write(const LogLine& line) override;

private:
    std::mutex mu_;
    std::string path_;
    LogLevel minLevel_;
};

// Keeps every line in memory; tests read and search them.
class CaptureLogSink : public LogSink {
public:
    void write(const LogLine& line) override;
    std::vector<LogLine> lines() const;
    bool contains(std::string_view needle) const;
    void clear();

private:
    mutable std::mutex mu_;
    std::vector<LogLine> lines_;
};

// Installs a CaptureLogSink for the lifetime of the object.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    CaptureLogSink& sink() { return *sink_; }
    bool contains(std::string_view needle) const { return sink_->contains(needle); }

private:
    std::shared_ptr<CaptureLogSink> sink_;
};

template <class... Args>
void logDebug(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Log::shared().write(LogLevel::Debug, tag, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logInfo(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Log::shared().write(LogLevel::Info, tag, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logWarn(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Log::shared().write(LogLevel::Warn, tag, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void logError(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
    Log::shared().write(LogLevel::Error, tag, fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace platform
