// The signalling service on loopback as the SDK meets it: a server-group GET on 127.0.0.1 whose
// candidates are 127.0.0.2, 127.0.0.3 … ; every candidate serves the same HTTP, TCP and KCP ports
// (found free on all of them; a bind that fails is retried with fresh ports), answers HEAD
// "assist/ok.do" (at once, after a delay, or not at all when refused: its HTTP port is closed),
// "session/subscribe.do" (errorcode 0 for a session id whose connection its running socket side
// holds open, else 1 "unknown session"; a restarted socket side counts from before it listens), and
// runs a SignalServer: over TCP package 82 at connect, over KCP package 82 in answer to 81,
// echoing the client id. Rooms (SignalRooms.h) are shared by every candidate: the room calls are
// answered on each candidate's HTTP port, the packages 83–86 on its sockets, and a connection that
// closes leaves its room. Session ids name their candidate ("session-2-1" on 127.0.0.2, "session-2-r1-1"
// after a restart).
//
// Tests script the group reply (status, body), kill and restart a candidate's socket side on the
// same ports, and read every request and package.
#pragma once

#include "testing/loopback/HttpServer.h"
#include "testing/loopback/SignalRooms.h"
#include "testing/loopback/SignalServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::loopback {

class SignalService {
public:
    struct Options {
        int candidates = 2;
        bool kcp = true;                 // announce a UDP port (0 when off)
        bool tcpPortInReply = true;      // false: tcp_socket_port 0 and the port under socket_port
        bool sessionOnSubscribe = true;  // false: package 81 is not answered by itself
    };

    explicit SignalService(Options options);
    SignalService() : SignalService(Options{}) {}
    ~SignalService();

    // "http://127.0.0.1:PORT/orvi/signaling/server/select.do"
    std::string groupUrl() const;
    HttpServer& group() { return *group_; }
    // The default group reply (all candidates in order).
    platform::Json groupReply() const;
    void setGroupReply(Reply reply);

    std::size_t count() const { return candidates_.size(); }
    const std::string& address(std::size_t i) const;
    int httpPort() const { return httpPort_; }
    int tcpPort() const { return tcpPort_; }
    int kcpPort() const { return kcpPort_; }

    HttpServer* http(std::size_t i);
    SignalServer* signal(std::size_t i);
    SignalRooms& rooms() { return *rooms_; }
    // Probe behaviour of one candidate.
    void delayProbe(std::size_t i, double seconds);
    void refuseProbe(std::size_t i);  // closes the candidate's HTTP port
    // The candidate's next `count` subscribes are refused as unknown sessions, their connections
    // left open: the service lost the session between its package 82 and the subscribe.
    void refuseSubscribes(std::size_t i, int count);
    // Kills the candidate's socket side (connections close, ports free) and brings it back.
    void killSignal(std::size_t i);
    void restartSignal(std::size_t i);
    // The next RPC call of that type (room or session, broadcast or unicast) is held `seconds`
    // before the service takes it, as a service frozen on it would: the caller may time out
    // while the call is still delivered afterwards.
    void holdRpc(int64_t type, double seconds);

private:
    struct Candidate;
    struct Holds;
    std::shared_ptr<Holds> holds_;  // shared with the HTTP handlers
    bool tryStart(int httpPort, int tcpPort, int kcpPort);
    std::unique_ptr<SignalServer> makeSignal(Candidate& c, int httpPort, int tcpPort, int kcpPort);
    void installHttp(Candidate& c);

    Options options_;
    std::unique_ptr<SignalRooms> rooms_ = std::make_unique<SignalRooms>();
    std::unique_ptr<HttpServer> group_;
    std::vector<std::unique_ptr<Candidate>> candidates_;
    int httpPort_ = 0;
    int tcpPort_ = 0;
    int kcpPort_ = 0;
};

}  // namespace orvi::loopback
