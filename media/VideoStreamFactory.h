// The encoder streams of a published stream: the factory hands the video send stream a copy of
// the descriptions it was made with, whatever size the call proposes, so the encoder is asked for
// exactly the configured picture size and frame rate. Shared with the call (a shared pointer in
// place of WebRTC's reference count).
#pragma once

#include "media/rtc/call/Call.h"

#include <vector>

// A stream description with the engine's three added fields (stored; nothing reads them yet).
struct EngineVideoStream : webrtc::VideoStream {
    bool live = false;
    int codecOption = 0;
    bool codecFlag = false;
};

class VideoStreamFactory : public webrtc::VideoEncoderConfig::VideoStreamFactoryInterface {
public:
    explicit VideoStreamFactory(std::vector<webrtc::VideoStream> streams) : streams_(std::move(streams)) {}
    std::vector<webrtc::VideoStream> CreateEncoderStreams(int, int,
                                                          const webrtc::VideoEncoderConfig&) override {
        return streams_;
    }

private:
    std::vector<webrtc::VideoStream> streams_;
};
