// How one engine stream's packets reach the bridge: the binding carries the stream's audio and
// video ids (the sender ids the link checks), the two transports hand WebRTC's packets to it.
#pragma once

#include "media/rtc/call/Transport.h"

#include <cstdint>

namespace webrtc {

class OVRTCUdp;

struct StreamTransportBinding {
    OVRTCUdp* transport = nullptr;
    int32_t audioId = -1;
    int32_t videoId = -1;
    // Each answers true whatever the bridge did with the packet.
    bool SendAudioRtp(const uint8_t* packet, size_t length) const;
    bool SendAudioRtcp(const uint8_t* packet, size_t length) const;
    bool SendVideoRtp(const uint8_t* packet, size_t length) const;
    bool SendVideoRtcp(const uint8_t* packet, size_t length) const;
};

// Owns its binding.
class OVRTCAudioTransport : public Transport {
public:
    explicit OVRTCAudioTransport(StreamTransportBinding* binding) : binding_(binding) {}
    bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions& options) override;
    bool SendRtcp(const uint8_t* packet, size_t length) override;
    ~OVRTCAudioTransport() override { delete binding_; }
    OVRTCAudioTransport(const OVRTCAudioTransport&) = delete;
    OVRTCAudioTransport& operator=(const OVRTCAudioTransport&) = delete;

private:
    StreamTransportBinding* binding_;
};

// Uses the audio transport's binding.
class OVRTCVideoTransport : public Transport {
public:
    explicit OVRTCVideoTransport(StreamTransportBinding* binding) : binding_(binding) {}
    bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions& options) override;
    bool SendRtcp(const uint8_t* packet, size_t length) override;

private:
    StreamTransportBinding* binding_;
};

}  // namespace webrtc
