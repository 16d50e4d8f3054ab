// A loopback media server for tests, benchmarks and the demo: the server side of the media
// control channel on UDP, on 127.0.0.1 and ::1 with one ephemeral port, and the media
// server-group lookup over HTTP or HTTPS.
//
// Control: requests are deciphered with the test control key (kTestControlKey, which tests and
// the demo put into settings "media"."controlKey" with useTestKey) and answered with the reply
// type of their request and {"s_type", "sn", "a_sid", "v_sid", "result"}. Each request type
// answers by a script: a result (0 accepts), a delay, silence, extra copies of the reply, a reply
// from another port, or an older reply code. Copies of a request already answered (the client
// re-sends until its reply arrives) get the same reply again; copies of one still being delayed
// are ignored. Keep-alives are answered with the stream id and 0x10 unless answers are switched
// off.
//
// Relay: media from a publisher's address and port for one of its accepted stream ids goes to
// every player of that id, with the trailing stream id rewritten to the player's own id; RTCP
// from a player goes back to the publisher under the published id. Optional loss, delay, jitter and
// reordering (pairs swapped) apply to relayed datagrams, from a seeded random source.
//
// Several servers: with Options::servers = n, server i listens on 127.0.0.(i+1), all on one port
// (the first also on ::1). They share one stream table, so a stream published on one is relayed
// to players on any other, each player hearing it from its own server's address. Each server can
// refuse every control request (result -1) or fall silent (requests are recorded but nothing is
// answered or relayed, as a server that died).
//
// Lookup: POST "/v1/server/group" answers {"errorcode": 0, "Data": {"server_map": {"rtppub":
// {address: port, …}, "rtpsub": …, "rtppub_live": {}}}} listing every server, or the map a test
// sets; every request is recorded by the HTTP server.
//
// Threads: one worker thread owns both sockets; the test API may be called from any thread.
#pragma once

#include "platform/json/Json.h"
#include "testing/loopback/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvi::loopback {

class MediaService {
public:
    // 32 bytes as 64 hexadecimal digits.
    static constexpr const char* kTestControlKey =
        "6f727669207465737420636f6e74726f6c206b657920666f72206c6f6f706261";
    // Puts kTestControlKey into settings "media"."controlKey" (in-process override).
    static void useTestKey();

    struct Options {
        bool ipv6 = true;        // also serve ::1 (on the same port)
        bool tlsLookup = false;  // the lookup over HTTPS (trust it with trustServer(lookup()))
        bool lookup = true;      // serve the lookup at all
        uint32_t seed = 1;       // random source of the faults
        int servers = 1;         // servers on 127.0.0.1, 127.0.0.2 …
    };

    // How the server answers one request.
    struct Script {
        int32_t result = 0;          // 0 accepts; anything else refuses (no stream is kept)
        double delaySeconds = 0;     // wait before the reply
        bool silent = false;         // never answer
        int duplicates = 0;          // extra copies of each reply
        bool fromOtherPort = false;  // answer from a second socket (a client must ignore it)
        uint8_t replyType = 0;       // 0: the standard reply type; else this one (the old codes)
    };

    struct Faults {
        double loss = 0;           // share of relayed datagrams dropped (0..1)
        double delaySeconds = 0;   // every relayed datagram waits this long
        bool reorder = false;      // relayed datagrams leave in swapped pairs
        double jitterSeconds = 0;  // each relayed datagram waits a further random 0 … this long (seeded)
    };

    // A control request as received.
    struct ControlRequest {
        uint8_t type = 0;
        std::string text;     // the deciphered JSON text
        platform::Json json;  // parsed (null when it was not JSON)
        std::string address;  // sender
        int port = 0;
        std::size_t server = 0;  // the server that heard it
    };

    MediaService() : MediaService(Options{}) {}
    // Binds the sockets and the lookup and starts serving; throws std::runtime_error when it cannot.
    explicit MediaService(Options options);
    ~MediaService();
    MediaService(const MediaService&) = delete;
    MediaService& operator=(const MediaService&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1"; }
    std::size_t serverCount() const;
    std::string address(std::size_t server) const;
    // Per-server scripts (indexes from 0); see the top of this file.
    void setRefusing(std::size_t server, bool refusing);
    void setSilent(std::size_t server, bool silent);
    bool servesIpv6() const { return options_.ipv6; }
    // The lookup URL ("http(s)://127.0.0.1:PORT/v1/server/group") and its server.
    std::string lookupUrl() const;
    HttpServer& lookup() { return *lookup_; }
    // Replaces the "server_map" of the lookup reply (an object of the three lists).
    void setServerMap(platform::Json serverMap);
    platform::Json serverMap() const;

    // The script of every request of a type (0x50, 0x52, 0x54, 0x56) …
    void setScript(uint8_t requestType, Script script);
    // … or of the next one only (queued, in order).
    void scriptNext(uint8_t requestType, Script script);
    void setKeepAliveAnswers(bool on);
    void setFaults(Faults faults);

    // The most recent control requests (the last 1024), in order of arrival.
    std::vector<ControlRequest> requests() const;
    // Distinct requests (re-sent copies counted once) of a type, or of every type with 0.
    std::size_t requestCount(uint8_t type = 0) const;
    bool waitForRequests(std::size_t count, uint8_t type = 0, double timeoutSeconds = 5.0) const;
    std::size_t keepAliveCount(uint32_t streamId) const;
    std::size_t relayedCount() const;  // datagrams sent to players and publishers
    std::size_t mediaReceivedCount() const;
    // RTP datagrams relayed to players, by payload type.
    std::map<int, std::size_t> relayedRtpByPayloadType() const;
    // Stream ids accepted for publishing, and the players of one of them.
    std::vector<uint32_t> publishedIds() const;
    std::vector<uint32_t> playersOf(uint32_t publishedId) const;
    void clearRecords();

    struct Impl;

private:
    Options options_;
    int port_ = 0;
    std::unique_ptr<HttpServer> lookup_;
    std::unique_ptr<Impl> impl_;
};

// Starts a media service for the demo executable with the test key in settings; its port is
// service->port() and its lookup URL service->lookupUrl().
std::unique_ptr<MediaService> startMediaService(MediaService::Options options = {});

}  // namespace orvi::loopback
