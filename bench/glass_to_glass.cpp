// Glass-to-glass latency: a publisher (this process: the stand-in's camera scene at 320 × 180,
// 10 fps, 500 kbit/s, H.264 and the microphone as Opus) and a player (a second process of this
// program) through the loopback media server. The player reads each picture's block code when
// the picture reaches its render view; latency = the player's clock then minus the capture time
// in the code (both on the machine's monotonic clock). Prints p50, p95 and the share of pictures
// read. Usage: glass_to_glass [--seconds S] (default 30).
#include "media/ovrtc_impl.h"
#include "media/tests/EngineTestSupport.h"
#include "platform/av/PictureCode.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandLine.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Settings.h"
#include "platform/ui/Image.h"
#include "testing/loopback/MediaService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr unsigned kVideoId = 8, kAudioId = 7, kPlayerVideoId = 18, kPlayerAudioId = 17;
constexpr int kWidth = 320, kHeight = 180, kBitrate = 500, kFps = 10, kOpus = 15, kH264 = 2;

bool startEngine(AveObserver& sink) {
    return AveCreate() == 0 && AveSetSDKSink(&sink) == 0 && AveNetStart() == 0 && AveSetUserId("bench") == 0;
}

void stopEngine() {
    AveSetSDKSink(nullptr);
    AveNetStop();
    AveDestroy();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The player: plays the published stream and measures for `seconds`; writes "key value" lines.
int runPlayer(int port, double seconds, bool videoOnly, const std::string& reportPath) {
    orvi::test::EngineEvents sink;
    if (!startEngine(sink)) return 1;
    int played = -1;
    const int type = videoOnly ? 2 : 3;
    if (AveStartPlayStream(&played, type, kPlayerVideoId, kPlayerAudioId, kVideoId, kAudioId, 2, kH264,
                           kBitrate, kWidth, kHeight, kOpus, "", "127.0.0.1", port) != 0 ||
        AveSetVideoReceiveCodec(played, kH264, kWidth, kHeight, 0, 0, 0, 0, 0, "H264") != 0)
        return 1;
    if (!videoOnly && (AveStartAudioReceive(played) != 0 || AveStartAudioPlayout(played) != 0)) return 1;
    auto parent = platform::View::create({0, 0, kWidth, kHeight});
    if (AveStartRendererVideo(played, parent) != 0) return 1;
    auto view = parent->subviews().at(0);

    std::shared_ptr<platform::Image> last;
    int pictures = 0;
    std::vector<double> latencies;
    std::set<uint32_t> frames;
    double firstAt = -1;
    platform::RunLoop::main().runUntil(
        [&] {
            auto contents = view->layer().contents;
            if (!contents || contents == last) return false;
            const double now = platform::Clock::shared().monotonic();
            last = contents;
            ++pictures;
            const auto code = platform::readPictureCode(*contents);
            if (!code) return false;
            if (firstAt < 0) firstAt = now;
            frames.insert(code->frameNumber);
            latencies.push_back(double(std::llround(now * 1000) - code->captureTimeMs));
            return now - firstAt >= seconds;
        },
        seconds + 20);
    AveStopPlayStream(played, type, kPlayerVideoId, kPlayerAudioId);
    stopEngine();

    std::ofstream out(reportPath);
    out << "pictures " << pictures << "\ncodes " << latencies.size() << "\n";
    out << "span " << (frames.empty() ? 0 : *frames.rbegin() - *frames.begin() + 1) << "\n";
    out << "distinct " << frames.size() << "\n";
    out << "p50 " << percentile(latencies, 0.5) << "\np95 " << percentile(latencies, 0.95) << "\n";
    out << "max " << percentile(latencies, 1.0) << "\n";
    return 0;
}

pid_t spawnPlayer(int port, double seconds, bool videoOnly, const std::string& reportPath) {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {
        exe, "--player", std::to_string(port), "--seconds", std::to_string(seconds), "--report", reportPath};
    if (videoOnly) args.push_back("--video-only");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The publisher: the loopback server, the camera and microphone, the player process.
int runPublisher(double seconds, bool videoOnly) {
    orvi::loopback::MediaService server({.ipv6 = false});
    orvi::test::EngineEvents sink;
    if (!startEngine(sink)) return 1;
    int published = -1;
    const int type = videoOnly ? 2 : 3;
    if (AveStartPublishStream(&published, type, kVideoId, kAudioId, 5, kH264, kOpus, kBitrate, kWidth,
                              kHeight, false, "{}", server.address().c_str(), server.port()) != 0 ||
        AveSetVideoSendCodec(published, kH264, kWidth, kHeight, kBitrate / 2, kBitrate, kBitrate / 2,
                             kBitrate, kFps, "H264", 3, false, 0, false) != 0)
        return 1;
    auto preview = platform::View::create({0, 0, kWidth, kHeight});
    if (AveStartVideoCapture(published, 0, preview) != 0) return 1;
    if (!videoOnly && (AveSetAudioSendCodec(published, kOpus) != 0 || AveStartAudioSend(published) != 0))
        return 1;
    // Landscape, so the scene fills the 16:9 stream.
    AveSetRotateCapturedFrames(published, 90);

    const std::string report =
        (std::filesystem::temp_directory_path() / ("glass_to_glass-" + std::to_string(getpid()) + ".txt"))
            .string();
    const pid_t player = spawnPlayer(server.port(), seconds, videoOnly, report);
    if (player <= 0) return 1;
    int status = 0;
    // Keep the main queue turning (the camera starts there) until the player is done.
    platform::RunLoop::main().runUntil([&] { return waitpid(player, &status, WNOHANG) == player; },
                                       seconds + 60);
    AveStopVideoCapture(published, 0);
    if (!videoOnly) AveStopAudioSend(published);
    AveStopPublishStream(published, type, kVideoId, kAudioId);
    stopEngine();

    std::ifstream in(report);
    std::map<std::string, double> values;
    std::string key;
    double value;
    while (in >> key >> value) values[key] = value;
    std::filesystem::remove(report);
    if (values.empty()) {
        std::fprintf(stderr, "glass_to_glass: the player reported nothing\n");
        return 1;
    }
    std::printf("glass to glass over %.0f s, %dx%d at %d fps and %d kbit/s (H.264, OpenH264)%s:\n", seconds,
                kWidth, kHeight, kFps, kBitrate, videoOnly ? ", video only" : ", with Opus audio");
    std::printf("  latency p50 %.0f ms, p95 %.0f ms, max %.0f ms\n", values["p50"], values["p95"],
                values["max"]);
    std::printf("  pictures rendered %.0f, codes read %.0f; frame numbers read %.0f of %.0f (%.1f %%)\n",
                values["pictures"], values["codes"], values["distinct"], values["span"],
                values["span"] > 0 ? 100 * values["distinct"] / values["span"] : 0.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine commandLine(
        "glass_to_glass",
        "Measures capture-to-view latency of 320x180 H.264 through the loopback media server, two processes.",
        {{"--seconds", "S", "how long the player measures (default 30)"},
         {"--player", "PORT", "run as the player process against that server port"},
         {"--video-only", "", "publish and play the video alone (no audio, so no lip sync)"},
         {"--report", "PATH", "with --player: where the player writes its figures"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    platform::HostResolver::setLoopbackOnly(true);
    orvi::loopback::MediaService::useTestKey();
    platform::Settings::shared().set("media", "ipv6ProbeHost", "");
    const double seconds = std::stod(commandLine.value("--seconds").value_or("30"));
    if (auto port = commandLine.value("--player"))
        return runPlayer(std::stoi(*port), seconds, commandLine.has("--video-only"),
                         commandLine.value("--report").value_or("/dev/null"));
    return runPublisher(seconds, commandLine.has("--video-only"));
}
