// The package types of the signalling socket, in both directions.
#pragma once

#include <cstdint>

namespace orvi {

enum class PackageType : uint8_t {
    // Sent by the client.
    Subscribe = 81,     // subscribe the session (UDP only)
    RpcBroadcast = 83,  // RPC to the whole room
    RpcUnicast = 84,    // RPC to one session
    PkgBroadcast = 85,  // package to the room except the listed sessions
    PkgUnicast = 86,    // package to one session
    // Received and acted on.
    SessionOpened = 82,
    UserIn = 97,
    SessionOff = 98,  // the body is not read
    UserNum = 99,
    UserChanged = 100,
    UserOut = 101,
    Chat = 102,
    UserDisconnect = 103,
    Rpc = 104,
    StatusAdd = 105,
    StatusDelete = 112,
    StatusChanged = 113,
    Pkg = 114,
    // Both ways: the heartbeat, with no body.
    Heartbeat = 252,
};

constexpr int packageTypeValue(PackageType type) {
    return static_cast<int>(type);
}

// True for the types whose body a manager receives (82, 97–105, 112–114). The type is the raw
// byte; a PackageBean's signed type converts back with `static_cast<uint8_t>`.
constexpr bool isHandledPackageType(uint8_t type) {
    return type == 82 || (type >= 97 && type <= 105) || (type >= 112 && type <= 114);
}

}  // namespace orvi
