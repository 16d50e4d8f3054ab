// What the signalling socket clients (TCP and UDP) share with their owner: the server list entry,
// the queued outgoing message and the observer of client events.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// One server to connect to: an address (numeric IPv4 or IPv6, or a name the resolver knows) and a port.
struct CServer {
    std::string address;
    int32_t port = 0;
};

// One queued outgoing package with the id passed back in its sent notification (1 for packages
// of the link owner, -1 for heartbeats).
class CMsg {
public:
    CMsg(const char* data, int32_t length, int32_t msgId)
        : data_(new char[static_cast<std::size_t>(length)]), length_(length), msgId_(msgId) {
        std::memcpy(data_.get(), data, static_cast<std::size_t>(length));
    }
    const char* data() const { return data_.get(); }
    int32_t length() const { return length_; }
    int32_t msgId() const { return msgId_; }

private:
    std::unique_ptr<char[]> data_;
    int32_t length_;
    int32_t msgId_;
};

// Client events, all called on the client's worker thread. OnReceive hands over one whole package
// (from its type byte) that is valid only during the call.
class RtcSignalObserve {
public:
    virtual ~RtcSignalObserve() = default;
    virtual void OnReceive(const char* data, int32_t length, int32_t status) = 0;
    // 0: connected (UDP: the session exists); -1: a connection or an attempt ended; -2 (UDP): as
    // many attempts as there are servers have ended since the last success.
    virtual void OnStatus(int32_t status, std::string address, int32_t port) = 0;
    // The last byte of a queued message has been handed to the socket.
    virtual void OnSent(uint32_t msgId, int32_t status) = 0;
};
