// Camera capture costs, one thread, processor time:
// - the skin filter on 720 × 1280 BGRA frames of the stand-in's scene (the budget is 30 ms a
//   frame), and in the same run an FFmpeg filter graph of comparable work on the same frames: a
//   Gaussian blur and a 3 × 3 colour matrix (the filter's saturation step), in BGRA, one thread;
// - the stand-in drawing its scene (the platform's cost, not the product's);
// - capture → encoder, whole: scene, skin filter, scaling to 320 × 180 (nearest pixel), I420,
//   the preview's copy, the front camera's mirror, delivery, and OpenH264 at 500 kbit/s.
#include "media/orvi_src/videocapturer/OVRTCBeautyCamera.h"
#include "media/orvi_src/videocapturer/OVRTCVcmCapturer.h"
#include "media/orvi_src/videocapturer/SkinBeautyFilter.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "platform/av/CameraPipeline.h"
#include "platform/core/RunLoop.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

// Portrait frames of four bytes a pixel, so one takes 720 × 1280 × 4 = 3,686,400 bytes and the
// cycle of eight about 29 MB.
constexpr int kW = 720, kH = 1280, kFrames = 8;

// Counts only the calling thread's processor time, so waiting, and work done on other threads,
// does not show. Only the difference between two calls on the same thread means anything.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Drawn once, on the first call, and then shared. Both filter benchmarks call this before reading
// their start time, so the drawing stays out of their figures and they work on identical pictures.
// Frame times step by 33: frame 0 has 1000, frame 7 has 1231.
const std::vector<std::vector<uint8_t>>& sceneFrames() {
    static std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> f(kFrames, std::vector<uint8_t>(size_t(kW) * kH * 4));
        for (int i = 0; i < kFrames; ++i)
            platform::CameraScene::draw(f[size_t(i)].data(), kW, kH, kW * 4, false, false,
                                        {uint32_t(i), 1000 + i * 33});
        return f;
    }();
    return frames;
}

// Milliseconds of processor time per frame, as a counter.
void report(benchmark::State& state, double cpu) {
    // For example, 0.3 s over 10 iterations gives 30 ms per frame.
    state.counters["ms_per_frame"] = cpu * 1000 / double(state.iterations());
}

void BM_SkinFilter(benchmark::State& state) {
    SkinBeautyFilter filter;
    // The steps are fractions of the picture: 1/360 of 720 columns and 1/640 of 1280 rows are both
    // two pixels.
    filter.setSingleStepXOffset(1.0f / 360, 1.0f / 640);
    filter.setBeautyLevel(2);
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    const auto& frames = sceneFrames();
    size_t i = 0;
    const double start = cpuSeconds();
    for (auto _ : state) {
        filter.processFrame(frames[i++ % frames.size()].data(), out.data(), kW, kH, kW * 4);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, cpuSeconds() - start);
}
BENCHMARK(BM_SkinFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

// buffer (BGRA) → gblur → colorchannelmixer → sink (BGRA), one thread.
struct FfmpegGraph {
    FfmpegGraph() {
        graph = avfilter_graph_alloc();
        // Set before any filter is added, since the graph's threading is fixed when its filters
        // are set up.
        graph->nb_threads = 1;
        char args[128];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1", kW,
                      kH, int(AV_PIX_FMT_BGRA));
        avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr, graph);
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph);
        // Holding the sink to BGRA makes the graph deliver the same format as the skin filter,
        // with any conversion back counted in its cost. The list ends at AV_PIX_FMT_NONE.
        const enum AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
        av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        // The names are seen from the parsed text's far side: the source's open output feeds the
        // chain's unlabelled input, which goes by "in", and the sink's open input takes the
        // chain's end, "out".
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        const char* description =
            "gblur=sigma=4:steps=1,colorchannelmixer=rr=1.1102:rg=-0.0598:rb=-0.061:gr=-0.0774:gg=1.0826:"
            "gb=-0.1186:br=-0.0228:bg=-0.0228:bb=1.1772";
        // The graph is configured only if the text parsed; a failure in either leaves ok false,
        // which the benchmark checks before running a frame.
        ok = avfilter_graph_parse_ptr(graph, description, &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph, nullptr) >= 0;
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        frame = av_frame_alloc();
        result = av_frame_alloc();
    }
    // Freeing the graph also frees its filters, so source and sink must not be freed on their own.
    ~FfmpegGraph() {
        av_frame_free(&frame);
        av_frame_free(&result);
        avfilter_graph_free(&graph);
    }
    bool run(const uint8_t* bgra, int64_t pts) {
        // The buffer source takes over the frame's references and resets it, so size, format, time
        // and buffer are set again on every call.
        av_frame_unref(frame);
        frame->width = kW;
        frame->height = kH;
        frame->format = AV_PIX_FMT_BGRA;
        frame->pts = pts;
        if (av_frame_get_buffer(frame, 0) < 0) return false;
        // Copied row by row because FFmpeg may pad its rows: the input's are exactly 2,880 bytes,
        // the frame's are linesize[0] apart.
        for (int y = 0; y < kH; ++y)
            std::memcpy(frame->data[0] + y * frame->linesize[0], bgra + y * kW * 4, kW * 4);
        if (av_buffersrc_add_frame(source, frame) < 0) return false;
        const bool got = av_buffersink_get_frame(sink, result) >= 0;
        // Gives the picture's buffer back, so that result is empty for the next call.
        av_frame_unref(result);
        return got;
    }
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* result = nullptr;
    bool ok = false;
};

void BM_FfmpegBlurAndColourMatrix(benchmark::State& state) {
    FfmpegGraph graph;
    if (!graph.ok) {
        state.SkipWithError("filter graph");
        return;
    }
    const auto& frames = sceneFrames();
    int64_t i = 0;
    const double start = cpuSeconds();
    for (auto _ : state) {
        // The picture index wraps after eight, but the time passed is i itself, so timestamps keep
        // rising by one tick of the 1/30 time base.
        if (!graph.run(frames[size_t(i) % frames.size()].data(), i)) {
            state.SkipWithError("no frame out");
            return;
        }
        ++i;
    }
    report(state, cpuSeconds() - start);
}
BENCHMARK(BM_FfmpegBlurAndColourMatrix)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneDraw(benchmark::State& state) {
    std::vector<uint8_t> out(size_t(kW) * kH * 4);
    uint32_t n = 0;
    const double start = cpuSeconds();
    for (auto _ : state) {
        platform::CameraScene::draw(out.data(), kW, kH, kW * 4, false, false, {n++, 1000});
        benchmark::DoNotOptimize(out.data());
    }
    report(state, cpuSeconds() - start);
}
BENCHMARK(BM_SceneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The capturer's frames straight into the encoder, on the capturing thread.
class EncodingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    // Keeps a reference only: the encoder must outlive the sink.
    explicit EncodingSink(webrtc::VideoEncoder& encoder) : encoder_(encoder) {}
    void OnFrame(const webrtc::VideoFrame& frame) override {
        auto stamped = frame;
        // Steps of 3000 are one frame at 30 per second on video's 90 kHz RTP clock: 3000, 6000,
        // 9000. The stamp goes on a copy, as the incoming frame is const.
        stamped.setTimestamp(uint32_t(++count_ * 3000));
        encoder_.Encode(stamped, nullptr, nullptr);
    }

private:
    webrtc::VideoEncoder& encoder_;
    int count_ = 0;
};

void BM_CaptureToEncoder(benchmark::State& state) {
    // With automatic frames off, the loop below decides when a frame is captured, one per
    // iteration.
    platform::PipelineCamera::setAutomaticFrames(false);
    auto encoder = webrtc::CreateStreamEncoder(0, false);
    orvi::test::CollectingEncoderCallback encoded;
    encoder->RegisterEncodeCompleteCallback(&encoded);
    const auto settings = orvi::test::codecSettings(320, 180, 30, 500, 500);
    encoder->InitEncode(&settings, 1, 1200);
    EncodingSink sink(*encoder);
    auto view = platform::View::create({0, 0, 180, 320});
    auto capturer = webrtc::OVRTCVcmCapturer::Create(0, view, 320, 180, 30);
    capturer->AddOrUpdateSink(&sink, {});
    capturer->Start();
    auto camera = webrtc::OVRTCVcmCapturer::SlotCamera()->pipelineCamera();
    // Runs the main loop until the camera reports that it is capturing, so start-up is over before
    // the clock is read.
    platform::RunLoop::main().runUntil([&] { return camera->isCapturing(); });
    const double start = cpuSeconds();
    for (auto _ : state) {
        camera->captureFrame();
        // Drops the collected pictures each time, so memory does not grow with the number of
        // iterations.
        encoded.pictures.clear();
        state.PauseTiming();
        platform::RunLoop::main().drain();  // the preview's pictures
        state.ResumeTiming();
    }
    report(state, cpuSeconds() - start);
    // Detached before the encoder is released, because each frame the sink receives goes straight
    // into Encode.
    capturer->RemoveSink(&sink);
    encoder->Release();
}
BENCHMARK(BM_CaptureToEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
