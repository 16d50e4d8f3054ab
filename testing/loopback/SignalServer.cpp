/*
 * Accepts signalling connections, cuts their byte streams into typed packages and queues pushes
 * back to them. Each transport runs a thread that does the socket work; the server object and the
 * transports share one State, guarded by its mutex. Incoming bytes go through cutSignalFrames to
 * deliver, which records each package, answers some itself and then calls the package handler.
 * Outgoing bytes go through enqueue into a per-connection queue, and a wake-up makes the transport
 * write them. Handlers are copied under the lock and called without it, so they may call back into
 * the server.
 */
#include "testing/loopback/SignalServer.h"

#include "platform/core/Log.h"
#include "platform/core/Thread.h"
#include "platform/json/Json.h"
#include "testing/loopback/HeapTrim.h"
#include "testing/loopback/SignalServerState.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvi::loopback {

namespace {

// Package types the server handles itself: deliver answers 81 with 82 and 252 with 252 when the
// options ask for it.
constexpr uint8_t kSessionOpened = 82;
constexpr uint8_t kSubscribe = 81;
constexpr uint8_t kHeartbeat = 252;

// Rounds up, so a wait of 0.0004 s becomes 1 ms; rounded down it would be 0 and the loop would
// spin until the pause had passed. Negative waits count as 0.
int pollMillis(double seconds) {
    return static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
}

}  // namespace

// Turns 16 random bytes into 32 hex digits, high half first (0xAB gives "ab"). The lock is needed
// because the random device is shared by every calling thread.
std::string signalSessionToken() {
    static std::mutex mu;
    static std::random_device device;
    static const char* digits = "0123456789abcdef";
    std::lock_guard lock(mu);
    std::string out;
    for (int i = 0; i < 16; ++i) {
        unsigned v = device() & 0xFF;
        out.push_back(digits[v >> 4]);
        out.push_back(digits[v & 15]);
    }
    return out;
}

// Called with state.mu held and an id that is still in the map. The entry stays, so its record and
// received packages can still be read; reportClosed later tells the handler and retires it.
// Closing the descriptor is the caller's part.
void markSignalClosedLocked(SignalServer::State& state, SignalServer::ConnectionId id) {
    auto& conn = state.connections.at(id);
    conn.info.open = false;
    conn.dropOutbound();
    conn.inbound.clear();
    // clear() keeps the capacity, and a closed entry may stay in the map for long.
    conn.inbound.shrink_to_fit();
    state.closedUnreported.push_back(id);
    state.changed.notify_all();
}

// Moves every complete package from the front of `inbound` to `out` and leaves an unfinished one
// for the next read. A package is a type byte, a four-byte little-endian body length and the body:
// FC 00 00 00 00 is type 252 with an empty body. Returns false on a package over the limit; the
// ones cut before it are still in `out`.
bool cutSignalFrames(std::string& inbound, std::size_t maxPackage, std::vector<SignalFrame>& out) {
    std::size_t at = 0;
    bool ok = true;
    while (inbound.size() - at >= 5) {
        const auto* p = reinterpret_cast<const unsigned char*>(inbound.data() + at);
        uint64_t length = uint64_t{p[1]} | uint64_t{p[2]} << 8 | uint64_t{p[3]} << 16 | uint64_t{p[4]} << 24;
        // The limit covers the header too, and is tested before asking whether the body has
        // arrived, so an oversized package is refused from its header instead of being buffered.
        // The 64-bit length keeps the + 5 from wrapping.
        if (length + 5 > maxPackage) {
            ok = false;
            break;
        }
        if (inbound.size() - at < length + 5) break;
        out.push_back({p[0], inbound.substr(at + 5, static_cast<std::size_t>(length))});
        at += static_cast<std::size_t>(length) + 5;
    }
    // One erase after the loop moves the remaining bytes once, not once per package.
    inbound.erase(0, at);
    return ok;
}

// Non-blocking, so drainWake returns at once even when there is nothing to read.
LoopTransport::LoopTransport() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

LoopTransport::~LoopTransport() {
    stopLoop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Adds 1 to the eventfd counter, which makes the descriptor readable and ends a running poll.
// Several wakes before the next drain merge into one.
void LoopTransport::wake() {
    uint64_t one = 1;
    ssize_t rc = write(wakeFd_, &one, sizeof one);
    (void)rc;
}

// Reading resets the counter to 0; without it the descriptor would stay readable and each poll
// would return immediately.
void LoopTransport::drainWake() {
    uint64_t value;
    ssize_t rc = read(wakeFd_, &value, sizeof value);
    (void)rc;
}

void LoopTransport::startLoop(std::string name, std::function<void()> body) {
    thread_ = platform::startThread(std::move(name), std::move(body));
}

// The flag is set before the wake, so a loop woken by it finds the flag on its next check. A
// second call finds nothing to join. It must not run on the loop's own thread, which cannot join
// itself.
void LoopTransport::stopLoop() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
}

// TCP: one thread polls the listening socket, every connection and a wake-up descriptor; it
// accepts, reads, and writes the queued chunks when their pause has passed.
struct TcpTransport : LoopTransport {
    // `host` must be a numeric address: a colon selects IPv6 and names are not resolved. Port 0
    // lets the system choose one, and `port` then holds the number actually bound. Throws when the
    // address does not parse or cannot be listened on.
    TcpTransport(SignalServer& server, std::shared_ptr<SignalServer::State> state, const std::string& host,
                 std::size_t maxPackage, int wantedPort = 0)
        : server_(server), state_(std::move(state)), maxPackage_(maxPackage) {
        const bool v6 = host.find(':') != std::string::npos;
        sockaddr_storage addr{};
        socklen_t len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        bool parsed =
            v6 ? inet_pton(AF_INET6, host.c_str(), &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr) == 1
               : inet_pton(AF_INET, host.c_str(), &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr) == 1;
        addr.ss_family = v6 ? AF_INET6 : AF_INET;
        const auto wanted = htons(static_cast<uint16_t>(wantedPort));
        if (v6) {
            reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port = wanted;
        } else {
            reinterpret_cast<sockaddr_in*>(&addr)->sin_port = wanted;
        }
        listenFd_ = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int one = 1;
        // Has to come before bind to have an effect; it allows binding a port that still has old
        // connections in TIME_WAIT.
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (listenFd_ < 0 || !parsed || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listenFd_, 128) != 0) {
            // The destructor does not run for a constructor that throws, so the descriptor is
            // closed here.
            if (listenFd_ >= 0) close(listenFd_);
            throw std::runtime_error("signal server: cannot listen on " + host);
        }
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
        // Started last, because the loop uses the listening descriptor from its first round.
        startLoop("signal-tcp", [this] { loop(); });
    }

    ~TcpTransport() override {
        stop();
        if (listenFd_ >= 0) close(listenFd_);
    }

    // The thread is joined before any descriptor is closed, so none is closed while being polled
    // or read. These connections are only marked as not open: they are not queued for
    // reportClosed, so the close handler does not hear of them. The destructor's repeated call
    // finds the map empty.
    void stop() override {
        stopLoop();
        std::lock_guard lock(state_->mu);
        for (auto& [id, fd] : fds_) {
            close(fd);
            state_->connections[id].info.open = false;
        }
        fds_.clear();
        state_->changed.notify_all();
    }

    int port = 0;

private:
    // Called with state_->mu held. An id no longer in fds_ is ignored, so a descriptor is closed
    // and a closing queued only once.
    void closeLocked(SignalServer::ConnectionId id) {
        auto it = fds_.find(id);
        if (it == fds_.end()) return;
        close(it->second);
        fds_.erase(it);
        markSignalClosedLocked(*state_, id);
    }

    // Writes every chunk that is due; false when the connection failed.
    bool flushLocked(SignalConnectionState& conn, int fd) {
        while (!conn.outbound.empty()) {
            auto& head = conn.outbound.front();
            // The pause applies only before a chunk's first byte; a chunk partly written goes on
            // as soon as the socket takes more. With a pause of 0.02 s and the last chunk finished
            // at 10.00, the next one starts at 10.02 or later.
            if (conn.outboundOffset == 0 && head.pauseBefore > 0 &&
                signalNow() < conn.lastWriteAt + head.pauseBefore) {
                return true;
            }
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default
            // SIGPIPE would end the process.
            ssize_t n = send(fd, head.bytes.data() + conn.outboundOffset,
                             head.bytes.size() - conn.outboundOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full socket buffer or an interruption is no failure: the chunk stays at the head
            // and is tried again.
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            conn.outboundOffset += static_cast<std::size_t>(n);
            // A short write leaves the rest for a later round, with outboundOffset marking where
            // to go on.
            if (conn.outboundOffset < head.bytes.size()) return true;
            conn.popWritten();
            conn.lastWriteAt = signalNow();
        }
        return true;
    }

    // Each round has three steps: under the lock, pick the connections to close, write what is due
    // and build the poll set; without the lock, poll; then read, and hand on what arrived. The
    // wait is at most 0.05 s, so idle limits are checked even when nothing happens.
    void loop() {
        std::vector<uint8_t> buffer(64 * 1024);
        while (!stopping()) {
            // Slots 0 and 1 are fixed, so connection ids[i] is found at pfds[i + 2]. The two lists
            // must grow together.
            std::vector<pollfd> pfds = {{listenFd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
            std::vector<SignalServer::ConnectionId> ids;
            double timeout = 0.05;
            {
                std::lock_guard lock(state_->mu);
                std::vector<SignalServer::ConnectionId> closing;
                for (auto& [id, fd] : fds_) {
                    auto& conn = state_->connections[id];
                    if (conn.closeRequested) {
                        // Collected first and closed after the loop, since closeLocked erases from
                        // the map being walked.
                        closing.push_back(id);
                        continue;
                    }
                    // While reading is paused the silence is the server's own doing, so the idle
                    // limit does not apply.
                    if (!state_->readingPaused &&
                        signalNow() - conn.lastHeardAt > server_.options_.tcpIdleSeconds) {
                        platform::logInfo("SignalServer", "connection {} sent nothing for {} s: closing it",
                                          id, server_.options_.tcpIdleSeconds);
                        closing.push_back(id);
                        continue;
                    }
                    if (!flushLocked(conn, fd)) {
                        closing.push_back(id);
                        continue;
                    }
                    // Even with no events requested, poll still reports hang-ups and errors.
                    short events = state_->readingPaused ? 0 : POLLIN;
                    if (!conn.outbound.empty()) {
                        // Decides between waiting for the socket and waiting for the clock. A
                        // begun chunk is due at once (0 lies in the past). For a chunk still in
                        // its pause POLLOUT is left out, as a writable socket would end each poll
                        // immediately; the timeout shrinks instead: last write at 10.00, pause
                        // 0.03 and now 10.01 give a wait of 0.02 s.
                        double due = conn.outboundOffset > 0
                                         ? 0
                                         : conn.lastWriteAt + conn.outbound.front().pauseBefore;
                        double wait = due - signalNow();
                        if (wait <= 0) {
                            events |= POLLOUT;
                        } else {
                            timeout = std::min(timeout, wait);
                        }
                    }
                    pfds.push_back({fd, events, 0});
                    ids.push_back(id);
                }
                for (auto id : closing) closeLocked(id);
            }
            int ready = poll(pfds.data(), pfds.size(), pollMillis(timeout));
            // After an interrupted poll the revents still hold the zeros they were built with, so
            // the rest of the round does nothing for them.
            if (ready < 0 && errno != EINTR) break;
            if (pfds[1].revents != 0) drainWake();
            if (pfds[0].revents != 0) acceptAll();
            // Packages are gathered here and delivered after the lock is released, because deliver
            // takes the same lock.
            std::vector<std::pair<SignalServer::ConnectionId, std::vector<SignalFrame>>> arrived;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const auto& p = pfds[i + 2];
                if (p.revents == 0) continue;
                std::vector<SignalFrame> frames;
                std::lock_guard lock(state_->mu);
                auto& conn = state_->connections[ids[i]];
                bool failed = false;
                // Hang-ups and errors are read as well: recv returns any remaining data first,
                // then 0 or the error that closes the connection.
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    ssize_t n = recv(p.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                    if (n > 0) {
                        conn.lastHeardAt = signalNow();
                        conn.inbound.append(reinterpret_cast<const char*>(buffer.data()),
                                            static_cast<std::size_t>(n));
                        failed = !cutSignalFrames(conn.inbound, maxPackage_, frames);
                    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        failed = true;
                    }
                }
                if (!failed && (p.revents & POLLOUT) != 0) failed = !flushLocked(conn, p.fd);
                if (failed) closeLocked(ids[i]);
                // Also done for a connection that has just failed, so packages completed before
                // the failure are still delivered.
                if (!frames.empty()) arrived.emplace_back(ids[i], std::move(frames));
            }
            // Delivery comes before the report: reportClosed may erase a closed entry, and deliver
            // drops packages whose connection is no longer in the map.
            for (auto& [id, frames] : arrived) server_.deliver(id, std::move(frames));
            server_.reportClosed();
        }
    }

    // Accepts until the non-blocking call has nothing more to give. The new connections join the
    // poll set in the next round.
    void acceptAll() {
        for (;;) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            int one = 1;
            // Without this, small writes could be held back until earlier ones are acknowledged,
            // which would blur the pauses between chunks.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            SignalServer::ConnectionId id;
            {
                std::lock_guard lock(state_->mu);
                id = state_->nextId++;
                auto& conn = state_->connections[id];
                conn.info.id = id;
                conn.info.transport = SignalTransport::Tcp;
                // Starts the idle limit at the accept, so a client that never sends anything is
                // closed too.
                conn.lastHeardAt = signalNow();
                conn.info.sessionId = server_.sessionIdFor(id);
                conn.info.sessionToken = signalSessionToken();
                state_->order.push_back(id);
                fds_[id] = fd;
                state_->changed.notify_all();
            }
            // Called after the lock is released, since opened takes it again and runs handlers.
            server_.opened(id);
        }
    }

    SignalServer& server_;
    std::shared_ptr<SignalServer::State> state_;
    std::size_t maxPackage_;
    int listenFd_ = -1;
    std::map<SignalServer::ConnectionId, int> fds_;  // open connections (loop thread; guarded by state_->mu)
};

std::unique_ptr<SignalServer::Transport> makeKcpTransport(SignalServer& server,
                                                          std::shared_ptr<SignalServer::State> state,
                                                          const std::string& host, std::size_t maxPackage,
                                                          double idleSeconds, int& port);

SignalServer::SignalServer(Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    // Runs before a transport exists, so handlers registered here are in place for the first
    // connection.
    if (options_.install) options_.install(*this);
    if (options_.tcp) {
        auto tcp = std::make_unique<TcpTransport>(*this, state_, options_.host, options_.maxPackageLength,
                                                  options_.tcpPort);
        tcpPort_ = tcp->port;
        std::lock_guard lock(state_->mu);  // transport threads read the list under this lock
        transports_.push_back(std::move(tcp));
    }
    if (options_.kcp) {
        kcpPort_ = options_.kcpPort;  // in: the port wanted (0: ephemeral); out: the port bound
        auto kcp = makeKcpTransport(*this, state_, options_.host, options_.maxPackageLength,
                                    options_.kcpIdleSeconds, kcpPort_);
        std::lock_guard lock(state_->mu);
        transports_.push_back(std::move(kcp));
    }
}

SignalServer::~SignalServer() {
    stop();
}

// The pointers are copied so that wake runs without the lock. They stay valid because the list is
// changed only in the constructor.
void SignalServer::wakeTransports() {
    std::vector<Transport*> all;
    {
        std::lock_guard lock(state_->mu);
        for (auto& t : transports_) all.push_back(t.get());
    }
    for (auto* t : all) t->wake();
}

// Takes no lock here: a transport's stop waits for its thread, and that thread may need the lock
// to finish its round.
void SignalServer::stop() {
    for (auto& t : transports_) t->stop();
}

// Writes the length lowest byte first, the form cutSignalFrames reads: 300 (0x012C) becomes 2C 01
// 00 00.
std::string SignalServer::frameHeader(uint8_t type, uint32_t bodyLength) {
    std::string out(5, '\0');
    out[0] = static_cast<char>(type);
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<char>((bodyLength >> (8 * i)) & 0xFF);
    return out;
}

std::string SignalServer::frame(uint8_t type, std::string_view body) {
    return frameHeader(type, static_cast<uint32_t>(body.size())) + std::string(body);
}

// The address fields name the HTTP side of the service, not the port the connection came in on.
// "client_id" is left out when empty.
platform::Json SignalServer::sessionRecord(const Connection& connection, std::string_view clientId) const {
    platform::Json body = platform::Json::object();
    body["session_token"] = connection.sessionToken;
    body["session_id"] = connection.sessionId;
    body["server_ip"] = options_.host;
    body["server_port"] = options_.httpPort;
    if (!clientId.empty()) body["client_id"] = std::string(clientId);
    return body;
}

// A handler set later takes effect from the next event, as callers copy it under the lock before
// calling it.
void SignalServer::onOpen(OpenHandler handler) {
    std::lock_guard lock(state_->mu);
    state_->onOpen = std::move(handler);
}

void SignalServer::onSession(OpenHandler handler) {
    std::lock_guard lock(state_->mu);
    state_->onSession = std::move(handler);
}

void SignalServer::onPackage(PackageHandler handler) {
    std::lock_guard lock(state_->mu);
    state_->onPackage = std::move(handler);
}

void SignalServer::onClose(CloseHandler handler) {
    std::lock_guard lock(state_->mu);
    state_->onClose = std::move(handler);
}

// Takes the queued closings off the list under the lock, so each is reported once even if several
// threads call this, then runs the handler without the lock.
void SignalServer::reportClosed() {
    std::vector<Connection> closed;
    CloseHandler handler;
    {
        std::lock_guard lock(state_->mu);
        for (auto id : state_->closedUnreported) closed.push_back(state_->connections.at(id).info);
        state_->closedUnreported.clear();
        handler = state_->onClose;
    }
    if (handler) {
        for (const auto& c : closed) handler(*this, c);
    }
    if (closed.empty()) return;
    bool idle = false;
    {
        std::lock_guard lock(state_->mu);
        // Retired only after the handler has run, so the handler can still look the connection up.
        // The oldest go first: with two kept and 4, 5 and 6 retired in that order, 4 is erased.
        for (const auto& c : closed) state_->retired.push_back(c.id);
        while (state_->retired.size() > options_.keptClosedConnections) {
            auto id = state_->retired.front();
            state_->retired.pop_front();
            state_->connections.erase(id);
            // `order` and `connections` must hold the same ids, because connections() and latest()
            // look up each ordered id with at(), which throws on a missing one.
            std::erase(state_->order, id);
        }
        idle = std::none_of(state_->connections.begin(), state_->connections.end(),
                            [](const auto& entry) { return entry.second.info.open; });
    }
    // The last client gone: what the flood left in the allocator's free lists goes back to the
    // system (freed memory inside a heap is not returned by itself).
    if (idle) trimHeap();
}

std::vector<SignalServer::Connection> SignalServer::connections() const {
    std::lock_guard lock(state_->mu);
    std::vector<Connection> out;
    for (auto id : state_->order) out.push_back(state_->connections.at(id).info);
    return out;
}

// Taken from the id counter and not from the map, so connections already erased still count.
std::size_t SignalServer::acceptedCount() const {
    std::lock_guard lock(state_->mu);
    return state_->nextId - 1;
}

std::optional<SignalServer::Connection> SignalServer::connection(ConnectionId id) const {
    std::lock_guard lock(state_->mu);
    auto it = state_->connections.find(id);
    if (it == state_->connections.end()) return std::nullopt;
    return it->second.info;
}

// Walks the arrival order backwards. A closed connection can be the answer too, as long as its
// entry is kept.
std::optional<SignalServer::Connection> SignalServer::latest(SignalTransport transport) const {
    std::lock_guard lock(state_->mu);
    for (auto it = state_->order.rbegin(); it != state_->order.rend(); ++it) {
        const auto& info = state_->connections.at(*it).info;
        if (info.transport == transport) return info;
    }
    return std::nullopt;
}

// A copy of the packages still recorded, oldest first; deliver may have dropped earlier ones. An
// unknown id gives an empty list.
std::vector<SignalFrame> SignalServer::received(ConnectionId id) const {
    std::lock_guard lock(state_->mu);
    auto it = state_->connections.find(id);
    if (it == state_->connections.end()) return {};
    return {it->second.received.begin(), it->second.received.end()};
}

// Counts across connections and is not lowered when recorded packages are trimmed or a connection
// is erased.
std::size_t SignalServer::receivedCount(uint8_t type) const {
    std::lock_guard lock(state_->mu);
    return state_->receivedByType[type];
}

// `done` is called without the lock, so it may use the server's own look-ups. The wait is cut into
// 10 ms steps because a change between the check and the wait would go unnoticed, and `done` may
// depend on something that does not notify. It is checked once more at the deadline.
bool SignalServer::waitUntil(const std::function<bool()>& done, double timeoutSeconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        if (done()) return true;
        std::unique_lock lock(state_->mu);
        auto next = std::min<std::chrono::steady_clock::time_point>(
            deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        state_->changed.wait_until(lock, next);
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            return done();
        }
    }
}

bool SignalServer::waitForConnections(std::size_t count, double timeoutSeconds) const {
    return waitUntil([&] { return acceptedCount() >= count; }, timeoutSeconds);
}

// Queues bytes for the transport to write; true means queued, not sent. Refused while silent and
// for a connection that is unknown, closed or about to close. A client that lets its queue reach
// the limit loses what is queued and is closed.
bool SignalServer::enqueue(ConnectionId id, std::string bytes) {
    bool queued = false;
    {
        std::lock_guard lock(state_->mu);
        auto it = state_->connections.find(id);
        if (state_->silent || it == state_->connections.end() || !it->second.info.open ||
            it->second.closeRequested) {
            return false;
        }
        auto& conn = it->second;
        if (conn.outboundBytes + bytes.size() + kSignalEntryOverhead > options_.maxOutboundBytes) {
            platform::logWarn(
                "SignalServer",
                "connection {} left {} writes ({} bytes with their overhead) unread: closing it", id,
                conn.outbound.size(), conn.outboundBytes);
            // A write already begun is kept so what the client reads stays framed up to the close.
            while (conn.outbound.size() > (conn.outboundOffset > 0 ? 1u : 0u)) {
                conn.outboundBytes -= conn.outbound.back().bytes.size() + kSignalEntryOverhead;
                conn.outbound.pop_back();
            }
            conn.closeRequested = true;
        } else {
            // Rounds up: 10 bytes in pieces of 4 give (10 + 3) / 4 = 3 pieces of 4, 4 and 2 bytes.
            // Empty input still counts as one entry.
            const std::size_t pieces =
                state_->pieceBytes == 0
                    ? 1
                    : std::max<std::size_t>(1, (bytes.size() + state_->pieceBytes - 1) / state_->pieceBytes);
            // The total must equal the sum over the entries of their bytes plus one overhead each,
            // since that is what is subtracted when an entry is dropped.
            conn.outboundBytes += bytes.size() + pieces * kSignalEntryOverhead;
            if (state_->pieceBytes == 0 || bytes.size() <= state_->pieceBytes) {
                conn.outbound.push_back({std::move(bytes), state_->pieceBytes == 0 ? 0 : state_->piecePause});
            } else {
                for (std::size_t at = 0; at < bytes.size(); at += state_->pieceBytes) {
                    conn.outbound.push_back({bytes.substr(at, state_->pieceBytes), state_->piecePause});
                }
            }
            queued = true;
        }
    }
    // Needed after an overflow too, so the close is noticed without waiting for the poll to time
    // out. It comes after the locked block because wakeTransports takes the lock itself.
    wakeTransports();
    return queued;
}

bool SignalServer::push(ConnectionId id, uint8_t type, std::string_view body) {
    return enqueue(id, frame(type, body));
}

bool SignalServer::push(ConnectionId id, uint8_t type, const platform::Json& body) {
    return push(id, type, std::string_view(body.dump()));
}

// Joins the packages into one queued write, so a client can receive several in a single read.
// splitWrites still applies to the joined bytes.
bool SignalServer::pushCoalesced(ConnectionId id, const std::vector<SignalFrame>& frames) {
    std::string bytes;
    for (const auto& f : frames) bytes += frame(f.type, f.body);
    return enqueue(id, std::move(bytes));
}

// Adds no header; whatever framing the client should see must already be in the bytes.
bool SignalServer::sendRaw(ConnectionId id, std::string bytes) {
    return enqueue(id, std::move(bytes));
}

// Affects only writes queued from now on. A size of 0 turns splitting and pauses off; otherwise
// the pause also precedes the first piece and writes too short to be split.
void SignalServer::splitWrites(std::size_t pieceBytes, double pauseSeconds) {
    std::lock_guard lock(state_->mu);
    state_->pieceBytes = pieceBytes;
    state_->piecePause = pauseSeconds;
}

// Drops what is queued and makes enqueue refuse more, while reading and recording go on. Turning
// it off does not bring dropped writes back.
void SignalServer::setSilent(bool silent) {
    std::lock_guard lock(state_->mu);
    state_->silent = silent;
    if (silent) {
        for (auto& [id, conn] : state_->connections) {
            // A write already begun is finished so the stream stays framed.
            while (conn.outbound.size() > (conn.outboundOffset > 0 ? 1u : 0u)) {
                conn.outboundBytes -= conn.outbound.back().bytes.size() + kSignalEntryOverhead;
                conn.outbound.pop_back();
            }
        }
    }
}

// The wake makes the loops rebuild their poll sets now. On TCP, unread data then fills the socket
// buffers until the client can send no more.
void SignalServer::pauseReading(bool paused) {
    {
        std::lock_guard lock(state_->mu);
        state_->readingPaused = paused;
    }
    wakeTransports();
}

// Only sets a flag: the transport's thread does the closing, so the connection may still be open
// when this returns.
void SignalServer::closeConnection(ConnectionId id) {
    {
        std::lock_guard lock(state_->mu);
        auto it = state_->connections.find(id);
        if (it == state_->connections.end()) return;
        it->second.closeRequested = true;
    }
    wakeTransports();
}

void SignalServer::closeAll() {
    {
        std::lock_guard lock(state_->mu);
        for (auto& [id, conn] : state_->connections) conn.closeRequested = true;
    }
    wakeTransports();
}

// The order matters: the session handler runs before the client can learn its session from package
// 82, and pushes made by the open handler queue up behind that package. Connections that are not
// TCP get no package 82 here.
void SignalServer::opened(ConnectionId id) {
    auto info = connection(id);
    if (!info) return;
    OpenHandler handler, session;
    {
        std::lock_guard lock(state_->mu);
        handler = state_->onOpen;
        session = state_->onSession;
    }
    if (session) session(*this, *info);
    if (info->transport == SignalTransport::Tcp && options_.sessionOnConnect) {
        push(id, kSessionOpened, sessionRecord(*info));
    }
    if (handler) handler(*this, *info);
}

// Takes the packages in order: each is recorded and waiters are notified, then the built-in answer
// is queued, then the handler runs, so the handler's own pushes follow that answer.
void SignalServer::deliver(ConnectionId id, std::vector<SignalFrame> frames) {
    auto info = connection(id);
    if (!info) return;
    for (auto& f : frames) {
        PackageHandler handler;
        {
            std::lock_guard lock(state_->mu);
            ++state_->receivedByType[f.type];
            if (auto it = state_->connections.find(id); it != state_->connections.end()) {
                auto& conn = it->second;
                conn.received.push_back(f);
                conn.receivedBytes += f.body.size() + kSignalEntryOverhead;
                if (conn.received.size() > 1 && conn.receivedBytes > options_.recordedBytesPerConnection &&
                    !conn.trimLogged) {
                    conn.trimLogged = true;
                    platform::logInfo(
                        "SignalServer",
                        "connection {} sent over {} bytes of packages: only the newest are kept", id,
                        options_.recordedBytesPerConnection);
                }
                // Drops the oldest until the record fits, but keeps the newest even if it alone is
                // over the limit. With a limit of 1000 and entries costing 400 each, the third
                // brings 1200 and the first is dropped, leaving 800.
                while (conn.received.size() > 1 && conn.receivedBytes > options_.recordedBytesPerConnection) {
                    conn.receivedBytes -= conn.received.front().body.size() + kSignalEntryOverhead;
                    conn.received.pop_front();
                }
            }
            state_->changed.notify_all();
            // Read again for each package, so a handler replaced while one is handled applies from
            // the next.
            handler = state_->onPackage;
        }
        if (f.type == kHeartbeat && options_.answerHeartbeat) {
            push(id, kHeartbeat, std::string_view());
        } else if (f.type == kSubscribe && options_.sessionOnSubscribe) {
            // A body that is not JSON, or has no string "client_id", is accepted quietly: the
            // session record is still sent, just without a client id.
            platform::JsonParseOptions quiet;
            quiet.logErrors = false;
            auto body = platform::parseJson(f.body, quiet);
            std::string clientId;
            if (body && body->is_object() && body->contains("client_id") &&
                (*body)["client_id"].is_string()) {
                clientId = (*body)["client_id"].get<std::string>();
            }
            push(id, kSessionOpened, sessionRecord(*info, clientId));
        }
        if (handler) handler(*this, *info, f);
    }
}

}  // namespace orvi::loopback
