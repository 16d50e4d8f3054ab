// Address tests: the private IPv4 ranges (whole-text matches of their patterns, octets 0–255 with
// up to two leading zeros) and the IPv6 test that decides whether UDP signalling is allowed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IpUtils {
public:
    static bool isLocalAIp(std::string_view ip);  // 10.x.x.x
    static bool isLocalBIp(std::string_view ip);  // 172.16–31.x.x
    static bool isLocalCIp(std::string_view ip);  // 192.168.x.x
    static bool isLocalIp(std::string_view ip);

    // One address of one interface, as the system lists them.
    struct InterfaceAddress {
        std::string name;  // "en0", "eth0" …
        bool up = false;
        int family = 0;       // AF_INET, AF_INET6, others ignored
        std::string address;  // numeric text
    };

    // "<interface>/ipv4" or "<interface>/ipv6" → the last such address of an interface that is up;
    // nothing when the map would be empty or the interface list cannot be read.
    static std::optional<std::map<std::string, std::string>> getIPAddresses();
    static std::optional<std::map<std::string, std::string>> getIPAddresses(
        const std::vector<InterfaceAddress>& list);

    // True when "utun0/ipv6", "en0/ipv6" or "pdp_ip0/ipv6" holds an address that is not link-local
    // ("fe80…"). Those are the phone's interface names: a Linux host has none of them, so the test
    // is false there unless an interface carries such a name.
    static bool isIpv6();
    static bool isIpv6(const std::optional<std::map<std::string, std::string>>& addresses);

    // Tests: replaces the system's interface list (an empty function restores it).
    static void setInterfaceSourceForTesting(
        std::function<std::optional<std::vector<InterfaceAddress>>()> source);
};
