// Resolution of a signalling server's address for the socket clients. It follows the process's
// name-resolution rules (platform::HostResolver): a mapped name resolves to its mapped address, a
// name marked unknown fails at once, and in loopback-only mode (tests) every other name fails and
// an address outside loopback is refused, so nothing leaves the machine. Otherwise the system
// resolver answers (no service, no hints) and its first result that converts back to numeric text
// is taken.
#pragma once

#include "platform/core/Result.h"

#include <string>
#include <string_view>

namespace orvi {

struct ResolvedAddress {
    int family = 0;    // AF_INET or AF_INET6
    std::string text;  // numeric address
};

platform::Result<ResolvedAddress> resolveSignalAddress(std::string_view host);

}  // namespace orvi
