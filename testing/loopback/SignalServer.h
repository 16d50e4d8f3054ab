// A loopback signalling server for tests and the demo: the socket side of the signalling service
// on 127.0.0.1 or another loopback address, ::1 included (TCP, and UDP with KCP), on ephemeral ports.
//
// It frames packages the way the service does (type byte, little-endian body length, body), and
// by default behaves like a signalling server towards one client session per connection:
// - a TCP client that connects receives the session package 82 at once;
// - a subscribe package 81 (UDP) is answered by 82 echoing the subscribe's "client_id";
// - a heartbeat FC 00 00 00 00 is answered by a heartbeat.
// Everything a client sends is recorded per connection. Tests push any package (the pushes 97–114
// of the type table, or bodies of their choosing), and script faults: writes split into pieces
// with pauses or several packages coalesced into one write, silence (nothing is answered or sent,
// the connection stays open), closing a connection, raw bytes for malformed and oversized frames.
//
// Room semantics and the HTTP side are layered on top through the hooks: `onOpen` and `onPackage`
// run on the transport's thread for every new connection and every received package, after the
// default behaviour, and `onClose` for every connection that closes while the server runs (not
// for those that stop() closes), all without the server's lock held, so they may push and close.
// `onSession` runs for every new connection before the client can learn its session (before the
// TCP session package), so that a call the client makes with it at once finds it.
#pragma once

#include "platform/json/JsonFwd.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvi::loopback {

struct SignalFrame {
    uint8_t type = 0;
    std::string body;
};

enum class SignalTransport { Tcp, Kcp };

class SignalServer {
public:
    using ConnectionId = uint64_t;

    struct Options {
        std::string host = "127.0.0.1";
        bool tcp = true;
        bool kcp = true;
        bool answerHeartbeat = true;
        bool sessionOnConnect = true;    // TCP: package 82 as soon as a client connects
        bool sessionOnSubscribe = true;  // package 81 answered by package 82 with its client_id
        int httpPort = 0;                // "server_port" of the session package
        int tcpPort = 0;                 // ports to bind (0: ephemeral)
        int kcpPort = 0;
        // A client package announcing more than this many bytes in total ends its connection.
        std::size_t maxPackageLength = 100000;
        // Session ids are this prefix and the connection's number ("session-1" …).
        std::string sessionPrefix = "session-";
        // A KCP session that delivers nothing for this long is ended as a lost client (UDP has no
        // close). Clients send a heartbeat every 4 s, so half a minute is several missed beats.
        double kcpIdleSeconds = 30.0;
        // A TCP connection that sends nothing for this long is closed (the client heartbeats every
        // 4 s), so a client that went quiet holds no connection for hours.
        double tcpIdleSeconds = 60.0;
        // Memory stays bounded whatever clients send or fail to read. Each connection keeps its
        // most recent packages up to this many body bytes (the newest one always) for tests that
        // inspect them; counts by type cover every package.
        std::size_t recordedBytesPerConnection = 256 << 10;
        // Closed connections stay listed (with their packages) until this many newer ones closed.
        std::size_t keptClosedConnections = 16;
        // Bytes queued for a client that does not read; a write past this closes its connection.
        std::size_t maxOutboundBytes = 8 << 20;
        // Installs the hooks (onSession, onOpen, …) before the server listens, so that no client
        // comes before them.
        std::function<void(SignalServer&)> install = nullptr;
    };

    struct Connection {
        ConnectionId id = 0;
        SignalTransport transport = SignalTransport::Tcp;
        std::string sessionId;
        std::string sessionToken;
        bool open = true;
    };

    using OpenHandler = std::function<void(SignalServer&, const Connection&)>;
    using PackageHandler = std::function<void(SignalServer&, const Connection&, const SignalFrame&)>;
    using CloseHandler = std::function<void(SignalServer&, const Connection&)>;

    SignalServer() : SignalServer(Options{}) {}
    // Binds and starts serving; throws std::runtime_error when it cannot.
    explicit SignalServer(Options options);
    ~SignalServer();
    SignalServer(const SignalServer&) = delete;
    SignalServer& operator=(const SignalServer&) = delete;

    const std::string& host() const { return options_.host; }
    int tcpPort() const { return tcpPort_; }
    int kcpPort() const { return kcpPort_; }

    // The wire form of one package, and a bare header (for frames whose body does not match it).
    static std::string frame(uint8_t type, std::string_view body);
    static std::string frameHeader(uint8_t type, uint32_t bodyLength);
    // The session package body the server sends for a connection.
    platform::Json sessionRecord(const Connection& connection, std::string_view clientId = {}) const;

    void onOpen(OpenHandler handler);
    void onSession(OpenHandler handler);
    void onPackage(PackageHandler handler);
    void onClose(CloseHandler handler);

    // Connections in order of arrival: the open ones and the most recently closed (marked).
    std::vector<Connection> connections() const;
    // Connections accepted since the server started, closed and forgotten ones included.
    std::size_t acceptedCount() const;
    std::optional<Connection> connection(ConnectionId id) const;
    std::optional<Connection> latest(SignalTransport transport) const;
    // The most recent packages a connection sent, in order.
    std::vector<SignalFrame> received(ConnectionId id) const;
    // Packages of one type received on any connection since the server started.
    std::size_t receivedCount(uint8_t type) const;
    // Waits (real time) until `done()` holds; re-checked whenever the server's state changes.
    bool waitUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0) const;
    bool waitForConnections(std::size_t count, double timeoutSeconds = 5.0) const;

    // Queues one package for a connection; false when it is closed, unknown, or the server is silent,
    // or when the client left more than `maxOutboundBytes` unread (its connection is then closed).
    bool push(ConnectionId id, uint8_t type, std::string_view body);
    bool push(ConnectionId id, uint8_t type, const platform::Json& body);
    // Several packages in one write (one KCP message over UDP).
    bool pushCoalesced(ConnectionId id, const std::vector<SignalFrame>& frames);
    // Any bytes, as they are (malformed frames, bare headers).
    bool sendRaw(ConnectionId id, std::string bytes);
    // Every later write goes out in pieces of `pieceBytes` with `pauseSeconds` between them
    // (separate KCP messages over UDP); 0 turns splitting off.
    void splitWrites(std::size_t pieceBytes, double pauseSeconds = 0.005);
    // Silence: nothing is answered or sent (queued writes are dropped); reading goes on.
    void setSilent(bool silent);
    // Stops reading what clients send (their writes back up), or resumes it.
    void pauseReading(bool paused);
    void closeConnection(ConnectionId id);
    void closeAll();

    void stop();

    struct Transport;
    struct State;

private:
    void deliver(ConnectionId id, std::vector<SignalFrame> frames);
    void opened(ConnectionId id);
    // Runs the close hook for the connections the transports closed since the last call, then
    // forgets the oldest closed connections beyond `keptClosedConnections`.
    void reportClosed();
    std::string sessionIdFor(ConnectionId id) const { return options_.sessionPrefix + std::to_string(id); }
    bool enqueue(ConnectionId id, std::string bytes);
    void wakeTransports();

    Options options_;
    int tcpPort_ = 0;
    int kcpPort_ = 0;
    std::shared_ptr<State> state_;
    std::vector<std::unique_ptr<Transport>> transports_;

    friend struct TcpTransport;
    friend struct KcpTransport;
};

}  // namespace orvi::loopback
