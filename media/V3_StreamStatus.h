// The media session's record of one published or played stream, kept under the stream key. The
// status fields name the room status that announces a published stream. Copies share one record:
// the session holds it by shared_ptr.
#pragma once

#include "platform/json/RecordFields.h"
#include "sdk/v3/manager/Status.h"

#include <cstdint>
#include <memory>

namespace platform {
class View;
}

struct V3_StreamStatus : Status {
    int32_t publish_stream_id = 0;   // the engine's stream id of a publish
    int32_t publish_video_type = 0;  // 1 audio only, 2 video only, 3 both
    int32_t play_stream_id = 0;      // the engine's stream id of a play
    int32_t play_video_type = 0;
    int64_t publish_aid = 0;
    int64_t publish_vid = 0;
    int64_t play_vid = 0;  // the played stream's ids (the publisher's)
    int64_t play_aid = 0;
    int64_t play_vid_loc = 0;  // this client's own ids for that play
    int64_t play_aid_loc = 0;
    std::shared_ptr<platform::View> svr;  // the render view; not mapped

    using Self = V3_StreamStatus;
    using RecordBase = Status;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(publish_stream_id), ORVI_FIELD(publish_video_type),
                                   ORVI_FIELD(play_stream_id), ORVI_FIELD(play_video_type),
                                   ORVI_FIELD(publish_aid), ORVI_FIELD(publish_vid), ORVI_FIELD(play_vid),
                                   ORVI_FIELD(play_aid), ORVI_FIELD(play_vid_loc), ORVI_FIELD(play_aid_loc));
    }
};
