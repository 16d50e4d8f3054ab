/*
 * Builds, classifies and opens the datagrams exchanged with a media server. On the way out,
 * sealControl enciphers a JSON text and appends its type, while wrapMedia and the keep-alive
 * makers write plain bytes. On the way in, readReceived decides by the last byte and passes
 * control replies on through openControl, parseObject and readUInt, so a reply is either complete
 * or not reported. The functions share no state and signal malformed input by an empty result or
 * the kind Ignored.
 */
#include "media/MediaLinkDatagram.h"

#include <algorithm>
#include <cstring>
#include <json/json.h>
#include <memory>

namespace orvi::medialink {

uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void appendLe32(std::vector<uint8_t>& out, uint32_t value) {
    // The lowest byte goes first whatever the machine's own order: 0x01020304 is appended as 04 03
    // 02 01, which readLe32 turns back into the same value.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::array<uint8_t, kKeepAliveSize> makeKeepAlive(uint32_t streamId) {
    std::array<uint8_t, kKeepAliveSize> out{};
    std::memcpy(out.data(), kKeepAliveMarker, 12);
    for (int i = 0; i < 4; ++i) out[55 + i] = static_cast<uint8_t>(streamId >> (8 * i));
    out[59] = kKeepAlive;
    return out;
}

std::optional<uint32_t> readKeepAlive(std::span<const uint8_t> datagram) {
    // The size is compared first, so back() and the marker comparison run only on a datagram of
    // the full 60 bytes.
    if (datagram.size() != kKeepAliveSize || datagram.back() != kKeepAlive ||
        std::memcmp(datagram.data(), kKeepAliveMarker, 12) != 0) {
        return std::nullopt;
    }
    return readLe32(datagram.data() + 55);
}

std::vector<uint8_t> makeKeepAliveAnswer(uint32_t streamId) {
    // The leading zero makes the answer six bytes long. Readers count the id from the end, so this
    // byte does not move it.
    std::vector<uint8_t> out{0};
    appendLe32(out, streamId);
    out.push_back(kKeepAliveAnswer);
    return out;
}

void wrapMedia(std::span<const uint8_t> packet, uint32_t streamId, std::vector<uint8_t>& out) {
    out.insert(out.end(), packet.begin(), packet.end());
    appendLe32(out, streamId);
    out.push_back(kMedia);
}

// Packet type 200 is 0xC8; without the top bit it is 0x48, or 72. In RTP that top bit is the
// marker, so an RTP payload type in 72..82 would be taken for RTCP.
bool isRtcp(std::span<const uint8_t> packet) {
    if (packet.size() < 2) return false;
    const int type = packet[1] & 0x7f;
    return type >= 72 && type <= 82;
}

uint8_t replyTypeOf(uint8_t requestType) {
    switch (requestType) {
        case kStartPublish:
        case kStopPublish:
        case kStartPlay:
        case kStopPlay:
            // Each of these request codes is directly followed by its reply code, so a new request
            // type needs the same spacing to be added here.
            return static_cast<uint8_t>(requestType + 1);
        default:
            return 0;
    }
}

uint8_t requestTypeOfReply(uint8_t replyType) {
    switch (replyType) {
        case kStartPublishReply:
        case kOldStartPublishReply:
            return kStartPublish;
        case kStopPublishReply:
        case kOldStopPublishReply:
            return kStopPublish;
        case kStartPlayReply:
        case kOldStartPlayReply:
            return kStartPlay;
        case kStopPlayReply:
        case kOldStopPlayReply:
            return kStopPlay;
        default:
            // readReceived relies on 0 meaning "not a reply": it then leaves the datagram ignored.
            return 0;
    }
}

std::optional<std::vector<uint8_t>> sealControl(const MediaControlCipher::Key& key, const std::string& json,
                                                uint8_t type) {
    if (json.size() > kMaxCipherBytes) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(json.size() + 18);
    MediaControlCipher::Encrypt(key, reinterpret_cast<const uint8_t*>(json.data()), json.size(), out);
    // Checked again because the enciphered form is longer than the text: 1024 bytes of JSON pass
    // the first check, but with the pad count they exceed the limit.
    if (out.size() > kMaxCipherBytes) return std::nullopt;
    out.push_back(type);
    return out;
}

std::optional<std::string> openControl(const MediaControlCipher::Key& key,
                                       std::span<const uint8_t> datagram) {
    // The shortest accepted datagram has one body byte and the type.
    if (datagram.size() < 2 || datagram.size() > kReceiveBufferSize) return std::nullopt;
    const auto body = datagram.first(datagram.size() - 1);
    // D8: a pad count that Encrypt cannot have written marks a forged or broken datagram.
    if (!MediaControlCipher::padCountValid(body.data(), body.size())) return std::nullopt;
    std::vector<uint8_t> plain;
    plain.reserve(body.size());
    MediaControlCipher::Decrypt(key, body.data(), body.size(), plain);
    // Without a zero byte, find gives the end and the whole plain text is kept.
    const auto end = std::find(plain.begin(), plain.end(), uint8_t{0});
    return std::string(plain.begin(), end);
}

namespace {

std::optional<Json::Value> parseObject(const std::string& text) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
    // An empty object is refused like a text that is no object at all.
    if (!root.isObject() || root.empty()) return std::nullopt;
    return root;
}

bool readUInt(const Json::Value& object, const char* name, uint32_t& out) {
    // A missing member reads as null here and is refused, as are negative numbers, numbers above
    // 4294967295 and numeric texts.
    const Json::Value& v = object[name];
    if (v.isNull() || !v.isUInt()) return false;
    out = v.asUInt();
    return true;
}

}  // namespace

std::optional<ControlReply> readControlReply(const MediaControlCipher::Key& key,
                                             std::span<const uint8_t> datagram) {
    auto text = openControl(key, datagram);
    if (!text) return std::nullopt;
    auto root = parseObject(*text);
    if (!root) return std::nullopt;
    ControlReply reply;
    const Json::Value& result = (*root)["result"];
    if (!readUInt(*root, "s_type", reply.s_type) || !readUInt(*root, "sn", reply.sn) ||
        !readUInt(*root, "a_sid", reply.a_sid) || !readUInt(*root, "v_sid", reply.v_sid) || result.isNull() ||
        !result.isInt()) {
        return std::nullopt;
    }
    reply.result = result.asInt();
    return reply;
}

Received readReceived(const MediaControlCipher::Key& key, std::span<const uint8_t> datagram) {
    Received r;
    // Anything shorter than the trailer stays Ignored, so the id reads below never start before
    // the datagram.
    if (datagram.size() < kTrailerSize) return r;
    const uint8_t type = datagram.back();
    if (type == kKeepAliveAnswer) {
        r.kind = Received::Kind::KeepAliveAnswer;
        r.streamId = readLe32(datagram.data() + datagram.size() - kTrailerSize);
    } else if (type == kMedia) {
        r.kind = Received::Kind::Media;
        r.streamId = readLe32(datagram.data() + datagram.size() - kTrailerSize);
        r.packet = datagram.first(datagram.size() - kTrailerSize);
    } else if (const uint8_t request = requestTypeOfReply(type)) {
        auto reply = readControlReply(key, datagram);
        // A reply that cannot be deciphered or lacks a member leaves the kind at Ignored, and the
        // caller sees no half-filled reply.
        if (!reply) return r;
        r.kind = Received::Kind::Reply;
        r.requestType = request;
        r.reply = *reply;
    }
    return r;
}

}  // namespace orvi::medialink
