// Codec throughput on one thread:
// - H.264 encoding at 640 × 480 and 1280 × 720 with each encoder, and, in the same run, the
//   `ffmpeg` command-line tool encoding the same raw pictures with libx264 and the x264 encoder's
//   settings (preset faster, tune zerolatency, baseline, CRF with QP 24–40, VBV at the maximum
//   rate, flat matrices, key frame every 3 s, one thread). Each encoder benchmark reports its
//   pictures per second and `vs_ffmpeg`, its rate over ffmpeg's. Debian's ffmpeg has no OpenH264
//   encoder, so OpenH264 is set against the same libx264 figure.
// - H.264 decoding (FFmpeg's decoder behind our interface) of the x264 stream.
// - Opus encoding and decoding (48 kHz mono, 20 ms, 32 kbit/s) as a real-time factor: seconds of
//   audio per second of processing.
#include "media/rtc/audio/AudioDecoderOpus.h"
#include "media/rtc/audio/AudioEncoderOpus.h"
#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "media/rtc/tests/InteropTestSupport.h"
#include "media/rtc/video/FrameConversion.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

using namespace webrtc;

namespace {

constexpr int kFps = 30;
constexpr int kPictures = 60;  // the cycle of source pictures

uint32_t maxKbpsFor(int width) {
    return width >= 1280 ? 2500 : 1500;
}

const std::vector<VideoFrame>& sourceFrames(int width, int height) {
    static std::map<std::pair<int, int>, std::vector<VideoFrame>> cache;
    auto& frames = cache[{width, height}];
    if (frames.empty()) {
        for (int i = 0; i < kPictures; ++i)
            frames.push_back(orvi::test::frameAt(orvi::test::patternBuffer(width, height, i), i));
    }
    return frames;
}

// Processor time of this process, in seconds: the figures compare work done, whatever else the
// machine runs at the time.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ffmpeg/libx264 pictures per second of processor time on the same pictures: ffmpeg's own user
// time (-benchmark "utime") for 120 and for 360 pictures, so that its start-up, the same in both,
// cancels out. Measured right before each of our encoder's runs, so both see the same machine.
struct FfmpegFigures {
    double fps = 0;
    double kbps = 0;  // its output rate, to show the settings match
};
FfmpegFigures ffmpegFigures(int width, int height) {
    FfmpegFigures figures;
    if (orvi::test::toolAvailable("/usr/bin/ffmpeg")) {
        const auto path =
            std::filesystem::temp_directory_path() / ("orvi-codec-bench-" + std::to_string(width) + ".yuv");
        {
            std::ofstream raw(path, std::ios::binary);
            std::vector<uint8_t> bytes(CalcBufferSize(VideoType::kI420, width, height));
            for (const auto& frame : sourceFrames(width, height)) {
                ExtractBuffer(*frame.buffer(), bytes.size(), bytes.data());
                raw.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
        }
        const uint32_t kbps = maxKbpsFor(width);
        const std::string params =
            "qpmin=24:qpmax=40:qpstep=4:ratetol=0.1:vbv-maxrate=" + std::to_string(kbps) +
            ":vbv-bufsize=" + std::to_string(kbps) + ":cqm=flat:keyint=" + std::to_string(3 * kFps) +
            ":min-keyint=" + std::to_string(kFps);
        auto run = [&](int loops) {
            const std::string command = "/usr/bin/ffmpeg -hide_banner -nostdin -benchmark -stream_loop " +
                                        std::to_string(loops - 1) + " -f rawvideo -pix_fmt yuv420p -s " +
                                        std::to_string(width) + "x" + std::to_string(height) + " -r 30 -i " +
                                        path.string() +
                                        " -c:v libx264 -preset faster -tune zerolatency -profile:v baseline "
                                        "-threads 1 -x264-params " +
                                        params + " -f null - 2>&1";
            orvi::test::ChildProcess ffmpeg({"/bin/sh", "-c", command});
            ffmpeg.wait(600);
            const std::string& out = ffmpeg.output();
            const size_t time = out.find("utime=");
            const size_t size = out.find("video:");
            const double seconds = time == std::string::npos ? 0.0 : std::stod(out.substr(time + 6));
            const double kiloBytes = size == std::string::npos ? 0.0 : std::stod(out.substr(size + 6));
            return std::pair{seconds, kiloBytes * 1024 * 8 / 1000 / (loops * kPictures / double(kFps))};
        };
        const auto shortRun = run(2);
        const auto longRun = run(6);
        if (longRun.first > shortRun.first) figures.fps = 4 * kPictures / (longRun.first - shortRun.first);
        figures.kbps = longRun.second;
        std::filesystem::remove(path);
    }
    return figures;
}

class Discard : public EncodedImageCallback {
public:
    Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo*,
                          const RTPFragmentationHeader*) override {
        bytes += image.length;
        return {};
    }
    size_t bytes = 0;
};

void BM_Encode(benchmark::State& state) {
    const int useX264 = int(state.range(0));
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const auto& frames = sourceFrames(width, height);
    const FfmpegFigures reference = ffmpegFigures(width, height);

    auto encoder = H264Encoder::Create(useX264, false);
    VideoCodec codec = orvi::test::codecSettings(width, height, kFps, maxKbpsFor(width), maxKbpsFor(width));
    if (encoder->InitEncode(&codec, 1, 1200) != WEBRTC_VIDEO_CODEC_OK) {
        state.SkipWithError("InitEncode failed");
        return;
    }
    Discard sink;
    encoder->RegisterEncodeCompleteCallback(&sink);
    size_t i = 0;
    const double start = cpuSeconds();
    for (auto _ : state) encoder->Encode(frames[i++ % frames.size()], nullptr, nullptr);
    const double fps = double(i) / (cpuSeconds() - start);
    state.SetItemsProcessed(int64_t(i));
    state.counters["fps"] = fps;
    state.counters["kbps"] = double(sink.bytes) * 8 / 1000 / (double(i) / kFps);
    state.counters["ffmpeg_fps"] = reference.fps;
    state.counters["ffmpeg_kbps"] = reference.kbps;
    if (reference.fps > 0) state.counters["vs_ffmpeg"] = fps / reference.fps;
    state.SetLabel(useX264 ? "x264" : "OpenH264");
}
BENCHMARK(BM_Encode)
    ->ArgNames({"x264", "w", "h"})
    ->Args({0, 640, 480})
    ->Args({1, 640, 480})
    ->Args({0, 1280, 720})
    ->Args({1, 1280, 720})
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    orvi::test::CollectingEncoderCallback encoded;
    auto encoder = H264Encoder::Create(1, false);
    VideoCodec codec = orvi::test::codecSettings(width, height, kFps, maxKbpsFor(width), maxKbpsFor(width));
    encoder->InitEncode(&codec, 1, 1200);
    encoder->RegisterEncodeCompleteCallback(&encoded);
    for (const auto& frame : sourceFrames(width, height)) encoder->Encode(frame, nullptr, nullptr);

    H264Decoder decoder;
    orvi::test::CollectingDecoderCallback decoded;
    decoder.InitDecode(nullptr, 1);
    decoder.RegisterDecodeCompleteCallback(&decoded);
    size_t i = 0;
    for (auto _ : state) {
        // The stream's first picture is its IDR: each pass of the cycle starts decodable.
        const auto& picture = encoded.pictures[i++ % encoded.pictures.size()];
        decoder.Decode(picture.image, false, &picture.fragmentation, nullptr, 0);
        decoded.frames.clear();
    }
    state.SetItemsProcessed(int64_t(i));
    state.counters["fps"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decode)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond);

std::vector<int16_t> voice(double seconds) {
    std::vector<int16_t> pcm(size_t(48000 * seconds));
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = double(i) / 48000;
        pcm[i] = int16_t((0.55 + 0.45 * std::sin(2 * M_PI * 3 * t)) *
                         (6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 660 * t)));
    }
    return pcm;
}

void BM_OpusEncode(benchmark::State& state) {
    const auto pcm = voice(1.0);
    auto encoder = AudioEncoderOpus::Create({});
    std::vector<uint8_t> packet;
    size_t frames = 0;
    for (auto _ : state) {
        packet.clear();
        const size_t at = (frames++ % 100) * 480;
        benchmark::DoNotOptimize(encoder->Encode(uint32_t(at), std::span(pcm).subspan(at, 480), packet));
    }
    // 10 ms of audio per iteration.
    state.counters["realtime_x"] = benchmark::Counter(double(frames) * 0.01, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpusEncode);

void BM_OpusDecode(benchmark::State& state) {
    const auto pcm = voice(1.0);
    auto encoder = AudioEncoderOpus::Create({});
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + 480 <= pcm.size(); at += 480) {
        std::vector<uint8_t> packet;
        if (encoder->Encode(uint32_t(at), std::span(pcm).subspan(at, 480), packet)->encodedBytes > 0) {
            packets.push_back(std::move(packet));
        }
    }
    auto decoder = AudioDecoderOpus::Create();
    std::vector<int16_t> out(AudioDecoderOpus::kMaxSamplesPerChannel);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(decoder->Decode(packets[i++ % packets.size()], out));
    // 20 ms of audio per iteration.
    state.counters["realtime_x"] = benchmark::Counter(double(i) * 0.02, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpusDecode);

}  // namespace

BENCHMARK_MAIN();
