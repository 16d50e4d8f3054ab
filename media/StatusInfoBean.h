// The stream description as the publisher writes it: its JSON text is the "stream_info" member of
// the publisher's "stream" status. Written field by field in declaration order (JsonUtils::toJson:
// numbers always, an absent text left out).
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

struct StatusInfoBean {
    int32_t width = 0;
    int32_t height = 0;
    int64_t aid = 0;
    int64_t vid = 0;
    int32_t start_bitrate = 0;
    int32_t max_bitrate = 0;
    int32_t max_framerate = 0;
    int32_t min_bitrate = 0;
    int32_t target_bitrate = 0;
    int32_t avg_bitrate = 0;
    int32_t content_type = 0;
    int32_t video_type = 0;
    std::optional<std::string> ip;
    int32_t video_codec_code = 0;
    int32_t audio_codec_code = 0;
    std::optional<std::string> server_group;

    using Self = StatusInfoBean;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(width), ORVI_FIELD(height), ORVI_FIELD(aid), ORVI_FIELD(vid),
            ORVI_FIELD(start_bitrate), ORVI_FIELD(max_bitrate), ORVI_FIELD(max_framerate),
            ORVI_FIELD(min_bitrate), ORVI_FIELD(target_bitrate), ORVI_FIELD(avg_bitrate),
            ORVI_FIELD(content_type), ORVI_FIELD(video_type), ORVI_FIELD(ip), ORVI_FIELD(video_codec_code),
            ORVI_FIELD(audio_codec_code), ORVI_FIELD(server_group));
    }
};
