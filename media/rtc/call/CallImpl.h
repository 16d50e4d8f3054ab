// The call behind Call::Create: the stream tables (one stream per SSRC and direction), the demux
// of arriving packets to them (Receiver()), and the 10 ms tick that runs their timers on the
// "call.worker" queue. Private to call/ (Call.cpp and the stream files).
#pragma once

#include "media/rtc/call/AudioReceiveStreamImpl.h"
#include "media/rtc/call/AudioSendStreamImpl.h"
#include "media/rtc/call/Call.h"
#include "media/rtc/call/VideoReceiveStreamImpl.h"
#include "media/rtc/call/VideoSendStreamImpl.h"
#include "media/rtc/rtp/RtpExtensions.h"
#include "platform/core/DispatchQueue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webrtc {

class CallImpl final : public Call, public PacketReceiver {
public:
    explicit CallImpl(const Config& config);
    ~CallImpl() override;

    AudioSendStream* CreateAudioSendStream(const AudioSendStream::Config& config) override;
    void DestroyAudioSendStream(AudioSendStream* stream) override { destroy(audioSend_, stream); }
    AudioReceiveStream* CreateAudioReceiveStream(const AudioReceiveStream::Config& config) override;
    void DestroyAudioReceiveStream(AudioReceiveStream* stream) override { destroy(audioReceive_, stream); }
    VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config,
                                           VideoEncoderConfig encoderConfig) override;
    void DestroyVideoSendStream(VideoSendStream* stream) override { destroy(videoSend_, stream); }
    VideoReceiveStream* CreateVideoReceiveStream(VideoReceiveStream::Config config) override;
    void DestroyVideoReceiveStream(VideoReceiveStream* stream) override { destroy(videoReceive_, stream); }

    PacketReceiver* Receiver() override { return this; }

    DeliveryStatus DeliverPacket(MediaType, const uint8_t* data, size_t length,
                                 const PacketTime& packetTime) override;

    TransportSequencer& sequencer() { return sequencer_; }
    const Config& config() const { return config_; }

    // The audio receive stream of a sync group (the worker holds the call's lock).
    AudioReceiveStreamImpl* syncedAudio(const std::string& group);

    // Video receive streams render again at `ms` (rtcNowMs), when a picture held for its sound is
    // due: between ticks, so that it shows when the sound reaches it, not up to a tick later. One
    // wake is pending at a time, the earliest asked for.
    void wakeAt(int64_t ms);

private:
    std::shared_ptr<voe::Channel> voiceChannel(int id) {
        return config_.voice_engine ? config_.voice_engine->channel(id) : nullptr;
    }

    template <class Map, class Stream>
    void destroy(Map& map, Stream* stream) {
        typename Map::mapped_type owned;
        {
            std::lock_guard lock(mu_);
            auto it = std::find_if(map.begin(), map.end(), [&](auto& e) { return e.second.get() == stream; });
            if (it == map.end()) return;
            owned = std::move(it->second);
            map.erase(it);
        }
        worker_->sync([] {});  // a task under way on the worker finishes with the stream first
        owned.reset();
    }

    void routeRtcp(const std::vector<RtcpPacket>& packets);

    // Holds mu_.
    void scheduleTick();

    const Config config_;
    std::shared_ptr<platform::DispatchQueue> worker_;
    std::recursive_mutex mu_;  // the stream tables; held while the worker runs a stream
    bool stopped_ = false;
    uint64_t tickId_ = 0;
    std::optional<std::pair<int64_t, uint64_t>> wake_;  // when, and the clock's id
    TransportSequencer sequencer_{randomSequenceNumber()};
    std::map<uint32_t, std::unique_ptr<AudioSendStreamImpl>> audioSend_;
    std::map<uint32_t, std::unique_ptr<AudioReceiveStreamImpl>> audioReceive_;
    std::map<uint32_t, std::unique_ptr<VideoSendStreamImpl>> videoSend_;
    std::map<uint32_t, std::unique_ptr<VideoReceiveStreamImpl>> videoReceive_;
};

}  // namespace webrtc
