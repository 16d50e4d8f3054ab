#include "testing/loopback/LogCollector.h"

#include "testing/loopback/HttpServer.h"

#include <chrono>
#include <thread>

namespace orvi::loopback {

LogCollector::LogCollector(Options options) {
    HttpServer::Options so;
    so.host = options.host;
    so.port = options.port;
    server_ = std::make_unique<HttpServer>(so);
    server_->on("POST", kPath, [this](const RecordedRequest& request) {
        ++attempts_;
        Reply reply;
        reply.delaySeconds = delay_.load();
        switch (mode_.load()) {
            case Mode::Refuse:
                reply = Reply::json({{"errorcode", 503}, {"errormsg", "collector refuses uploads"}}, 503);
                reply.delaySeconds = delay_.load();
                return reply;
            case Mode::Drop:
                reply = Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
                reply.dropMidBody = true;
                return reply;
            case Mode::Accept:
                break;
        }
        auto body = platform::parseJson(request.body, {.logErrors = false});
        if (!body.ok() || !body.value().is_array()) {
            reply = Reply::json({{"errorcode", 400}, {"errormsg", "body is not a JSON array"}}, 400);
            return reply;
        }
        {
            std::lock_guard lock(mu_);
            uploads_.push_back(std::move(body.value()));
        }
        Reply ok = Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
        ok.delaySeconds = reply.delaySeconds;
        return ok;
    });
}

LogCollector::~LogCollector() { server_->stop(); }

std::string LogCollector::url() const { return server_->url(kPath); }
int LogCollector::port() const { return server_->port(); }
void LogCollector::setMode(Mode mode) { mode_ = mode; }
void LogCollector::setReplyDelay(double seconds) { delay_ = seconds; }
size_t LogCollector::attempts() const { return attempts_.load(); }

std::vector<platform::Json> LogCollector::uploads() const {
    std::lock_guard lock(mu_);
    return uploads_;
}

std::vector<platform::Json> LogCollector::records() const {
    std::vector<platform::Json> out;
    std::lock_guard lock(mu_);
    for (const auto& upload : uploads_) {
        for (const auto& record : upload) out.push_back(record);
    }
    return out;
}

bool LogCollector::waitForUploads(size_t count, double timeoutSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mu_);
            if (uploads_.size() >= count) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(mu_);
    return uploads_.size() >= count;
}

void LogCollector::clear() {
    std::lock_guard lock(mu_);
    uploads_.clear();
    attempts_ = 0;
}

std::unique_ptr<LogCollector> startLogCollector(LogCollector::Options options) {
    return std::make_unique<LogCollector>(std::move(options));
}

}  // namespace orvi::loopback
