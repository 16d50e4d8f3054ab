// The engine's call holder: the one WebRTC call (made with the voice engine's audio state, start
// rate 300 kbit/s, no minimum or maximum) and the stream table by engine stream id.
#pragma once

#include "media/MediaEngineStream.h"
#include "media/rtc/call/Call.h"

#include <map>
#include <memory>

class MediaEngineCall {
public:
    explicit MediaEngineCall(webrtc::VoiceEngine* voiceEngine)
        : call_(webrtc::Call::Create({{0, 300000, -1}, voiceEngine})) {}
    // The streams go before the call.
    ~MediaEngineCall() { streams_.clear(); }

    webrtc::Call* call() const { return call_.get(); }
    MediaEngineStream* find(int streamId) const {
        const auto it = streams_.find(streamId);
        return it == streams_.end() ? nullptr : it->second.get();
    }
    void add(int streamId, std::unique_ptr<MediaEngineStream> stream) {
        streams_[streamId] = std::move(stream);
    }
    // False when the id is not in the table.
    bool remove(int streamId) { return streams_.erase(streamId) > 0; }
    size_t size() const { return streams_.size(); }

private:
    std::unique_ptr<webrtc::Call> call_;
    std::map<int, std::unique_ptr<MediaEngineStream>> streams_;
};
