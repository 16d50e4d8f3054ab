// Where frames go: renderers and the encoder side of a send stream implement it.
#pragma once

namespace rtc {

template <typename VideoFrameT>
class VideoSinkInterface {
public:
    virtual ~VideoSinkInterface() = default;
    virtual void OnFrame(const VideoFrameT& frame) = 0;
    // A frame the source dropped (for statistics); nothing to show.
    virtual void OnDiscardedFrame() {}
};

}  // namespace rtc
