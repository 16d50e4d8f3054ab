// Loopback routes of the client foundation: a log collector on plain HTTP that accepts the
// client's log records (a JSON array of record objects per POST to "/v1/clientproducer/pushdata")
// and answers {"errorcode": 0}. Point the client at it with useAsCollector() (settings
// "log"."collectorUrl").
#pragma once

#include <string>
#include <vector>

#include "platform/json/Json.h"
#include "testing/loopback/HttpServer.h"

namespace orvi::loopback {

class LogCollector {
public:
    static constexpr const char* kPath = "/v1/clientproducer/pushdata";

    LogCollector();

    HttpServer& server() { return server_; }
    std::string url() const { return server_.url(kPath); }
    void useAsCollector() const;

    // Every record received so far, in arrival order (the elements of each posted array; a body
    // that is not an array counts as one element).
    std::vector<platform::Json> records() const;
    // Waits (real time) until at least `count` records have arrived.
    bool waitForRecords(size_t count, double timeoutSeconds = 5.0) const;

private:
    HttpServer server_;
};

}  // namespace orvi::loopback
