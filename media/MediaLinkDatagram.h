// The datagrams of the media-server control channel. The last byte of every datagram is its type:
// - control requests (client → server) and replies (server → client): the enciphered JSON (pad
//   count byte and AES blocks, see MediaControlCipher) followed by the type;
// - keep-alive (client → server): 60 bytes, "orviorviorvi", zeros, the stream id at bytes 55..58
//   (little-endian), type 0x09; its answer: at least 5 bytes ending in the stream id and 0x10;
// - media, both ways: the RTP or RTCP packet, the stream id (little-endian) and 0x11.
// Shared by the client link, the loopback media server and the fuzz target of the reader.
#pragma once

#include "media/MediaControlCipher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvi::medialink {

enum : uint8_t {
    kKeepAlive = 0x09,
    kKeepAliveAnswer = 0x10,
    kMedia = 0x11,
    kStartPublish = 0x50,
    kStartPublishReply = 0x51,
    kStopPublish = 0x52,
    kStopPublishReply = 0x53,
    kStartPlay = 0x54,
    kStartPlayReply = 0x55,
    kStopPlay = 0x56,
    kStopPlayReply = 0x57,
    // Older reply codes, with the same four meanings.
    kOldStartPublishReply = 0x27,
    kOldStopPublishReply = 0x29,
    kOldStartPlayReply = 0x31,
    kOldStopPlayReply = 0x33,
};

constexpr std::size_t kKeepAliveSize = 60;
constexpr char kKeepAliveMarker[] = "orviorviorvi";  // 12 bytes, no terminator on the wire
constexpr std::size_t kTrailerSize = 5;              // stream id and type
constexpr std::size_t kMaxCipherBytes = 1024;        // pad count and blocks of one request
constexpr std::size_t kReceiveBufferSize = 1500;
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// s_type of a request: 1 video only, 4 audio only, 5 both.
constexpr int32_t kVideoOnly = 1;
constexpr int32_t kAudioOnly = 4;
constexpr int32_t kVideoAndAudio = 5;
inline bool validStreamType(int64_t sType) {
    return sType == kVideoOnly || sType == kAudioOnly || sType == kVideoAndAudio;
}

uint32_t readLe32(const uint8_t* p);
void appendLe32(std::vector<uint8_t>& out, uint32_t value);

std::array<uint8_t, kKeepAliveSize> makeKeepAlive(uint32_t streamId);
// The stream id of a keep-alive (60 bytes, marker, type 0x09), or nothing.
std::optional<uint32_t> readKeepAlive(std::span<const uint8_t> datagram);
std::vector<uint8_t> makeKeepAliveAnswer(uint32_t streamId);

// Appends packet, stream id and 0x11 to `out`.
void wrapMedia(std::span<const uint8_t> packet, uint32_t streamId, std::vector<uint8_t>& out);
// RTCP when the second byte without its top bit lies in 72..82 (payload types 200..210).
bool isRtcp(std::span<const uint8_t> packet);

// The answer a request type expects (0x50 → 0x51 …); a reply type (also an old one) → the request
// type it answers; 0 for anything else.
uint8_t replyTypeOf(uint8_t requestType);
uint8_t requestTypeOfReply(uint8_t replyType);

// A control reply's members the client relies on.
struct ControlReply {
    uint32_t s_type = 0;
    uint32_t v_sid = 0;
    uint32_t a_sid = 0;
    int32_t result = 0;
    uint32_t sn = 0;
};

// Deciphers the bytes before the type and reads the text up to its first zero byte as JSON
// (comments allowed). Nothing unless the pad count is valid and the text is an object whose
// "s_type", "sn", "a_sid" and "v_sid" are unsigned 32-bit integers and "result" a signed one
// (whole reals in range count).
std::optional<ControlReply> readControlReply(const MediaControlCipher::Key& key,
                                             std::span<const uint8_t> datagram);

// Enciphers a JSON text into a request or reply datagram of the given type; nothing when the text
// or its enciphered form is longer than kMaxCipherBytes.
std::optional<std::vector<uint8_t>> sealControl(const MediaControlCipher::Key& key, const std::string& json,
                                                uint8_t type);
// Deciphers a control datagram (pad count checked) into its text up to the first zero byte.
std::optional<std::string> openControl(const MediaControlCipher::Key& key, std::span<const uint8_t> datagram);

// What a received datagram is, for the receiving side of the link.
struct Received {
    enum class Kind { Ignored, KeepAliveAnswer, Media, Reply } kind = Kind::Ignored;
    uint32_t streamId = 0;            // KeepAliveAnswer, Media
    std::span<const uint8_t> packet;  // Media: without the trailer
    uint8_t requestType = 0;          // Reply: the request type it answers
    ControlReply reply;               // Reply
};
Received readReceived(const MediaControlCipher::Key& key, std::span<const uint8_t> datagram);

}  // namespace orvi::medialink
