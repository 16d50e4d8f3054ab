// One stream's description as the room screens see it: the "stream_info" of a member's "stream"
// status, read from JSON by field name. A stream is named by its audio and video ids (0: that
// medium is not sent). `view` is set on this client only and never mapped.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class View;
}

struct OrviStream {
    int64_t aid = 0;
    int64_t vid = 0;
    std::shared_ptr<platform::View> view;
    int32_t width = 0;
    int32_t height = 0;
    int32_t start_bitrate = 0;
    int32_t max_bitrate = 0;
    int32_t min_bitrate = 0;
    int32_t target_bitrate = 0;
    int32_t avg_bitrate = 0;
    int32_t max_framerate = 0;
    int32_t content_type = 0;  // 2 camera and microphone (all this client publishes), 3 teacher's content
    int32_t video_type = 0;    // 1 audio only, 2 video only, 3 both
    std::optional<std::string> ip;
    int32_t video_codec_code = 0;
    int32_t audio_codec_code = 0;
    std::optional<std::string> server_group;

    OrviStream() = default;
    // Every mapped field in order; the stream id is accepted and not kept.
    OrviStream(int64_t aid, int64_t vid, int32_t width, int32_t height, int32_t startBitrate,
               int32_t maxBitrate, int32_t minBitrate, int32_t targetBitrate, int32_t avgBitrate,
               int32_t maxFramerate, int32_t contentType, int32_t videoType, std::optional<std::string> ip,
               int32_t videoCodecCode, int32_t audioCodecCode, std::optional<std::string> serverGroup,
               int64_t streamId);

    using Self = OrviStream;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(aid), ORVI_FIELD(vid), ORVI_FIELD(width), ORVI_FIELD(height),
            ORVI_FIELD(start_bitrate), ORVI_FIELD(max_bitrate), ORVI_FIELD(min_bitrate),
            ORVI_FIELD(target_bitrate), ORVI_FIELD(avg_bitrate), ORVI_FIELD(max_framerate),
            ORVI_FIELD(content_type), ORVI_FIELD(video_type), ORVI_FIELD(ip), ORVI_FIELD(video_codec_code),
            ORVI_FIELD(audio_codec_code), ORVI_FIELD(server_group));
    }
};
