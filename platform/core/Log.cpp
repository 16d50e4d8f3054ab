#include "platform/core/Log.h"

#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    return "?";
}

std::optional<LogLevel> levelNamed(std::string v) {
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    if (v == "debug") return LogLevel::Debug;
    if (v == "info") return LogLevel::Info;
    if (v == "warn" || v == "warning") return LogLevel::Warn;
    if (v == "error") return LogLevel::Error;
    return std::nullopt;
}

LogLevel levelFromEnv(LogLevel fallback) {
    const char* env = std::getenv("ORVI_LOG_LEVEL");
    if (env == nullptr) return fallback;
    return levelNamed(env).value_or(fallback);
}

// "yyyy-MM-dd HH:mm:ss.SSS" in local time, 24-hour clock.
std::string formatTime(int64_t wallMs) {
    std::time_t secs = static_cast<std::time_t>(wallMs / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(wallMs % 1000));
}

std::string formatLine(const LogLine& line) {
    return fmt::format("{} {} [{}] {}\n", formatTime(line.wallMs), levelName(line.level), line.tag,
                       line.text);
}

class ConsoleSink final : public LogSink {
public:
    explicit ConsoleSink(LogLevel level) : level_(level) {}
    void setLevel(LogLevel level) { level_ = level; }
    void write(const LogLine& line) override {
        if (line.level < level_) return;
        std::string text = formatLine(line);
        std::lock_guard lock(mu_);
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    LogLevel level() const { return level_; }

private:
    std::mutex mu_;
    std::atomic<LogLevel> level_;
};

std::shared_ptr<ConsoleSink>& consoleSink() {
    static auto* sink =
        new std::shared_ptr<ConsoleSink>(std::make_shared<ConsoleSink>(levelFromEnv(LogLevel::Warn)));
    return *sink;
}

// ---- redaction ----

bool isKeyChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Number of backslashes directly before position `pos`.
size_t backslashesBefore(std::string_view text, size_t pos, size_t floor = 0) {
    size_t n = 0;
    while (pos > floor + n && text[pos - n - 1] == '\\') ++n;
    return n;
}

// The end (index of the closing quote) of a double-quoted string opened by a quote preceded by
// `level` backslashes, starting the search at `from`. A quote closes it when the backslashes before
// it leave exactly that escaping level (strings nested in strings escape their quotes one level
// deeper). npos when the text ends first.
size_t closingQuote(std::string_view text, size_t from, size_t level) {
    size_t modulus = 2 * (level + 1);
    for (size_t p = from; p < text.size(); ++p) {
        if (text[p] != '"') continue;
        size_t n = backslashesBefore(text, p, from);
        if (n % modulus == level) return p - level;  // start of the closing quote sequence
    }
    return std::string_view::npos;
}

bool endsBareValue(char c) {
    switch (c) {
        case '&':
        case ',':
        case ';':
        case '"':
        case '\'':
        case ')':
        case ']':
        case '}':
        case '>':
        case '<':
        case '#':
        case '\\':
        case '|':
            return true;
        default:
            return std::isspace(static_cast<unsigned char>(c)) != 0;
    }
}

bool mayHoldSecret(std::string_view text) {
    static constexpr std::array<std::string_view, 5> kWords = {"pass", "pwd", "token", "secret", "code"};
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

bool Log::isSecretKey(std::string_view key) {
    static constexpr std::array<std::string_view, 10> kExact = {
        "password",      "user_password", "user_new_password", "pwd", "token", "user_token",
        "session_token", "secret",        "app_secret",        "code"};
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (std::find(kExact.begin(), kExact.end(), lower) != kExact.end()) return true;
    if (endsWith(lower, "password") || endsWith(lower, "_token") || endsWith(lower, "_secret")) return true;
    // The camel-case spelling of "_token" / "_secret" ("userToken", "appSecret").
    for (std::string_view suffix : {std::string_view("Token"), std::string_view("Secret")}) {
        if (key.size() > suffix.size() && endsWith(key, suffix) &&
            std::islower(static_cast<unsigned char>(key[key.size() - suffix.size() - 1]))) {
            return true;
        }
    }
    return false;
}

// Scans for keys followed by ':' or '=' (JSON members at any escaping depth, key=value pairs, URL
// queries, dictionary descriptions) and replaces the value of each secret key with "***". A JSON
// number becomes the string "***" so the JSON stays valid; null stays (it reveals nothing).
std::string Log::redact(std::string_view text) {
    if (!mayHoldSecret(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (!isKeyChar(text[i]) || (i > 0 && isKeyChar(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        size_t keyEnd = i;
        while (keyEnd < n && isKeyChar(text[keyEnd])) ++keyEnd;
        std::string_view key = text.substr(i, keyEnd - i);
        out.append(key);
        if (!isSecretKey(key)) {
            i = keyEnd;
            continue;
        }
        // The quoting of the key: none, '…', "…", \"…\" (a JSON text inside a JSON string) …
        std::string quote;
        if (i > 0 && text[i - 1] == '\'') {
            quote = "'";
        } else if (i > 0 && text[i - 1] == '"') {
            quote = std::string(backslashesBefore(text, i - 1), '\\') + '"';
        }
        size_t k = keyEnd;
        if (!quote.empty()) {
            if (text.substr(k, quote.size()) != quote) {
                i = keyEnd;
                continue;
            }
            k += quote.size();
        }
        while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
        if (k >= n || (text[k] != ':' && text[k] != '=')) {
            i = keyEnd;
            continue;
        }
        char sep = text[k++];
        while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
        out.append(text.substr(keyEnd, k - keyEnd));  // closing quote of the key, separator, spaces
        if (k >= n) {
            i = k;
            continue;
        }
        // The value.
        size_t level = 0;
        while (k + level < n && text[k + level] == '\\') ++level;
        if (k + level < n && text[k + level] == '"') {
            size_t open = k + level + 1;
            size_t close = closingQuote(text, open, level);
            out.append(text.substr(k, level + 1));
            out += "***";
            if (close == std::string_view::npos) return out;  // cut-off line: hide the rest
            i = close;  // the closing quote sequence is copied as ordinary text
            continue;
        }
        if (text[k] == '\'') {
            size_t close = text.find('\'', k + 1);
            out += "'***";
            if (close == std::string_view::npos) return out;
            i = close;
            continue;
        }
        if (text[k] == '{' || text[k] == '[') {  // structured value: its own keys are checked
            i = k;
            continue;
        }
        size_t end = k;
        while (end < n && !endsBareValue(text[end])) ++end;
        std::string_view value = text.substr(k, end - k);
        if (value.empty() || value == "null") {
            i = k;
            continue;
        }
        if (sep == ':' && !quote.empty() && quote != "'") {
            out += quote + "***" + quote;
        } else {
            out += "***";
        }
        i = end;
    }
    return out;
}

namespace {
// The lowest level any sink writes: a line below it is dropped before it is redacted or stamped.
// Only the console sink has a level of its own; every other sink counts as writing everything.
std::atomic<int> lowestWritten{0};

void noteSinks(const std::vector<std::shared_ptr<LogSink>>& sinks) {
    int lowest = static_cast<int>(LogLevel::Error) + 1;
    for (const auto& sink : sinks) {
        const auto level = sink == consoleSink() ? consoleSink()->level() : LogLevel::Debug;
        lowest = std::min(lowest, static_cast<int>(level));
    }
    lowestWritten.store(lowest, std::memory_order_relaxed);
}
}  // namespace

std::optional<std::string> logLevelEnvironmentError() {
    const char* env = std::getenv("ORVI_LOG_LEVEL");
    if (env == nullptr || *env == '\0' || levelNamed(env)) return std::nullopt;  // empty: unset
    return fmt::format("ORVI_LOG_LEVEL \"{}\" is no log level: use debug, info, warn or error", env);
}

Log::Log() : consoleLevel_(levelFromEnv(LogLevel::Warn)) {
    sinks_.push_back(consoleSink());
    noteSinks(sinks_);
}

Log& Log::shared() {
    static Log* log = new Log;  // never destroyed: threads may log while the process exits
    return *log;
}

void Log::write(LogLevel level, std::string_view tag, std::string_view text) {
    if (static_cast<int>(level) < lowestWritten.load(std::memory_order_relaxed)) return;
    LogLine line{level, std::string(tag), redact(text), Clock::shared().wallMs(), currentThreadName()};
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        std::lock_guard lock(mu_);
        sinks = sinks_;
    }
    for (auto& sink : sinks) sink->write(line);
}

void Log::addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(mu_);
    sinks_.push_back(std::move(sink));
    noteSinks(sinks_);
}

void Log::removeSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(mu_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    noteSinks(sinks_);
}

void Log::setConsoleLevel(LogLevel level) {
    {
        std::lock_guard lock(mu_);
        consoleLevel_ = level;
    }
    consoleSink()->setLevel(level);
    std::lock_guard lock(mu_);
    noteSinks(sinks_);
}

FileLogSink::FileLogSink(std::string path, LogLevel minLevel) : path_(std::move(path)), minLevel_(minLevel) {}

void FileLogSink::write(const LogLine& line) {
    if (line.level < minLevel_) return;
    std::string text = formatLine(line);
    std::lock_guard lock(mu_);
    if (FILE* f = std::fopen(path_.c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

void CaptureLogSink::write(const LogLine& line) {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
}

std::vector<LogLine> CaptureLogSink::lines() const {
    std::lock_guard lock(mu_);
    return lines_;
}

bool CaptureLogSink::contains(std::string_view needle) const {
    std::lock_guard lock(mu_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const LogLine& l) { return l.text.find(needle) != std::string::npos; });
}

void CaptureLogSink::clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureLogSink>()) {
    Log::shared().addSink(sink_);
}

ScopedLogCapture::~ScopedLogCapture() {
    Log::shared().removeSink(sink_);
}

}  // namespace platform
