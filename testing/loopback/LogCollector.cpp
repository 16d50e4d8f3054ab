/*
 * Runs a loopback HTTP server with one POST route and keeps the JSON log uploads it receives. The
 * route's handler runs on the server's threads: it counts the attempt, answers by the current
 * mode, and in Accept mode parses the body and stores it under mu_. Readers and the wait functions
 * take the same lock, while mode, delay and attempts are atomics that a test can change or read
 * during a request.
 */
#include "testing/loopback/LogCollector.h"

#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "platform/net/Settings.h"
#include "testing/loopback/HttpServer.h"

#include <chrono>
#include <functional>
#include <thread>

namespace orvi::loopback {

// bodyBytes is the length of the body as posted, so the limit on kept uploads is measured in
// received text, not in the memory of the parsed JSON.
struct LogCollector::Upload {
    platform::Json records;
    std::size_t bodyBytes = 0;
};

LogCollector::LogCollector(Options options) {
    HttpServer::Options so;
    so.host = options.host;
    so.port = options.port;
    // The uploads are kept parsed below: the server's own record of bodies need not hold many.
    so.recordedBodyBytes = 1 << 20;
    server_ = std::make_unique<HttpServer>(so);
    server_->on("POST", kPath, [this](const RecordedRequest& request) {
        // Counted before the mode is looked at, so refused, dropped and malformed posts count as
        // well.
        ++attempts_;
        const double delay = delay_.load();
        switch (mode_.load()) {
            case Mode::Refuse: {
                Reply refused =
                    Reply::json({{"errorcode", 503}, {"errormsg", "collector refuses uploads"}}, 503);
                refused.delaySeconds = delay;
                return refused;
            }
            case Mode::Drop: {
                // The reply carries a success body, but only half of it is sent; the reply delay
                // is not used in this mode.
                Reply dropped = Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
                dropped.dropMidBody = true;
                return dropped;
            }
            case Mode::Accept:
                break;
        }
        auto body = platform::parseJson(request.body, {.logErrors = false});
        if (!body.ok() || !(body.value().is_array() || body.value().is_object())) {
            return Reply::json({{"errorcode", 400}, {"errormsg", "body is not a JSON array"}}, 400);
        }
        {
            std::lock_guard lock(mu_);
            Upload upload{body.value().is_array() ? std::move(body.value())
                                                  : platform::Json::array({std::move(body.value())}),
                          request.body.size()};
            ++acceptedUploads_;
            acceptedRecords_ += upload.records.size();
            keptBodyBytes_ += upload.bodyBytes;
            uploads_.push_back(std::move(upload));
            // The newest upload stays even when it alone is over the limit. With kept bodies of
            // 700000 and 400000 bytes the sum 1100000 exceeds 1048576, so the first goes and
            // 400000 remain.
            while (uploads_.size() > 1 && keptBodyBytes_ > kKeptBodyBytes) {
                if (!dropLogged_) {
                    dropLogged_ = true;
                    platform::logInfo("LogCollector", "over {} bytes of uploads kept: the oldest are dropped",
                                      kKeptBodyBytes);
                }
                keptBodyBytes_ -= uploads_.front().bodyBytes;
                uploads_.pop_front();
            }
        }
        Reply ok = Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
        ok.delaySeconds = delay;
        return ok;
    });
}

LogCollector::~LogCollector() {
    // server_ is declared first in the class, so it would be destroyed last, after the lock and
    // the list its handler uses. Stopping it here joins the handler threads while those members
    // still exist.
    server_->stop();
}

std::string LogCollector::url() const {
    return server_->url(kPath);
}
HttpServer& LogCollector::server() {
    return *server_;
}
void LogCollector::useAsCollector() const {
    platform::Settings::shared().set("log", "collectorUrl", url());
}
int LogCollector::port() const {
    return server_->port();
}
void LogCollector::setMode(Mode mode) {
    mode_ = mode;
}
void LogCollector::setReplyDelay(double seconds) {
    delay_ = seconds;
}
size_t LogCollector::attempts() const {
    return attempts_.load();
}

std::vector<platform::Json> LogCollector::uploads() const {
    std::lock_guard lock(mu_);
    std::vector<platform::Json> out;
    for (const auto& upload : uploads_) out.push_back(upload.records);
    return out;
}

std::vector<platform::Json> LogCollector::records() const {
    std::vector<platform::Json> out;
    std::lock_guard lock(mu_);
    for (const auto& upload : uploads_) {
        for (const auto& record : upload.records) out.push_back(record);
    }
    return out;
}

size_t LogCollector::acceptedUploads() const {
    std::lock_guard lock(mu_);
    return acceptedUploads_;
}

size_t LogCollector::acceptedRecords() const {
    std::lock_guard lock(mu_);
    return acceptedRecords_;
}

namespace {

// Polls every 5 ms. The condition is tested before the deadline, so a timeout of 0 still tests it
// once.
bool waitUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

bool LogCollector::waitForUploads(size_t count, double timeoutSeconds) const {
    return waitUntil([&] { return acceptedUploads() >= count; }, timeoutSeconds);
}

bool LogCollector::waitForRecords(size_t count, double timeoutSeconds) const {
    return waitUntil([&] { return acceptedRecords() >= count; }, timeoutSeconds);
}

// Resets records and counts only: the mode, the delay and dropLogged_ keep their values, so a drop
// is not logged again after a clear.
void LogCollector::clear() {
    std::lock_guard lock(mu_);
    uploads_.clear();
    keptBodyBytes_ = acceptedUploads_ = acceptedRecords_ = 0;
    attempts_ = 0;
}

std::unique_ptr<LogCollector> startLogCollector(LogCollector::Options options) {
    return std::make_unique<LogCollector>(std::move(options));
}

}  // namespace orvi::loopback
