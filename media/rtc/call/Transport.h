// How the call meets the network: a Transport takes the packets a stream sends, a PacketReceiver
// takes the packets that arrive for the call's streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

struct PacketOptions {
    int packet_id = -1;  // the transport-wide sequence number, when the packet carries one
};

class Transport {
public:
    virtual bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions& options) = 0;
    virtual bool SendRtcp(const uint8_t* packet, size_t length) = 0;
    virtual ~Transport() = default;
};

enum class MediaType { ANY, AUDIO, VIDEO, DATA };

struct PacketTime {
    int64_t timestamp = -1;   // arrival time in µs, -1 when unknown
    int64_t not_before = -1;  // earliest possible arrival time, -1 when unknown
};

class PacketReceiver {
public:
    enum DeliveryStatus { DELIVERY_OK, DELIVERY_UNKNOWN_SSRC, DELIVERY_PACKET_ERROR };
    virtual DeliveryStatus DeliverPacket(MediaType media, const uint8_t* packet, size_t length,
                                         const PacketTime& packetTime) = 0;

protected:
    virtual ~PacketReceiver() = default;
};

}  // namespace webrtc
