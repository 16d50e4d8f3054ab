/*
 * Turns a server's host text into one numeric address with its family. The process's rules are
 * asked first, and their answer decides whether the system resolver runs at all and whether it may
 * look up names or only read digits. Failures come back as error text.
 */
#include "sdk/mm/signal/SignalAddress.h"

#include "platform/net/HostResolver.h"

#include <netdb.h>
#include <sys/socket.h>

namespace orvi {

namespace {

platform::Result<ResolvedAddress> systemResolve(const std::string& host, bool numericOnly) {
    addrinfo hints{};
    addrinfo* list = nullptr;
    // A mapped address must already be numeric; with this flag a name in its place fails instead
    // of starting a lookup.
    if (numericOnly) hints.ai_flags = AI_NUMERICHOST;
    int rc = getaddrinfo(host.c_str(), nullptr, numericOnly ? &hints : nullptr, &list);
    if (rc != 0) return platform::makeErr(std::string(gai_strerror(rc)));
    platform::Result<ResolvedAddress> out = platform::makeErr(std::string("no usable address"));
    for (addrinfo* it = list; it != nullptr; it = it->ai_next) {
        char text[1025] = {};
        if (getnameinfo(it->ai_addr, it->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // Ends the search with an error; later entries are not tried.
        if (it->ai_family != AF_INET && it->ai_family != AF_INET6) {
            out = platform::makeErr(std::string("unsupported address family"));
            break;
        }
        out = ResolvedAddress{it->ai_family, text};
        break;
    }
    // The loop is left only by break or at its end, so the list is freed on each path.
    freeaddrinfo(list);
    return out;
}

}  // namespace

platform::Result<ResolvedAddress> resolveSignalAddress(std::string_view host) {
    // c_str() ends at a NUL, so "a\0b" would be checked by the rules as three characters but
    // looked up as "a".
    if (host.empty() || host.find('\0') != std::string_view::npos) {
        return platform::makeErr(std::string("empty or malformed address"));
    }
    auto answer = platform::HostResolver::lookup(host);
    switch (answer.kind) {
        case platform::HostResolver::Answer::Kind::Unknown:
            return platform::makeErr(std::string(gai_strerror(EAI_NONAME)));
        case platform::HostResolver::Answer::Kind::Refused:
            return platform::makeErr(std::string("address outside loopback refused"));
        case platform::HostResolver::Answer::Kind::Address:
            return systemResolve(answer.address, true);
        case platform::HostResolver::Answer::Kind::System:
            break;
    }
    return systemResolve(std::string(host), false);
}

}  // namespace orvi
