// FFmpeg's command-line tools as an independent peer, both ways over real UDP on loopback:
// - our sender's H.264 (each encoder) and Opus RTP, described by an SDP file, received and
//   decoded by `ffmpeg`; `ffprobe` counts the pictures and reads their size, and the pictures
//   match our source;
// - RTP that `ffmpeg -f rtp` makes from its synthetic sources (libx264, libopus) received by our
//   depacketizers and decoded by our decoders.
#include "media/rtc/audio/AudioDecoderOpus.h"
#include "media/rtc/audio/AudioEncoderOpus.h"
#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtcp/SendStatistics.h"
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/tests/InteropTestSupport.h"
#include "media/rtc/transport/VideoJitterBuffer.h"
#include "media/rtc/video/FrameConversion.h"
#include "platform/json/Json.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace webrtc;

namespace {

namespace fs = std::filesystem;
using orvi::test::ChildProcess;
using orvi::test::UdpSocket;

constexpr char kFfmpeg[] = "/usr/bin/ffmpeg";
constexpr char kFfprobe[] = "/usr/bin/ffprobe";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 60;         // 2 s at 30 fps
constexpr int kAudioPackets = 100;  // 2 s of 20 ms packets

fs::path workDir() {
    const char* home = std::getenv("ORVI_HOME");
    return home ? fs::path(home) : fs::temp_directory_path();
}

// The dominant frequency of a mono signal, from its zero crossings.
double zeroCrossingHz(const std::vector<int16_t>& pcm, int rate) {
    int crossings = 0;
    for (size_t i = 1; i < pcm.size(); ++i) crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    return crossings / 2.0 / (double(pcm.size()) / rate);
}

// A 440 Hz tone, 10 ms at a time.
std::vector<int16_t> toneFrame(int index) {
    std::vector<int16_t> frame(480);
    for (int i = 0; i < 480; ++i)
        frame[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * (index * 480 + i) / 48000.0));
    return frame;
}

class InteropFfmpegTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!orvi::test::toolAvailable(kFfmpeg) || !orvi::test::toolAvailable(kFfprobe))
            GTEST_SKIP() << "no ffmpeg";
    }
};

// Our sender → ffmpeg: 60 pictures and 2 s of Opus over RTP, as the stream sends them
// (transport-wide sequence numbers included), read by ffmpeg from an SDP file.
TEST_P(InteropFfmpegTest, FfmpegDecodesOurStreams) {
    const fs::path dir = workDir();
    const std::string sdp = (dir / "ours.sdp").string();
    const std::string nut = (dir / "ours.nut").string();
    const std::string yuv = (dir / "ours.yuv").string();
    // ffmpeg binds the ports the SDP names (and the next ones for RTCP). Another test may take a
    // port between our check and ffmpeg's bind; then ffmpeg ends and we try other ports.
    uint16_t videoPort = 0, audioPort = 0;
    std::unique_ptr<ChildProcess> started;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        videoPort = orvi::test::freeRtpPortPair();
        audioPort = orvi::test::freeRtpPortPair();
        if (videoPort == 0 || audioPort == 0 || videoPort == audioPort) continue;
        std::ofstream(sdp) << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=orvi\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                           << "m=video " << videoPort << " RTP/AVP 127\r\na=rtpmap:127 H264/90000\r\n"
                           << "a=fmtp:127 packetization-mode=1\r\n"
                           << "m=audio " << audioPort << " RTP/AVP 120\r\na=rtpmap:120 opus/48000/2\r\n";
        auto child = std::make_unique<ChildProcess>(
            std::string(kFfmpeg) + " -hide_banner -loglevel error -nostdin -threads 1 -protocol_whitelist " +
            "file,udp,rtp -i " + sdp + " -map 0:v -map 0:a -c:v rawvideo -c:a pcm_s16le -y " + nut +
            " -map 0:v -f rawvideo -pix_fmt yuv420p -y " + yuv);
        if (child->started() && orvi::test::waitForUdpPorts({videoPort, audioPort}, 10.0) &&
            !child->wait(0.1)) {
            started = std::move(child);
        }
    }
    ASSERT_TRUE(started) << "ffmpeg did not bind its ports";
    ChildProcess& ffmpeg = *started;

    auto encoder = H264Encoder::Create(GetParam(), false);
    orvi::test::CollectingEncoderCallback encoded;
    const VideoCodec codec = orvi::test::codecSettings(kWidth, kHeight, 30, 800, 1500);
    ASSERT_EQ(encoder->InitEncode(&codec, 1, 1200), WEBRTC_VIDEO_CODEC_OK);
    encoder->RegisterEncodeCompleteCallback(&encoded);
    for (int i = 0; i < kFrames; ++i) {
        encoder->Encode(orvi::test::frameAt(orvi::test::patternBuffer(kWidth, kHeight, i), i), nullptr,
                        nullptr);
    }
    ASSERT_EQ(encoded.pictures.size(), size_t(kFrames));
    auto opus = AudioEncoderOpus::Create({});
    std::vector<std::vector<uint8_t>> opusPackets;
    for (int i = 0; i < 2 * kAudioPackets; ++i) {
        std::vector<uint8_t> packet;
        auto info = opus->Encode(uint32_t(i * 480), toneFrame(i), packet);
        if (info->encodedBytes > 0) opusPackets.push_back(std::move(packet));
    }
    ASSERT_EQ(opusPackets.size(), size_t(kAudioPackets));

    UdpSocket sender;
    TransportSequencer sequencer;
    H264Packetizer video({.ssrc = 0x1111, .payloadType = 127, .firstSequenceNumber = 65500});
    OpusPacketizer audio({.ssrc = 0x2222, .payloadType = 120, .firstSequenceNumber = 7}, 0xFFFFF000u);
    SendStatistics videoStats(0x1111, 90000);
    SendStatistics audioStats(0x2222, 48000);
    auto send = [&](RtpPacket& packet, uint16_t port) {
        sequencer.stamp(packet);
        (port == videoPort ? videoStats : audioStats).onPacketSent(packet);
        sender.sendTo(port, packet.data().data(), packet.size());
    };
    for (int i = 0; i < kFrames; ++i) {
        const auto& picture = encoded.pictures[i];
        std::vector<std::span<const uint8_t>> nalUnits;
        for (size_t n = 0; n < picture.fragmentation.size(); ++n) {
            nalUnits.emplace_back(picture.bytes.data() + picture.fragmentation.fragmentationOffset[n],
                                  picture.fragmentation.fragmentationLength[n]);
        }
        for (auto& packet : video.packetizeNalUnits(nalUnits, 0x7FFFFF00u + picture.image.timestamp)) {
            send(packet, videoPort);
        }
        // 30 pictures and 50 audio packets a second: interleave them in time.
        for (int a = i * kAudioPackets / kFrames; a < (i + 1) * kAudioPackets / kFrames; ++a) {
            auto packet = audio.packetize(opusPackets[a]);
            ASSERT_TRUE(packet);
            send(*packet, audioPort);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Once ffmpeg has read every datagram (both receive queues are empty; it keeps packets that
    // arrive in order in no queue of its own) ...
    ASSERT_TRUE(orvi::test::waitForUdpPorts({videoPort, audioPort}, 10.0, true));
    // ... the streams end as RTP streams end: an RTCP BYE from each source. Once every stream said
    // goodbye ffmpeg takes its input as finished, flushes and closes its files.
    for (auto [stats, port] : {std::pair{&videoStats, videoPort}, std::pair{&audioStats, audioPort}}) {
        auto rtcp = serializeRtcp({stats->senderReport()});
        const uint32_t ssrc = stats->ssrc();
        const uint8_t bye[8] = {
            0x81, 203, 0, 1, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc)};
        rtcp.insert(rtcp.end(), bye, bye + sizeof bye);
        sender.sendTo(uint16_t(port + 1), rtcp.data(), rtcp.size());
    }
    ASSERT_EQ(ffmpeg.wait(10.0), std::optional<int>(0));

    ChildProcess ffprobe(
        std::string(kFfprobe) +
        " -v error -count_frames -show_entries stream=codec_type,width,height,nb_read_frames,sample_rate"
        " -of json " +
        nut);
    ASSERT_EQ(ffprobe.wait(20.0), std::optional<int>(0));
    auto probe = platform::parseJson(ffprobe.output());
    ASSERT_TRUE(probe.ok()) << ffprobe.output();
    bool sawVideo = false, sawAudio = false;
    for (const auto& stream : probe.value()["streams"]) {
        if (stream["codec_type"] == "video") {
            sawVideo = true;
            EXPECT_EQ(stream["width"], kWidth);
            EXPECT_EQ(stream["height"], kHeight);
            EXPECT_EQ(stream["nb_read_frames"], std::to_string(kFrames));
        } else if (stream["codec_type"] == "audio") {
            sawAudio = true;
            EXPECT_EQ(stream["sample_rate"], "48000");
            EXPECT_EQ(stream["nb_read_frames"], std::to_string(kAudioPackets));  // one per 20 ms packet
        }
    }
    EXPECT_TRUE(sawVideo && sawAudio) << ffprobe.output();

    // The pictures ffmpeg decoded are ours.
    const auto raw = orvi::test::readFile(yuv);
    const size_t pictureSize = CalcBufferSize(VideoType::kI420, kWidth, kHeight);
    ASSERT_EQ(raw.size(), pictureSize * kFrames);
    for (int i = 0; i < kFrames; i += 10) {
        auto decoded = I420Buffer::Create(kWidth, kHeight);
        ASSERT_EQ(ConvertToI420(VideoType::kI420, raw.data() + i * pictureSize, pictureSize, 0, 0, kWidth,
                                kHeight, kVideoRotation_0, *decoded),
                  0);
        EXPECT_GT(I420PSNR(*orvi::test::patternBuffer(kWidth, kHeight, i), *decoded), 30.0)
            << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothEncoders, InteropFfmpegTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "x264" : "OpenH264"; });

// ffmpeg → our receiver: libx264 pictures of ffmpeg's test pattern (parameter sets in STAP-A,
// IDRs in FU-A) and a libopus 440 Hz tone.
TEST(InteropFfmpegReceiveTest, OurReceiverDecodesFfmpegStreams) {
    if (!orvi::test::toolAvailable(kFfmpeg)) GTEST_SKIP() << "no ffmpeg";
    UdpSocket videoSocket;
    UdpSocket audioSocket;
    ASSERT_TRUE(videoSocket.ok() && audioSocket.ok());
    const std::string reference = (workDir() / "reference.yuv").string();
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);

    std::vector<std::vector<uint8_t>> videoDatagrams, audioDatagrams;
    {
        ChildProcess ffmpeg(
            std::string(kFfmpeg) + " -hide_banner -loglevel error -nostdin -f lavfi -i testsrc=size=" + size +
            ":rate=30:duration=2 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2" +
            " -map 0:v -c:v libx264 -preset veryfast -profile:v baseline -pix_fmt yuv420p -g 30" +
            " -f rtp rtp://127.0.0.1:" + std::to_string(videoSocket.port()) + "?pkt_size=1200" +
            " -map 1:a -c:a libopus -b:a 32k -f rtp rtp://127.0.0.1:" + std::to_string(audioSocket.port()) +
            " -map 0:v -f rawvideo -pix_fmt yuv420p -y " + reference);
        ASSERT_TRUE(ffmpeg.started());
        ASSERT_EQ(ffmpeg.wait(30.0), std::optional<int>(0));
        // The sockets' buffers hold everything ffmpeg sent.
        videoDatagrams = videoSocket.receiveUntilQuiet(100);
        audioDatagrams = audioSocket.receiveUntilQuiet(100);
    }

    H264Depacketizer depacketizer;
    VideoJitterBuffer jitterBuffer;
    H264Decoder decoder;
    orvi::test::CollectingDecoderCallback decoded;
    ASSERT_EQ(decoder.InitDecode(nullptr, 1), WEBRTC_VIDEO_CODEC_OK);
    decoder.RegisterDecodeCompleteCallback(&decoded);
    for (const auto& datagram : videoDatagrams) {
        auto packet = RtpPacket::parse(datagram);
        ASSERT_TRUE(packet);
        for (auto& frame : depacketizer.insert(*packet)) jitterBuffer.insert(std::move(frame));
        for (const auto& frame : jitterBuffer.pop()) {
            EXPECT_EQ(decoder.Decode(orvi::test::imageOf(frame), false, nullptr, nullptr, 0),
                      WEBRTC_VIDEO_CODEC_OK);
        }
    }
    ASSERT_EQ(decoded.frames.size(), size_t(kFrames));
    const auto raw = orvi::test::readFile(reference);
    const size_t pictureSize = CalcBufferSize(VideoType::kI420, kWidth, kHeight);
    ASSERT_EQ(raw.size(), pictureSize * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const auto& frame = decoded.frames[i];
        ASSERT_EQ(frame.width(), kWidth);
        ASSERT_EQ(frame.height(), kHeight);
        auto source = I420Buffer::Create(kWidth, kHeight);
        ConvertToI420(VideoType::kI420, raw.data() + i * pictureSize, pictureSize, 0, 0, kWidth, kHeight,
                      kVideoRotation_0, *source);
        EXPECT_GT(I420PSNR(*source, *frame.buffer()), 30.0) << "picture " << i;
        if (i > 0) {
            EXPECT_EQ(frame.timestamp() - decoded.frames[i - 1].timestamp(), 3000u);
        }
    }

    auto opus = AudioDecoderOpus::Create(48000, 1);
    std::vector<int16_t> pcm;
    std::vector<int16_t> out(AudioDecoderOpus::kMaxSamplesPerChannel);
    for (const auto& datagram : audioDatagrams) {
        auto packet = RtpPacket::parse(datagram);
        ASSERT_TRUE(packet);
        auto payload = depacketizeOpus(*packet);
        ASSERT_TRUE(payload);
        const int n = opus->Decode(payload->data, out);
        ASSERT_GT(n, 0);
        pcm.insert(pcm.end(), out.begin(), out.begin() + n);
    }
    EXPECT_NEAR(double(pcm.size()) / 48000, 2.0, 0.05);
    EXPECT_NEAR(zeroCrossingHz(std::vector<int16_t>(pcm.begin() + 4800, pcm.end()), 48000), 440.0, 10.0);
}

}  // namespace
