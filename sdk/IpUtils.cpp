/*
 * Tests text against the private IPv4 ranges and lists the addresses of the host's interfaces. A
 * list comes from the system or from a source set by tests, is reduced to a map keyed by interface
 * and family, and isIpv6 looks for certain keys in that map. The mutex guards only the test
 * source.
 */
#include "sdk/IpUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>

namespace {

// The last branch takes 0 to 199 and leading zeros, as in 007; the first two take 250 to 255 and
// 200 to 249. For 256 no branch consumes all three digits, so the pattern fails.
const char* const kOctet = "(25[0-5]|2[0-4][0-9]|[0-1]?[0-9]?[0-9])";

// Made once and never destroyed: the server selection matches on pool threads, which may still
// be doing so while the process exits and runs the destructors of statics.
const std::regex& pattern(int which) {
    // All three patterns are built on the first call, whichever is asked for; initialization of
    // function statics is thread-safe.
    static const auto* a =
        new std::regex(std::string("^10\\.") + kOctet + "\\." + kOctet + "\\." + kOctet + "$");
    static const auto* b =
        new std::regex(std::string("^172\\.(1[6-9]|3[0-1]|2[0-9])\\.") + kOctet + "\\." + kOctet + "$");
    static const auto* c = new std::regex(std::string("^192\\.168\\.") + kOctet + "\\." + kOctet + "$");
    return which == 0 ? *a : which == 1 ? *b : *c;
}

bool matches(std::string_view ip, int which) {
    // The patterns are short and fixed; bound the input so a long text cannot make the match costly.
    if (ip.size() > 15) return false;
    return std::regex_match(ip.begin(), ip.end(), pattern(which));
}

std::mutex sourceMu;
std::function<std::optional<std::vector<IpUtils::InterfaceAddress>>()> testSource;

std::optional<std::vector<IpUtils::InterfaceAddress>> systemInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<IpUtils::InterfaceAddress> out;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // getifaddrs may list an interface without an address, and the family could not be read
        // from it.
        if (it->ifa_addr == nullptr) continue;
        int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char host[NI_MAXHOST] = {};
        socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // NI_NUMERICHOST keeps this to formatting, with no name lookup; an address that cannot be
        // formatted is skipped.
        if (getnameinfo(it->ifa_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        out.push_back({it->ifa_name, (it->ifa_flags & IFF_UP) != 0, family, host});
    }
    // The names and addresses are already copied into strings, so nothing in the result points
    // into the freed list.
    freeifaddrs(list);
    return out;
}

}  // namespace

bool IpUtils::isLocalAIp(std::string_view ip) {
    return matches(ip, 0);
}
bool IpUtils::isLocalBIp(std::string_view ip) {
    return matches(ip, 1);
}
bool IpUtils::isLocalCIp(std::string_view ip) {
    return matches(ip, 2);
}
bool IpUtils::isLocalIp(std::string_view ip) {
    return isLocalAIp(ip) || isLocalBIp(ip) || isLocalCIp(ip);
}

std::optional<std::map<std::string, std::string>> IpUtils::getIPAddresses(
    const std::vector<InterfaceAddress>& list) {
    std::map<std::string, std::string> out;
    for (const auto& entry : list) {
        if (!entry.up || (entry.family != AF_INET && entry.family != AF_INET6)) continue;
        out[entry.name + (entry.family == AF_INET ? "/ipv4" : "/ipv6")] = entry.address;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::map<std::string, std::string>> IpUtils::getIPAddresses() {
    std::function<std::optional<std::vector<InterfaceAddress>>()> source;
    {
        // The source is copied under the lock and called outside it, so it may take its time or
        // even set another source without a deadlock.
        std::lock_guard lock(sourceMu);
        source = testSource;
    }
    auto list = source ? source() : systemInterfaces();
    if (!list) return std::nullopt;
    return getIPAddresses(*list);
}

bool IpUtils::isIpv6(const std::optional<std::map<std::string, std::string>>& addresses) {
    if (!addresses) return false;
    for (const char* key : {"utun0/ipv6", "en0/ipv6", "pdp_ip0/ipv6"}) {
        auto it = addresses->find(key);
        // rfind from position 0 tests only the prefix. A link-local address does not end the
        // search; the next key is still tried.
        if (it != addresses->end() && it->second.rfind("fe80", 0) != 0) return true;
    }
    return false;
}

bool IpUtils::isIpv6() {
    return isIpv6(getIPAddresses());
}

void IpUtils::setInterfaceSourceForTesting(
    std::function<std::optional<std::vector<InterfaceAddress>>()> source) {
    std::lock_guard lock(sourceMu);
    testSource = std::move(source);
}
