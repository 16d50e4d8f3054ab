// Process-wide name resolution rules that every HTTP session applies before it connects, so tests
// can point service host names at loopback servers and keep all traffic on the machine.
// A mapped name connects to the mapped address (TLS still verifies the original name); a name
// marked unknown fails at once as "host not found"; any other name resolves as usual — unless
// loopback-only mode is on (test processes), where it fails as unknown too, and an IP literal
// outside 127.0.0.0/8 and ::1 fails as "cannot connect".
#pragma once

#include <string>
#include <string_view>

namespace platform {

class HostResolver {
public:
    struct Answer {
        enum class Kind { System, Address, Unknown, Refused };
        Kind kind = Kind::System;
        std::string address;  // Kind::Address: where to connect instead
    };

    static void map(std::string host, std::string address);
    static void markUnknown(std::string host);
    static void remove(std::string_view host);
    static void reset();
    static void setLoopbackOnly(bool on);
    static bool loopbackOnly();

    // What to do for `host` (a name or an IP literal, without brackets).
    static Answer lookup(std::string_view host);
    static bool isLoopbackLiteral(std::string_view host);
};

}  // namespace platform
