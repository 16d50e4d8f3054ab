// Fixed values of RTP as the engine sends and receives it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

constexpr uint8_t kH264PayloadType = 127;
constexpr uint8_t kOpusPayloadType = 120;

// H.264 uses the 90 kHz video clock; Opus the 48 kHz clock of RFC 7587 whatever the codec's own
// sampling rate, so standard peers decode it.
constexpr int kVideoClockRate = 90000;
constexpr int kOpusClockRate = 48000;

// One-byte header extension ids: the transport-wide sequence number goes on every sent packet,
// the video orientation is read on received video.
constexpr uint8_t kTransportSequenceNumberId = 8;
constexpr uint8_t kVideoOrientationId = 4;

// How long sent packets stay available for retransmission.
constexpr int kAudioNackHistoryMs = 200;
constexpr int kVideoNackHistoryMs = 1000;

// Largest RTP payload the packetizers produce; leaves room for IP, UDP, the RTP header with its
// extensions and the media link's trailer inside a 1500-byte MTU.
constexpr size_t kDefaultMaxPayloadSize = 1200;

}  // namespace webrtc
