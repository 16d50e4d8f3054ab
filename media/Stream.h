// The media session's handle of one published or played stream.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class View;
}

struct Stream {
    bool hasVideo = false;
    bool hasAudio = false;
    int32_t contentType = 0;
    int64_t aid = 0;
    int64_t vid = 0;
    std::shared_ptr<platform::View> view;  // where the stream is shown
};
