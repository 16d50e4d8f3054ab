/*
 * Derives flags from the network interfaces and hands changes to observers through their queues.
 * Injecting, clearing an injection and the monitor thread's netlink wake-ups all lead to
 * publishIfChanged(), which compares the current flags with the last published ones. The mutex
 * guards the injected flags, the observers and the monitor's handles; it is not recursive, so it
 * must be free when flags() or publishIfChanged() is called.
 */
#include "platform/net/Reachability.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"

#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr std::string_view kReachabilityTag = "Reachability";
}  // namespace

// Failure to list the interfaces reads as unreachable, with every flag false.
ReachabilityFlags readSystemReachability() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    bool any = false;
    bool nonCellular = false;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        int family = i->ifa_addr->sa_family;
        // An interface can be listed once per address family; link-layer entries are skipped, so a
        // link that is up without an IP address does not count.
        if (family != AF_INET && family != AF_INET6) continue;
        any = true;
        std::string_view name = i->ifa_name != nullptr ? i->ifa_name : "";
        if (name.rfind("wwan", 0) != 0 && name.rfind("rmnet", 0) != 0) nonCellular = true;
    }
    freeifaddrs(list);
    ReachabilityFlags f;
    f.reachable = any;
    // One other interface is enough to clear this: rmnet0 and wlan0 both up give reachable without
    // cellular, rmnet0 alone gives both.
    f.cellular = any && !nonCellular;
    return f;
}

Reachability& Reachability::shared() {
    // Never destroyed, so the monitor thread and queued callbacks can still use it during exit.
    static Reachability* instance = new Reachability();
    return *instance;
}

ReachabilityFlags Reachability::flags() const {
    {
        std::lock_guard lock(mu_);
        if (injected_) return *injected_;
    }
    return readSystemReachability();
}

ReachabilityFlags Reachability::systemFlags() const {
    return readSystemReachability();
}

bool Reachability::isInjected() const {
    std::lock_guard lock(mu_);
    return injected_.has_value();
}

void Reachability::inject(ReachabilityFlags flags) {
    {
        std::lock_guard lock(mu_);
        injected_ = flags;
    }
    // Runs after the scope above has released mu_, which publishIfChanged() takes itself.
    publishIfChanged();
}

void Reachability::clearInjection() {
    {
        std::lock_guard lock(mu_);
        injected_.reset();
    }
    publishIfChanged();
}

Reachability::Token Reachability::addObserver(Observer observer, std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(mu_);
    Token t = nextToken_++;
    observers_[t] = {std::make_shared<Observer>(std::move(observer)), queue ? queue : DispatchQueue::main()};
    // Sets the baseline for later comparisons, so the first publish is not mistaken for a change.
    // The new observer is not called with the current flags.
    if (!lastPublished_) lastPublished_ = injected_ ? *injected_ : readSystemReachability();
    return t;
}

void Reachability::removeObserver(Token token) {
    std::lock_guard lock(mu_);
    observers_.erase(token);
}

void Reachability::publishIfChanged() {
    ReachabilityFlags now = flags();
    std::lock_guard lock(mu_);
    if (lastPublished_ && *lastPublished_ == now) return;
    lastPublished_ = now;
    for (const auto& [token, entry] : observers_) {
        // The block shares ownership of the function, which thus outlives its map entry. The token
        // is looked up again when the block runs, so an observer removed in the meantime is
        // skipped, and the lock is released before the call so that a callback may add or remove
        // observers.
        entry.second->async([this, token = token, fn = entry.first, now] {
            bool present;
            {
                std::lock_guard again(mu_);
                present = observers_.count(token) != 0;
            }
            if (present) (*fn)(now);
        });
    }
}

bool Reachability::startNotifier() {
    std::lock_guard lock(mu_);
    // The thread stays joinable until stopNotifier() moves it out, after which a new start is
    // possible.
    if (monitor_.joinable()) return true;
    int nl = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (nl < 0) {
        logWarn(kReachabilityTag, "netlink socket failed: {}", std::strerror(errno));
        return false;
    }
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(nl, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        logWarn(kReachabilityTag, "netlink bind failed: {}", std::strerror(errno));
        close(nl);
        return false;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    // Read after the bind, so a change from here on is waiting in the socket when the thread
    // starts polling.
    if (!lastPublished_) lastPublished_ = injected_ ? *injected_ : readSystemReachability();
    // The thread gets its own copy, because stopNotifier() resets wakeFd_ while the loop may still
    // be running.
    int wake = wakeFd_;
    monitor_ = startThread("reachability", [this, nl, wake] { monitorLoop(nl, wake); });
    return true;
}

void Reachability::stopNotifier() {
    std::thread t;
    int wake = -1;
    {
        std::lock_guard lock(mu_);
        if (!monitor_.joinable()) return;
        t = std::move(monitor_);
        wake = wakeFd_;
        wakeFd_ = -1;
    }
    uint64_t one = 1;
    (void)!write(wake, &one, sizeof one);
    // Joined without mu_, since the thread may be waiting for it in publishIfChanged(); holding it
    // here would deadlock. The eventfd is closed only afterwards, as the loop polls it until it
    // ends.
    t.join();
    close(wake);
}

void Reachability::monitorLoop(int nl, int wake) {
    char buf[8192];
    for (;;) {
        pollfd fds[2] = {{nl, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked first, so a stop wins over pending interface messages.
        if (fds[1].revents != 0) break;
        if (fds[0].revents != 0) {
            // Drains the queued messages without looking at their content: they only prompt a
            // fresh reading, so a burst ends in one comparison.
            while (recv(nl, buf, sizeof buf, MSG_DONTWAIT) > 0) {
            }
            publishIfChanged();
        }
    }
    close(nl);
}

}  // namespace platform
