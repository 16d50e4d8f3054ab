// The log collector of the loopback services: accepts POSTs of JSON arrays of log records at
// "/v1/clientproducer/pushdata" on 127.0.0.1 (HTTP, ephemeral port), records each upload, and
// answers {"errorcode":0,"errormsg":"ok"}. A test (or orvi-loopback) can make it refuse uploads
// (HTTP 503 with a nonzero errorcode; nothing recorded), drop them (the connection is cut before a
// complete reply; nothing recorded) or answer late. A JSON object posted alone counts as an upload
// of one record; a body that is not JSON is answered 400. A collector left running keeps only the
// most recent uploads, up to kKeptBodyBytes of their bodies (the drop is logged once); the counts
// of uploads and records cover all of them.
//
//   auto collector = orvi::loopback::startLogCollector();
//   collector->useAsCollector();   // settings "log"."collectorUrl"
#pragma once

#include "platform/json/JsonFwd.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvi::loopback {

class HttpServer;

class LogCollector {
public:
    static constexpr const char* kPath = "/v1/clientproducer/pushdata";
    enum class Mode { Accept, Refuse, Drop };
    static constexpr std::size_t kKeptBodyBytes = 1 << 20;  // parsed, several times that

    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;  // 0: an ephemeral port
    };

    LogCollector() : LogCollector(Options{}) {}
    explicit LogCollector(Options options);
    ~LogCollector();

    std::string url() const;  // the collector URL clients post to
    int port() const;
    HttpServer& server();
    // Points the client's settings ("log"."collectorUrl") at this collector.
    void useAsCollector() const;

    void setMode(Mode mode);
    // Answers this many seconds after an upload arrived (0: at once).
    void setReplyDelay(double seconds);

    // The kept uploads in arrival order (each a JSON array) and their records, flattened.
    std::vector<platform::Json> uploads() const;
    std::vector<platform::Json> records() const;
    // Every POST that reached the path, accepted or not.
    size_t attempts() const;
    // Uploads and records accepted since the start (or clear()), dropped ones included.
    size_t acceptedUploads() const;
    size_t acceptedRecords() const;
    // Wait (real time) until this many uploads, or records, were accepted.
    bool waitForUploads(size_t count, double timeoutSeconds = 5.0) const;
    bool waitForRecords(size_t count, double timeoutSeconds = 5.0) const;
    void clear();

    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;

private:
    std::unique_ptr<HttpServer> server_;
    mutable std::mutex mu_;
    // An upload as kept (LogCollector.cpp defines it: it holds JSON); a list takes an element type
    // that is only declared here.
    struct Upload;
    std::list<Upload> uploads_;
    std::size_t keptBodyBytes_ = 0;
    std::size_t acceptedUploads_ = 0;
    std::size_t acceptedRecords_ = 0;
    bool dropLogged_ = false;
    std::atomic<Mode> mode_{Mode::Accept};
    std::atomic<double> delay_{0};
    std::atomic<size_t> attempts_{0};
};

// Starts a collector (the entry point orvi-loopback uses).
std::unique_ptr<LogCollector> startLogCollector(LogCollector::Options options = {});

}  // namespace orvi::loopback
