/*
 * Publishes a synthetic audio and video stream into a loopback room. publish() takes two ids from
 * the room, gives them to a Sender that opens the media link and starts a thread, then announces
 * the status. On that thread run() works in 20 ms ticks, encoding a tone and a drawn picture and
 * sending the audio packets itself; encoded pictures come back through OnEncodedImage, which sends
 * them. The threads share a stop flag under a mutex and two atomic packet counts. Withdrawing the
 * status does not stop the media; destroying the Sender does.
 */
#include "testing/loopback/StreamPublisher.h"

#include "media/MediaLinkDatagram.h"
#include "media/MediaServerLink.h"
#include "media/StatusInfoBean.h"
#include "media/rtc/audio/AudioEncoderOpus.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/video/I420Buffer.h"
#include "sdk/JsonUtils.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <span>
#include <thread>
#include <vector>

namespace orvi::test {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// run() draws a picture every 1000 / kPacketMs / kFramesPerSecond ticks, here 50 / 10 = 5. Above
// 50 frames a second that integer division gives 0, and the modulo in run() would divide by zero.
constexpr int kFramesPerSecond = 10;
constexpr int kSampleRate = 48000;
constexpr int kPacketMs = 20;
// Both payload types go into the publish request and into the packetizers, and the two uses must
// agree.
constexpr int kAudioPayloadType = 120;
constexpr int kVideoPayloadType = 127;

// Swallows the link's receive side: a publisher only sends.
class NoSink : public CSDKMediaTransportSink {
public:
    void OnStreamLost(int32_t, int32_t, uint32_t, uint32_t) override {}
    void OnError(int32_t, const std::string&) override {}
    void OnVideoRtp(uint32_t, int32_t, const uint8_t*, std::size_t) override {}
    void OnVideoRtcp(uint32_t, int32_t, const uint8_t*, std::size_t) override {}
    void OnAudioRtp(uint32_t, int32_t, const uint8_t*, std::size_t) override {}
    void OnAudioRtcp(uint32_t, int32_t, const uint8_t*, std::size_t) override {}
    void OnReceiveRate(uint32_t, int64_t) override {}
};

}  // namespace

// The media link, the two encoders and the thread that feeds them.
struct StreamPublisher::Sender : webrtc::EncodedImageCallback {
    Sender(uint32_t aid, uint32_t vid) : aid(aid), vid(vid) {
        link.SetSink(&sink);
        link.SetUserId("publisher " + std::to_string(vid));
        link.EnableWaitForReply();
    }
    // The thread uses the link and the packetizers, so it is joined before the link stops and the
    // members go. After a failed start() there is no thread to join.
    ~Sender() override {
        {
            std::lock_guard lock(mu);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        link.Stop();
    }

    // The thread starts last, so no packet is sent before StartPublish has succeeded. On failure
    // the link is left for the destructor to stop.
    bool start(const loopback::MediaService& media) {
        if (link.Start() != 0) return false;
        MediaServerLink::StreamRequest request;
        request.videoCodec = "H264";
        request.videoPayloadType = kVideoPayloadType;
        request.width = kWidth;
        request.height = kHeight;
        request.audioCodec = "opus";
        request.audioPayloadType = kAudioPayloadType;
        request.sampleRate = kSampleRate;
        request.serverAddress = media.address();
        request.serverPort = media.port();
        if (link.StartPublish(orvi::medialink::kVideoAndAudio, vid, static_cast<int32_t>(vid), aid,
                              static_cast<int32_t>(aid), request) != 0)
            return false;
        thread = std::thread([this] { run(); });
        return true;
    }

    // The encoder hands its NAL units without start codes, one per fragmentation entry: they are
    // packetized one by one, as the engine's sender does (read as one Annex-B access unit they made
    // a single NAL unit no player could decode).
    Result OnEncodedImage(const webrtc::EncodedImage& image, const webrtc::CodecSpecificInfo*,
                          const webrtc::RTPFragmentationHeader* fragmentation) override {
        // The spans point into the encoder's buffer and are used only within this call. Without a
        // fragmentation header the list stays empty.
        std::vector<std::span<const uint8_t>> units;
        for (size_t n = 0; fragmentation && n < fragmentation->size(); ++n)
            units.emplace_back(image.buffer + fragmentation->fragmentationOffset[n],
                               fragmentation->fragmentationLength[n]);
        for (const auto& packet : video.packetizeNalUnits(units, image.timestamp)) {
            if (link.SendVideoRtp(static_cast<int32_t>(vid), packet.data().data(), packet.size()) == 0)
                ++videoSent;
        }
        return {};
    }

    void run() {
        auto opus = webrtc::AudioEncoderOpus::Create({});
        auto encoder = webrtc::H264Encoder::Create(0, false);
        webrtc::VideoCodec codec;
        codec.width = kWidth;
        codec.height = kHeight;
        codec.startBitrate = codec.targetBitrate = 300;
        codec.minBitrate = 50;
        codec.maxBitrate = 500;
        codec.maxFramerate = kFramesPerSecond;
        const bool videoReady = encoder && encoder->InitEncode(&codec, 1, 1200) == 0;
        if (videoReady) encoder->RegisterEncodeCompleteCallback(this);
        auto picture = webrtc::I420Buffer::Create(kWidth, kHeight);

        const int samplesPer10Ms = kSampleRate / 100;
        std::vector<int16_t> tone(samplesPer10Ms);
        std::vector<uint8_t> encoded;
        uint32_t audioTimestamp = 0;
        int64_t sample = 0;
        auto next = std::chrono::steady_clock::now();
        for (int64_t tick = 0;; ++tick) {
            {
                std::unique_lock lock(mu);
                // True only when stopping is set, even if the deadline has already passed; a plain
                // timeout gives false and the tick goes ahead.
                if (wake.wait_until(lock, next, [this] { return stopping; })) return;
            }
            // Counted from the previous deadline and not from the current time, so the ticks after
            // a slow one catch up and the stream does not drift.
            next += std::chrono::milliseconds(kPacketMs);
            for (int part = 0; part < kPacketMs / 10 && opus; ++part) {
                for (auto& s : tone)
                    s = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 *
                                                             static_cast<double>(sample++) / kSampleRate));
                encoded.clear();
                auto info = opus->Encode(audioTimestamp, tone, encoded);
                audioTimestamp += samplesPer10Ms;
                // A part that only fills the encoder's buffer yields 0 bytes, and nothing is sent.
                // The timestamp has already moved on by 480, so it counts samples and not packets.
                if (!info || info.value().encodedBytes == 0) continue;
                if (auto packet = audio.packetize(encoded);
                    packet &&
                    link.SendAudioRtp(static_cast<int32_t>(aid), packet->data().data(), packet->size()) == 0)
                    ++audioSent;
            }
            if (videoReady && tick % (1000 / kPacketMs / kFramesPerSecond) == 0) {
                // A grey picture with a bright bar that moves one step a frame.
                const int64_t frame = tick / (1000 / kPacketMs / kFramesPerSecond);
                // setBlack leaves the colour planes neutral; the luma it wrote is then replaced by
                // 96 over the full stride, which gives the grey.
                picture->setBlack();
                std::memset(picture->mutableDataY(), 96, static_cast<size_t>(picture->strideY() * kHeight));
                // The bar steps 8 pixels a frame and is back at the left edge after 40 frames. At
                // its last position, 312, only 8 of its 16 pixels fit; without the min it would be
                // written past the row's width.
                const int bar = static_cast<int>(frame * 8 % kWidth);
                for (int y = 0; y < kHeight; ++y)
                    std::memset(picture->mutableDataY() + y * picture->strideY() + bar, 235,
                                static_cast<size_t>(std::min(16, kWidth - bar)));
                // A key frame every second: players join at any time.
                const std::vector<webrtc::FrameType> types{
                    frame % kFramesPerSecond == 0 ? webrtc::kVideoFrameKey : webrtc::kVideoFrameDelta};
                // Both times come from the frame number and not from the clock: frame 3 gets 27000
                // on the 90 kHz RTP clock and 300 ms.
                encoder->Encode(
                    webrtc::VideoFrame(picture, static_cast<uint32_t>(frame * 90000 / kFramesPerSecond),
                                       frame * 1000 / kFramesPerSecond, webrtc::kVideoRotation_0),
                    nullptr, &types);
            }
        }
    }

    // Declared first because members are initialized in this order and both packetizers read the
    // ids for their ssrc.
    const uint32_t aid, vid;
    // Declared before the link that is given its address, so it is destroyed after the link.
    NoSink sink;
    MediaServerLink link;
    webrtc::OpusPacketizer audio{{.ssrc = aid, .payloadType = kAudioPayloadType}};
    webrtc::H264Packetizer video{{.ssrc = vid, .payloadType = kVideoPayloadType}};
    // Only packets for which the link returned 0 are counted. Atomic because the test thread may
    // read them while sending goes on.
    std::atomic<std::size_t> audioSent{0}, videoSent{0};
    std::mutex mu;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

StreamPublisher::StreamPublisher(RoomMember& member, loopback::MediaService& media, std::string roomId,
                                 int role, std::string userId)
    : member_(member), media_(media), roomId_(std::move(roomId)), role_(role), userId_(std::move(userId)) {}

// Defaulted here and not in the header, where Sender is incomplete and its unique_ptr could not
// delete it.
StreamPublisher::~StreamPublisher() = default;

// The first failing step ends the call. The sender is already running when the status is added, so
// a refused status leaves it sending until the object goes or another publish() replaces it.
bool StreamPublisher::publish(int32_t contentType) {
    const auto ids = member_.call("only/index.do", {{"tag", "media"}, {"num", 2}, {"index_extend", ""}});
    if (!ids.is_array() || ids.size() != 2 || !ids[0].is_number_integer() || !ids[1].is_number_integer()) {
        ADD_FAILURE() << "no stream ids: " << ids.dump();
        return false;
    }
    aid_ = ids[0].get<int64_t>();
    vid_ = ids[1].get<int64_t>();
    sender_ = std::make_unique<Sender>(static_cast<uint32_t>(aid_), static_cast<uint32_t>(vid_));
    if (!sender_->start(media_)) {
        ADD_FAILURE() << "the media service refused the publish of " << aid_ << "_" << vid_;
        return false;
    }
    StatusInfoBean info;
    info.aid = aid_;
    info.vid = vid_;
    info.width = kWidth;
    info.height = kHeight;
    info.max_bitrate = 500;
    info.max_framerate = kFramesPerSecond;
    info.content_type = contentType;
    info.video_type = 3;
    info.video_codec_code = 1;
    info.audio_codec_code = 2;
    const platform::Json extend = {{"stream_info", JsonUtils::toJson(info)},
                                   {"user_extend", userExtend(role_, userId_, userId_)},
                                   {"room_sdk_id", roomId_}};
    statusExtend_ = extend.dump();
    const auto reply =
        member_.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", statusExtend_}});
    if (reply.value("errorcode", -1) != 0) {
        ADD_FAILURE() << "status refused: " << reply.dump();
        return false;
    }
    statusId_ = reply.value("status_id", "");
    return true;
}

bool StreamPublisher::withdraw() {
    // The id is kept after a delete, so a second call asks the room again.
    if (statusId_.empty()) return false;
    const auto reply = member_.call("room/status/delete.do", {{"status_id", statusId_}});
    return reply.value("errorcode", -1) == 0;
}

std::size_t StreamPublisher::audioPacketsSent() const {
    return sender_ ? sender_->audioSent.load() : 0;
}

std::size_t StreamPublisher::videoPacketsSent() const {
    return sender_ ? sender_->videoSent.load() : 0;
}

}  // namespace orvi::test
