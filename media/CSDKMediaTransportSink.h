// What the media-server link reports to the engine's transport: lost streams, a socket that could
// not be made, received RTP and RTCP per stream and kind, and receive rates. Every call comes from
// the link's worker thread, with none of the link's locks held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CSDKMediaTransportSink {
public:
    virtual ~CSDKMediaTransportSink() = default;
    // direction 1 publish, 2 play; media type 1 audio, 2 video, 3 both; a missing id is 0.
    virtual void OnStreamLost(int32_t direction, int32_t mediaType, uint32_t videoId, uint32_t audioId) = 0;
    virtual void OnError(int32_t code, const std::string& text) = 0;
    virtual void OnVideoRtp(uint32_t streamId, int32_t senderId, const uint8_t* packet,
                            std::size_t length) = 0;
    virtual void OnVideoRtcp(uint32_t streamId, int32_t senderId, const uint8_t* packet,
                             std::size_t length) = 0;
    virtual void OnAudioRtp(uint32_t streamId, int32_t senderId, const uint8_t* packet,
                            std::size_t length) = 0;
    virtual void OnAudioRtcp(uint32_t streamId, int32_t senderId, const uint8_t* packet,
                             std::size_t length) = 0;
    // Bytes per millisecond received for the stream since the last rate.
    virtual void OnReceiveRate(uint32_t streamId, int64_t rate) = 0;
};
