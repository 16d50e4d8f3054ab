// Network reachability as flags, with a change notification. By default the flags come from the
// system (getifaddrs: any non-loopback interface that is up and has an address makes the network
// reachable; a "wwan…"/"rmnet…" interface alone counts as cellular); a test may inject flags, which
// then hold until cleared. Each Part maps the flags to its own status codes.
//
// On a change (of the system's flags while startNotifier() watches them, or injected) every
// observer is called with the new flags, asynchronously on its queue (main by default), once per
// change. A Part's wrapper posts its own notification from there.
//
// HTTP sessions consult the flags: injected flags without `reachable` fail every request with
// -1009 before any traffic; unreachable system flags turn "host not found" and "cannot connect"
// into -1009 (a request to a loopback server still works on a machine with no other interface).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class DispatchQueue;

struct ReachabilityFlags {
    bool reachable = false;
    bool transientConnection = false;
    bool connectionRequired = false;
    bool cellular = false;
    bool localAddress = false;

    bool operator==(const ReachabilityFlags&) const = default;

    static ReachabilityFlags none() { return {}; }
    static ReachabilityFlags wifi() { return {.reachable = true}; }
    static ReachabilityFlags wwan() { return {.reachable = true, .cellular = true}; }
};

class Reachability {
public:
    using Observer = std::function<void(ReachabilityFlags)>;
    using Token = uint64_t;

    static Reachability& shared();

    // Injected flags when set, else the system's.
    ReachabilityFlags flags() const;
    ReachabilityFlags systemFlags() const;
    bool isInjected() const;

    // Tests: replace the system's flags until clearInjection().
    void inject(ReachabilityFlags flags);
    void clearInjection();

    Token addObserver(Observer observer, std::shared_ptr<DispatchQueue> queue = nullptr);
    void removeObserver(Token token);

    // Watches the system's interfaces (netlink) and posts changes; idempotent.
    bool startNotifier();
    void stopNotifier();

    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

private:
    Reachability() = default;
    void publishIfChanged();
    void monitorLoop(int nlSocket, int wakeFd);

    mutable std::mutex mu_;
    std::optional<ReachabilityFlags> injected_;
    std::optional<ReachabilityFlags> lastPublished_;
    std::map<Token, std::pair<std::shared_ptr<Observer>, std::shared_ptr<DispatchQueue>>> observers_;
    Token nextToken_ = 1;
    std::thread monitor_;
    int wakeFd_ = -1;
};

// Reads the system's flags now.
ReachabilityFlags readSystemReachability();

}  // namespace platform
