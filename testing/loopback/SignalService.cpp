#include "testing/loopback/SignalService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace orvi::loopback {

namespace {
// Takes over the "session_extend" text of a subscription body (socket 81 or the HTTP call), if any.
void takeSessionExtend(SignalRooms& rooms, const std::string& sessionId, const platform::Json& body) {
    if (!body.is_object()) return;
    auto it = body.find("session_extend");
    if (it != body.end() && it->is_string()) rooms.setSessionExtend(sessionId, it->get<std::string>());
}
}  // namespace

// RPC calls the service holds before it takes them (a service frozen on one request): by type, the
// seconds the next call of that type waits. Stopping the service ends every wait.
struct SignalService::Holds {
    std::mutex mu;
    std::condition_variable cv;
    std::map<int64_t, double> next;
    bool stopping = false;

    void waitIfHeld(const std::string& path, const platform::Json& body) {
        if (path.find("rpc/") == std::string::npos || !body.is_object()) return;
        const auto type = body.find("type");
        if (type == body.end() || !type->is_number_integer()) return;
        std::unique_lock lock(mu);
        auto held = next.find(type->get<int64_t>());
        if (held == next.end()) return;
        const double seconds = held->second;
        next.erase(held);
        cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
    }
};

struct SignalService::Candidate {
    std::string address;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<SignalServer> signal;
    // The socket side whose sessions the subscribe accepts: set before it listens (a restarted
    // server hands out sessions before `signal` holds it), cleared before it goes.
    SignalServer* serving = nullptr;
    std::mutex mu;  // guards signal and serving against the HTTP threads
    std::atomic<double> probeDelay{0};
    int refusedSubscribes = 0;  // under mu
    int restarts = 0;           // session ids of a restarted socket side never repeat earlier ones
};

SignalService::SignalService(Options options) : holds_(std::make_shared<Holds>()), options_(options) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (tryStart(0, 0, 0)) break;
    }
    if (candidates_.empty()) throw std::runtime_error("signal service: no common free ports");
    group_ = std::make_unique<HttpServer>();
    group_->on("GET", "/orvi/signaling/server/select.do", Reply::json(groupReply()));
}

SignalService::~SignalService() {
    {
        std::lock_guard lock(holds_->mu);
        holds_->stopping = true;
    }
    holds_->cv.notify_all();
    if (group_) group_->stop();
    for (auto& c : candidates_) {
        if (c->http) c->http->stop();
    }
    rooms_->clear();
    for (auto& c : candidates_) {
        std::lock_guard lock(c->mu);
        c->signal.reset();
    }
}

std::unique_ptr<SignalServer> SignalService::makeSignal(Candidate& c, int httpPort, int tcpPort,
                                                        int kcpPort) {
    SignalServer::Options signal;
    signal.host = c.address;
    signal.kcp = options_.kcp;
    signal.sessionOnSubscribe = options_.sessionOnSubscribe;
    signal.httpPort = httpPort;
    signal.tcpPort = tcpPort;
    signal.kcpPort = kcpPort;
    signal.sessionPrefix = "session-" + c.address.substr(c.address.rfind('.') + 1) + "-";
    if (c.restarts > 0) signal.sessionPrefix += "r" + std::to_string(c.restarts) + "-";
    SignalRooms* rooms = rooms_.get();
    Candidate* candidate = &c;
    // The hooks are in place before the server listens: a client that keeps reconnecting may come
    // the moment a restarted server opens its ports, and subscribe at once.
    signal.install = [rooms, candidate](SignalServer& server) {
        {
            std::lock_guard lock(candidate->mu);
            candidate->serving = &server;
        }
        // The session joins the rooms before the client learns it: its first call may follow at once.
        server.onSession([rooms](SignalServer& s, const SignalServer::Connection& conn) {
            rooms->openSession(conn.sessionId, conn.sessionToken, &s,
                               [server = &s, id = conn.id](uint8_t type, const std::string& body) {
                                   server->push(id, type, std::string_view(body));
                               });
        });
        server.onPackage(
            [rooms](SignalServer&, const SignalServer::Connection& conn, const SignalFrame& frame) {
                if (frame.type == 81) {
                    auto body = platform::parseJson(frame.body, {.logErrors = false});
                    if (body) takeSessionExtend(*rooms, conn.sessionId, body.value());
                    return;
                }
                rooms->socketPackage(conn.sessionId, frame.type, frame.body);
            });
        server.onClose([rooms](SignalServer&, const SignalServer::Connection& conn) {
            rooms->closeSession(conn.sessionId);
        });
    };
    auto server = std::make_unique<SignalServer>(signal);
    return server;
}

bool SignalService::tryStart(int httpPort, int tcpPort, int kcpPort) {
    std::vector<std::unique_ptr<Candidate>> made;
    try {
        for (int i = 0; i < options_.candidates; ++i) {
            auto c = std::make_unique<Candidate>();
            c->address = "127.0.0." + std::to_string(2 + i);
            HttpServer::Options http;
            http.host = c->address;
            http.port = httpPort;
            c->http = std::make_unique<HttpServer>(http);
            httpPort = c->http->port();
            if (httpPort <= 0) return false;
            c->signal = makeSignal(*c, httpPort, tcpPort, kcpPort);
            tcpPort = c->signal->tcpPort();
            kcpPort = c->signal->kcpPort();
            made.push_back(std::move(c));
        }
    } catch (const std::exception&) {
        return false;  // a port taken on one of the addresses: all go, fresh ports next time
    }
    httpPort_ = httpPort;
    tcpPort_ = tcpPort;
    kcpPort_ = options_.kcp ? kcpPort : 0;
    candidates_ = std::move(made);
    for (auto& c : candidates_) installHttp(*c);
    return true;
}

void SignalService::installHttp(Candidate& c) {
    Candidate* candidate = &c;
    SignalRooms* rooms = rooms_.get();
    c.http->on("POST", "/*", [rooms, holds = holds_](const RecordedRequest& request) {
        const std::string path = request.path.substr(1);
        if (!SignalRooms::isRoomPath(path)) return Reply::withStatus(404);
        auto body = request.json().value_or(platform::Json());
        holds->waitIfHeld(path, body);
        return Reply::json(rooms->call(path, body));
    });
    c.http->on("HEAD", "/assist/ok.do", [candidate](const RecordedRequest&) {
        Reply reply = Reply::text("");
        reply.delaySeconds = candidate->probeDelay.load();
        return reply;
    });
    c.http->on("POST", "/session/subscribe.do", [candidate, rooms](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        const std::string sessionId = body.value("session_id", "");
        std::lock_guard lock(candidate->mu);
        if (candidate->refusedSubscribes > 0) {
            --candidate->refusedSubscribes;
        } else if (candidate->serving && !sessionId.empty()) {
            for (const auto& connection : candidate->serving->connections()) {
                // A closed connection's session has left the service.
                if (connection.sessionId != sessionId || !connection.open) continue;
                takeSessionExtend(*rooms, sessionId, body);
                return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
            }
        }
        return Reply::json({{"errorcode", 1}, {"errormsg", "unknown session"}});
    });
}

void SignalService::holdRpc(int64_t type, double seconds) {
    std::lock_guard lock(holds_->mu);
    holds_->next[type] = seconds;
}

platform::Json SignalService::groupReply() const {
    platform::Json servers = platform::Json::array();
    for (const auto& c : candidates_) servers.push_back(c->address);
    platform::Json reply = {{"client_ip", "127.0.0.1"},
                            {"http_port", httpPort_},
                            {"udp_socket_port", kcpPort_},
                            {"server", servers}};
    if (options_.tcpPortInReply) {
        reply["tcp_socket_port"] = tcpPort_;
    } else {
        reply["tcp_socket_port"] = 0;
        reply["socket_port"] = tcpPort_;
    }
    return reply;
}

void SignalService::setGroupReply(Reply reply) {
    group_->on("GET", "/orvi/signaling/server/select.do", std::move(reply));
}

std::string SignalService::groupUrl() const {
    return group_->url("/orvi/signaling/server/select.do");
}

const std::string& SignalService::address(std::size_t i) const {
    return candidates_.at(i)->address;
}

HttpServer* SignalService::http(std::size_t i) {
    return candidates_.at(i)->http.get();
}

SignalServer* SignalService::signal(std::size_t i) {
    std::lock_guard lock(candidates_.at(i)->mu);
    return candidates_.at(i)->signal.get();
}

void SignalService::delayProbe(std::size_t i, double seconds) {
    candidates_.at(i)->probeDelay.store(seconds);
}

void SignalService::refuseSubscribes(std::size_t i, int count) {
    std::lock_guard lock(candidates_.at(i)->mu);
    candidates_.at(i)->refusedSubscribes = count;
}

void SignalService::refuseProbe(std::size_t i) {
    candidates_.at(i)->http->stop();
}

void SignalService::killSignal(std::size_t i) {
    std::unique_ptr<SignalServer> old;
    {
        std::lock_guard lock(candidates_.at(i)->mu);
        old = std::move(candidates_.at(i)->signal);
        candidates_.at(i)->serving = nullptr;
    }
    if (!old) return;
    old->stop();                    // connections close: none opens after this
    rooms_->closeOwner(old.get());  // its sessions, the last accepted too, leave their rooms
    old.reset();                    // ports free
}

void SignalService::restartSignal(std::size_t i) {
    auto& c = *candidates_.at(i);
    ++c.restarts;
    std::unique_ptr<SignalServer> fresh;
    try {
        fresh = makeSignal(c, httpPort_, tcpPort_, kcpPort_);
    } catch (...) {
        std::lock_guard lock(c.mu);
        c.serving = nullptr;  // the server that failed to listen is gone
        throw;
    }
    std::lock_guard lock(c.mu);
    c.signal = std::move(fresh);
}

}  // namespace orvi::loopback
