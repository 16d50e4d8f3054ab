/*
 * Keeps per-host rules in one process-wide table and answers from it how a connection to a host
 * should be made. Access to the table is under its mutex, and names are lower-cased both when
 * stored and when looked up, so rules match in any letter case. An explicit entry decides first;
 * the loopback-only switch counts only for hosts without one.
 */
#include "platform/net/HostResolver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <map>
#include <mutex>

namespace platform {
namespace {

struct Table {
    std::mutex mu;
    std::map<std::string, HostResolver::Answer> entries;
    bool loopbackOnly = false;
};

// The table is allocated once and never deleted, so threads still running at process exit do not
// meet a destroyed mutex.
Table& table() {
    static Table* t = new Table();
    return *t;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isIpLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

void HostResolver::map(std::string host, std::string address) {
    std::lock_guard lock(table().mu);
    table().entries[lower(host)] = Answer{Answer::Kind::Address, std::move(address)};
}

void HostResolver::markUnknown(std::string host) {
    std::lock_guard lock(table().mu);
    table().entries[lower(host)] = Answer{Answer::Kind::Unknown, {}};
}

void HostResolver::remove(std::string_view host) {
    std::lock_guard lock(table().mu);
    table().entries.erase(lower(host));
}

// Drops the entries but leaves the loopback-only switch as it was.
void HostResolver::reset() {
    std::lock_guard lock(table().mu);
    table().entries.clear();
}

void HostResolver::setLoopbackOnly(bool on) {
    std::lock_guard lock(table().mu);
    table().loopbackOnly = on;
}

bool HostResolver::loopbackOnly() {
    std::lock_guard lock(table().mu);
    return table().loopbackOnly;
}

bool HostResolver::isLoopbackLiteral(std::string_view host) {
    std::string h(host);
    in_addr v4{};
    if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

HostResolver::Answer HostResolver::lookup(std::string_view host) {
    std::string key = lower(host);
    std::lock_guard lock(table().mu);
    if (auto it = table().entries.find(key); it != table().entries.end()) return it->second;
    if (!table().loopbackOnly || key == "localhost" || isLoopbackLiteral(key)) return {};
    return Answer{isIpLiteral(key) ? Answer::Kind::Refused : Answer::Kind::Unknown, {}};
}

}  // namespace platform
