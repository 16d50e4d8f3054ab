// Decode speed of the FFmpeg player item on a 720p stream against `ffmpeg -f null` on the same
// file, in the same run. The item plays at a rate high enough that decoding, not the media clock,
// sets the pace; frames are not converted for a layer (as ffmpeg's null output converts none).
#include "platform/av/FfmpegPlayer.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string& media() {
    static std::string path = [] {
        auto p =
            std::filesystem::temp_directory_path() / ("orvi-bench-720p-" + std::to_string(getpid()) + ".mp4");
        std::string cmd =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 "
            "-c:v libx264 -preset veryfast -pix_fmt yuv420p " +
            p.string();
        if (std::system(cmd.c_str()) != 0) return std::string();
        return p.string();
    }();
    return path;
}

constexpr double kFrames = 300;  // 10 s at 30 fps

void BM_PlayerDecode720p(benchmark::State& state) {
    if (media().empty()) return state.SkipWithError("ffmpeg could not make the media");
    for (auto _ : state) {
        auto item =
            platform::FfmpegPlayerItem::create(media(), platform::FfmpegPlayerOptions{"", 2, 0.5, false});
        auto player = platform::Player::create(item);
        bool ended = false;
        auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
            platform::kPlayerItemDidPlayToEndTimeNotification, {}, nullptr,
            [&](const platform::Notification&) { ended = true; });
        platform::RunLoop::main().runUntil(
            [&] { return item->statusValue() != platform::PlayerItemStatus::Unknown; }, 10);
        player->setRate(1000);
        platform::RunLoop::main().runUntil([&] { return ended; }, 60);
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        state.counters["frames"] = double(item->decodedVideoFrames());
    }
    state.counters["fps"] = benchmark::Counter(kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerDecode720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegNull720p(benchmark::State& state) {
    if (media().empty()) return state.SkipWithError("ffmpeg could not make the media");
    std::string cmd = "ffmpeg -v error -i " + media() + " -f null - ";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    }
    state.counters["fps"] = benchmark::Counter(kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegNull720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
