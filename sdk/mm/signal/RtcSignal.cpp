/*
 * Keeps one TCP connection at a time and both sends and receives on it from a single loop. run()
 * opens a connection, reports 0 and repeats step() until that fails; then it closes the socket,
 * reports -1, pauses and tries again. The waits for connecting and for traffic poll a wake
 * descriptor beside the socket, so a wake-up ends them early. The base class supplies the server
 * to try and the bytes to send, and takes the bytes received.
 */
#include "sdk/mm/signal/RtcSignal.h"

#include "platform/core/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Rounded up, so that a short remaining wait such as 0.0004 s becomes 1 ms and not 0, which would
// have poll return at once in a busy loop.
int millis(double seconds) {
    return static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RtcSignal::RtcSignal(RtcSignalObserve* observer, std::vector<CServer> servers)
    : SignalClientBase(observer, std::move(servers), "RtcSignal"), scratch_(kReadChunk) {}

RtcSignal::~RtcSignal() {
    // stopAndJoin comes first because run() uses socket_ and scratch_, which must not be closed or
    // destroyed under it.
    stopAndJoin();
    closeSocket();
}

void RtcSignal::run() {
    while (keepRunning()) {
        if (openConnection()) {
            resetStreams();
            report(0);
            while (keepRunning()) {
                applyHeartbeatRule();
                const bool alive = step();
                passCompleted();
                if (!alive) break;
            }
        }
        closeSocket();
        // Also reached when no connection was opened, so each failed attempt reports -1 again.
        report(-1);
        pause(timings_.reconnectPauseSeconds);
    }
    closeSocket();
}

void RtcSignal::closeSocket() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

bool RtcSignal::openConnection() {
    auto resolved = takeNextServer();
    return resolved && connectTo(resolved->family, resolved->text);
}

bool RtcSignal::connectTo(int family, const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<uint16_t>(port_));
        if (inet_pton(AF_INET, address.c_str(), &in->sin_addr) != 1) return false;
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port_));
        // A link-local address carries its interface as a "%name" suffix: the scope, not the address.
        auto percent = address.find('%');
        std::string bare = address.substr(0, percent);
        if (inet_pton(AF_INET6, bare.c_str(), &in6->sin6_addr) != 1) return false;
        if (percent != std::string::npos) in6->sin6_scope_id = if_nametoindex(address.c_str() + percent + 1);
        length = sizeof(sockaddr_in6);
    }
    socket_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    int one = 1;
    int flags = fcntl(socket_, F_GETFL, 0);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) < 0 ||
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0) {
        // The socket stays open in socket_ here; run() closes it after the failed attempt.
        return false;
    }
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small packages go out at once
    if (connect(socket_, reinterpret_cast<sockaddr*>(&storage), length) == 0) return true;
    if (errno != EINPROGRESS) {
        closeSocket();
        return false;
    }
    const double deadline = steadySeconds() + timings_.connectTimeoutSeconds;
    while (keepRunning()) {
        // Recomputed on each pass, so wake-ups and interrupted polls do not extend the deadline.
        double left = deadline - steadySeconds();
        if (left <= 0) break;
        pollfd fds[2] = {{socket_, POLLOUT, 0}, {wakeFd(), POLLIN, 0}};
        int ready = poll(fds, 2, millis(left));
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) drainWake();
        if (fds[0].revents != 0) {
            int error = 0;
            socklen_t len = sizeof error;
            // A socket also turns writable when the connect has failed; SO_ERROR tells the two
            // apart.
            if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) break;
            return true;
        }
    }
    closeSocket();
    return false;
}

bool RtcSignal::step() {
    takeNextMessage();
    // POLLOUT is asked for only with bytes to send: an idle socket is nearly always writable and
    // would end the poll at once, over and over.
    const bool wantWrite = hasUnsent();
    pollfd fds[2] = {{socket_, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                     {wakeFd(), POLLIN, 0}};
    int ready = poll(fds, 2, millis(timings_.pollSliceSeconds));
    if (ready < 0) return errno == EINTR;
    if (fds[1].revents != 0) drainWake();
    // Hang-up and error go through recv as well, which then returns the remaining data, 0 or the
    // error that ends the connection.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = recv(socket_, scratch_.data(), scratch_.size(), 0);
        if (n < 0) {
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        } else if (n == 0) {
            return false;  // the server closed
        } else if (!receive({scratch_.data(), static_cast<std::size_t>(n)})) {
            platform::logWarn("signal", "package framing lost (a header over {} bytes), connection ends",
                              orvi::PackageReader::kFramingLimit);
            return false;
        }
    }
    if (wantWrite && (fds[0].revents & POLLOUT) != 0) {
        auto pending = unsent();
        // send may take only a part, say 3000 of 5000 bytes; markSent gets that count, so the
        // other 2000 can follow in a later step. MSG_NOSIGNAL makes a write to a closed connection
        // an error instead of a SIGPIPE.
        ssize_t n = send(socket_, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) return false;
        markSent(static_cast<std::size_t>(n));
    }
    return true;
}
