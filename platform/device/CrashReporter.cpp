/*
 * Keeps the latest log lines in memory while the reporter runs. Starting it registers one sink
 * with the shared log; the sink's write files lines into two bounded queues, and the getters for
 * recorded lines copy them out under the sink's lock. Everything hangs off one process-wide state,
 * which reset takes back to its unstarted form.
 */
#include "platform/device/CrashReporter.h"

#include "platform/core/Log.h"
#include "platform/net/Settings.h"

#include <deque>
#include <mutex>

namespace platform {

namespace {

// Applies to each queue separately: after one error and then 256 info lines, `entries` has dropped
// the error while `lines` still holds it.
constexpr size_t kKeptLines = 256;

// Log lines come from any thread.
class ErrorLineSink : public LogSink {
public:
    void write(const LogLine& line) override {
        if (line.level < LogLevel::Info) return;
        std::lock_guard lock(mu);
        std::string text = line.tag + ": " + line.text;
        if (line.level == LogLevel::Error) {
            // Copied, not moved, because `entries` takes the same text below.
            lines.push_back(text);
            if (lines.size() > kKeptLines) lines.pop_front();
        }
        entries.push_back({line.level, std::move(text)});
        if (entries.size() > kKeptLines) entries.pop_front();
    }
    std::mutex mu;
    std::deque<std::string> lines;
    std::deque<CrashReporter::Entry> entries;
};

struct ReporterState {
    std::string appId;
    int starts = 0;
    std::shared_ptr<ErrorLineSink> sink;
    std::weak_ptr<CrashReporterDelegate> delegate;
};

ReporterState& reporter() {
    static ReporterState s;
    return s;
}

}  // namespace

void CrashReporter::startWithAppId(const std::string& appId) {
    auto& s = reporter();
    s.appId = appId;
    ++s.starts;
    // A repeated start keeps the existing sink: a new one would take its place here and leave the
    // lines recorded so far in the old one, out of the getters' reach.
    if (!s.sink) {
        s.sink = std::make_shared<ErrorLineSink>();
        Log::shared().addSink(s.sink);
    }
    logInfo("crash", "crash reporter started{}", appId.empty() ? " without an app id" : "");
}

std::string CrashReporter::settingsAppId() {
    return Settings::shared().string("app", "crashReporterAppId");
}

bool CrashReporter::isStarted() {
    return reporter().starts > 0;
}

const std::string& CrashReporter::appId() {
    return reporter().appId;
}

int CrashReporter::startCount() {
    return reporter().starts;
}

void CrashReporter::setDelegate(std::weak_ptr<CrashReporterDelegate> delegate) {
    reporter().delegate = std::move(delegate);
}

std::optional<std::string> CrashReporter::attachmentFor(const std::string& exception) {
    auto delegate = reporter().delegate.lock();
    if (!delegate) return std::nullopt;
    auto text = delegate->attachmentForException(exception);
    if (!text) return std::nullopt;
    // Redacted here because the delegate's text goes straight to the caller without passing
    // through the log.
    return Log::redact(*text);
}

std::vector<std::string> CrashReporter::recordedLogLines() {
    auto sink = reporter().sink;
    if (!sink) return {};
    std::lock_guard lock(sink->mu);
    return {sink->lines.begin(), sink->lines.end()};
}

void CrashReporter::log(LogLevel level, const std::string& text) {
    switch (level) {
        case LogLevel::Debug:
            logDebug("crash", "{}", text);
            break;
        case LogLevel::Info:
            logInfo("crash", "{}", text);
            break;
        case LogLevel::Warn:
            logWarn("crash", "{}", text);
            break;
        case LogLevel::Error:
            logError("crash", "{}", text);
            break;
    }
}

std::vector<CrashReporter::Entry> CrashReporter::recordedEntries() {
    auto sink = reporter().sink;
    if (!sink) return {};
    std::lock_guard lock(sink->mu);
    return {sink->entries.begin(), sink->entries.end()};
}

void CrashReporter::reset() {
    auto& s = reporter();
    // Must come before the state is overwritten, which drops the pointer needed to name the sink
    // to the log.
    if (s.sink) Log::shared().removeSink(s.sink);
    s = ReporterState{};
}

}  // namespace platform
