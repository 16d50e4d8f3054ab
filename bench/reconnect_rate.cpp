// Reconnection during an outage: one member (the SDK's session connection, over TCP) against the
// loopback signalling service. Once the session is up, the socket side of every candidate is
// killed for the outage, and a plain listener on each candidate's TCP port takes every dial and
// closes it at once (a service that is down but still accepts: the dials can be counted). Printed:
// per second of the outage, the member's connects (signalling dials and HTTP requests, one
// connection each: server-group look-ups and probes) and its look-ups; then how long after the
// restart the session is back.
//
// Usage: reconnect_rate [--seconds S] [--candidates N] [--ceiling S]   (--ceiling: the back-off's
// ceiling instead of the SDK's, to compare)
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/SignalService.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orvi::loopback::runUntil;
using orvi::loopback::SignalService;

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";

// Accepts on one address and port and closes each connection at once, counting them.
class Refuser {
public:
    Refuser(const std::string& address, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 128) != 0) {
            fmt::print(stderr, "cannot listen on {}:{}\n", address, port);
            std::exit(1);
        }
        thread_ = std::thread([this] {
            for (;;) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0) {
                        ++count;
                        close(c);
                    }
                }
                if (stop_) return;
            }
        });
    }
    ~Refuser() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::atomic<std::size_t> count{0};

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::size_t httpRequests(SignalService& service) {
    std::size_t n = service.group().requestCount();
    for (std::size_t i = 0; i < service.count(); ++i) n += service.http(i)->requestCount();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    int candidates = 2;
    double ceiling = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::stod(argv[++i]);
        } else if (std::strcmp(argv[i], "--candidates") == 0 && i + 1 < argc) {
            candidates = std::stoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ceiling") == 0 && i + 1 < argc) {
            ceiling = std::stod(argv[++i]);
        } else {
            fmt::print(stderr, "usage: reconnect_rate [--seconds S] [--candidates N] [--ceiling S]\n");
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    char home[] = "/tmp/reconnect_rate.XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("ORVI_HOME", home, 1);
    platform::Log::shared().setConsoleLevel(platform::LogLevel::Error);

    if (ceiling >= 0) {
        auto timings = orvi::SdkTimings::current();
        timings.reconnectCeilingSeconds = ceiling;
        orvi::SdkTimings::set(timings);
    }
    fmt::print("back-off from {} s up to {} s\n", orvi::SdkTimings::current().reconnectPauseSeconds,
               orvi::SdkTimings::current().reconnectCeilingSeconds);
    SignalService service({.candidates = candidates});
    OrviSDK::udp(false);
    OrviSDK::init(kAppKey, 3);
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    auto manager = OrviSDKManager::getConnectManager();
    bool connected = false;
    manager->connect("user-1", "", Receipt<>::init([&] { connected = true; }, nullptr));
    if (!runUntil([&] { return connected; }, 10.0)) {
        fmt::print(stderr, "no session before the outage\n");
        return 1;
    }

    std::vector<std::unique_ptr<Refuser>> refusers;
    for (std::size_t i = 0; i < service.count(); ++i) {
        service.killSignal(i);
        refusers.push_back(std::make_unique<Refuser>(service.address(i), service.tcpPort()));
    }
    const auto dials = [&] {
        std::size_t n = 0;
        for (const auto& r : refusers) n += r->count;
        return n;
    };
    fmt::print("outage of {:.0f} s, {} candidate(s); per second: connects (look-ups)\n", seconds, candidates);
    std::vector<std::size_t> connects, attempts;
    std::size_t lookups = service.group().requestCount(), sent = httpRequests(service) + dials();
    for (int s = 0; s < static_cast<int>(seconds); ++s) {
        orvi::loopback::settle(1.0);
        const std::size_t l = service.group().requestCount(), c = httpRequests(service) + dials();
        attempts.push_back(l - lookups);
        connects.push_back(c - sent);
        lookups = l;
        sent = c;
    }
    std::string perSecond;
    std::size_t total = 0, totalLookups = 0;
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        perSecond += fmt::format("{}{}({})", i ? " " : "", connects[i], attempts[i]);
        total += connects[i];
        totalLookups += attempts[i];
    }
    fmt::print("{}\n", perSecond);
    fmt::print("{} connects ({} dials, {} look-ups) in {:.0f} s: {:.2f} a second\n", total, dials(),
               totalLookups, seconds, static_cast<double>(total) / seconds);

    refusers.clear();
    const auto restarted = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < service.count(); ++i) service.restartSignal(i);
    const bool back = runUntil([&] { return manager->isConnect(); }, 30.0);
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count();
    fmt::print("session {} {:.2f} s after the restart\n", back ? "back" : "not back", after);
    manager->disconnect();
    return back ? 0 : 1;
}
