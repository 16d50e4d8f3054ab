// Where frames come from: a camera source hands each frame to the sinks it was given.
#pragma once

#include "media/rtc/video/VideoSinkInterface.h"

namespace rtc {

// What a sink asks of its source.
struct VideoSinkWants {
    // The sink wants frames already turned upright (rotation 0) rather than tagged with a rotation.
    bool rotationApplied = false;
};

template <typename VideoFrameT>
class VideoSourceInterface {
public:
    virtual ~VideoSourceInterface() = default;
    // Adds `sink`, or updates what it wants when it is already there.
    virtual void AddOrUpdateSink(VideoSinkInterface<VideoFrameT>* sink, const VideoSinkWants& wants) = 0;
    virtual void RemoveSink(VideoSinkInterface<VideoFrameT>* sink) = 0;
};

}  // namespace rtc
