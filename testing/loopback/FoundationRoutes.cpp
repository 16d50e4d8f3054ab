/*
 * Answers each POST to the log path with ok and later reads the uploads back from the server's
 * recorded requests, so records() sees only what the server still keeps.
 */
#include "testing/loopback/FoundationRoutes.h"

#include <chrono>
#include <thread>

#include "platform/net/Settings.h"

namespace orvi::loopback {

LogCollector::LogCollector() {
    server_.on("POST", kPath, Reply::json({{"errorcode", 0}, {"errormsg", "ok"}}));
}

void LogCollector::useAsCollector() const {
    platform::Settings::shared().set("log", "collectorUrl", url());
}

std::vector<platform::Json> LogCollector::records() const {
    std::vector<platform::Json> out;
    for (const auto& request : server_.requestsTo(kPath)) {
        auto body = request.json();
        // Bodies that are not JSON are skipped; an array counts as one record per element, so [a,
        // b] and then c give three.
        if (!body) continue;
        if (body->is_array()) {
            for (auto& element : *body) out.push_back(element);
        } else {
            out.push_back(*body);
        }
    }
    return out;
}

bool LogCollector::waitForRecords(size_t count, double timeoutSeconds) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The count is checked before the deadline, so a timeout of 0 still looks once.
    while (records().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace orvi::loopback
