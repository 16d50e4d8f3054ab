// Glass-to-glass latency: a publisher (this process: the stand-in's camera scene at 320 × 180,
// 10 fps, 500 kbit/s, H.264 and the microphone as Opus) and a player (a second process of this
// program) through the loopback media server. The player reads each picture's block code when
// the picture reaches its render view; latency = the player's clock then minus the capture time
// in the code (both on the machine's monotonic clock). Prints p50, p95 and the share of pictures
// read.
//
// Mouth to ear: the publisher's microphone plays a 60 ms marker tone every 8011 samples (about
// 0.5 s, so the tone starts at every place of a 10 ms block); the publisher notes when the tone's
// first sample was captured (its block's delivery less the samples after it in the block), the
// player when that sample is handed to its device (the playout block's delivery plus the samples
// before it). A late tick of the microphone makes its markers look captured later; the figure on
// the microphone's sample clock (the line through the blocks' deliveries that none comes before)
// leaves that out, and the ticks' lateness is printed. Both voice channels note each packet's times on the
// way, and the stages are printed: capture block, encode (the 20 ms frame gathered and coded), network (send
// stream → loopback server → receive stream), jitter buffer, decode, playout queue, played block.
// Last, what the jitter buffer takes for jitter (each packet's arrival less its RTP time) is split
// by the thread that spent it: the sender's capture ticks, its encode and send, the loopback server
// and the kernel, the receiver's socket read (the kernel's receive time stamp against the read) and
// its call worker's queue; and for the late packets, which of these made them late.
//
// By default one run measures camera and microphone, then the video alone, back to back.
// Usage: glass_to_glass [--seconds S] [--video-only] [--loss P] [--jitter-ms J].
#include "media/MediaEngine.h"
#include "media/ovrtc_impl.h"
#include "media/tests/EngineTestSupport.h"
#include "platform/av/AudioDevices.h"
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
#include <functional>
#include <limits>
#include <map>
#include <mutex>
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

double nowMs() {
    return platform::Clock::shared().monotonic() * 1000.0;
}

// The marker: a 1 kHz tone of 60 ms every kMarkerPeriod samples at the device's 16 kHz.
constexpr int64_t kMarkerPeriod = 8011;
constexpr int kMarkerAmplitude = 12000, kOnsetLevel = 3000, kQuietLevel = 1500;

struct MarkerSource {
    std::mutex mu;
    std::vector<double> capturedMs;      // when each marker's first sample was captured
    std::vector<double> captureBlockMs;  // how long it then waited for its block to be delivered
    std::vector<int64_t> markerSamples;  // each marker's first sample
    // The device's sample clock: when each block was delivered, with the sample after its last.
    std::vector<std::pair<int64_t, double>> blocks;
    int sampleRate = 16000;
    int16_t sample(int64_t n, int rate) {
        const int64_t k = n % kMarkerPeriod;
        if (n % (rate / 100) == 0) {  // called as the block is delivered
            std::lock_guard lock(mu);
            sampleRate = rate;
            blocks.emplace_back(n + rate / 100, nowMs());
        }
        if (k == 0) {
            // Called as the block is delivered: the samples after this one in the block come later.
            const int perBlock = rate / 100;
            const double wait = double(perBlock - 1 - n % perBlock) * 1000.0 / rate;
            std::lock_guard lock(mu);
            capturedMs.push_back(nowMs() - wait);
            captureBlockMs.push_back(wait);
            markerSamples.push_back(n);
        }
        return k < rate * 60 / 1000
                   ? int16_t(kMarkerAmplitude * std::sin(2 * M_PI * 1000.0 * double(k) / rate))
                   : 0;
    }
};

// Finds the markers' first samples in the mixed playout (after at least 200 ms of quiet).
class OnsetDetector : public webrtc::OVAudioRendererObserver {
public:
    void OnPlayoutPcm(const int16_t* pcm, int length, int channels, int rate) override {
        const double blockMs = nowMs();
        const int samples = length / 2 / std::max(1, channels);
        std::lock_guard lock(mu_);
        for (int i = 0; i < samples; ++i) {
            const int a = std::abs(int(pcm[i * channels]));
            if (a > kOnsetLevel && quiet_ >= rate / 5) {
                onsetsMs.push_back(blockMs + i * 1000.0 / rate);
                placeMs.push_back(i * 1000.0 / rate);
            }
            quiet_ = a < kQuietLevel ? quiet_ + 1 : 0;
        }
    }
    std::mutex mu_;
    std::vector<double> onsetsMs;  // when each onset was handed to the device
    std::vector<double> placeMs;   // its place in its played block

private:
    int quiet_ = 0;
};

std::shared_ptr<webrtc::voe::Channel> voiceChannel(int streamId, bool receiving) {
    MediaEngine* engine = MediaEngine::Create();
    const int id = engine->withStream(streamId, [&](MediaEngineStream* stream) {
        return !stream ? -1 : receiving ? stream->receiveChannel() : stream->sendChannel();
    });
    return id < 0 ? nullptr : engine->devices().voiceEngine()->channel(id);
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
    OnsetDetector onsets;
    std::shared_ptr<webrtc::voe::Channel> channel;
    if (!videoOnly) {
        channel = voiceChannel(played, true);
        if (!channel) return 1;
        channel->recordPacketTimes(true);
        MediaEngine::Create()->devices().SetRemotePCMSink(channel->id(), &onsets);
    }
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
    std::vector<webrtc::voe::Channel::PacketTimes> packets;
    webrtc::voe::Channel::ReceiveStats audio;
    if (channel) {
        MediaEngine::Create()->devices().SetRemotePCMSink(channel->id(), nullptr);
        packets = channel->takePacketTimes();
        audio = channel->receiveStats();
        channel.reset();
    }
    AveStopPlayStream(played, type, kPlayerVideoId, kPlayerAudioId);
    stopEngine();
    {
        std::ofstream audio(reportPath + ".audio");
        audio.precision(12);
        for (const auto& p : packets)
            audio << "p " << p.rtpTimestamp << ' ' << p.arrivedMs << ' ' << p.pulledMs << ' ' << p.decodedMs
                  << ' ' << p.playedMs << ' ' << p.socketMs << ' ' << p.readMs << '\n';
        for (size_t i = 0; i < onsets.onsetsMs.size(); ++i)
            audio << "o " << onsets.onsetsMs[i] << ' ' << onsets.placeMs[i] << '\n';
    }

    std::ofstream out(reportPath);
    out << "pictures " << pictures << "\ncodes " << latencies.size() << "\n";
    out << "span " << (frames.empty() ? 0 : *frames.rbegin() - *frames.begin() + 1) << "\n";
    out << "distinct " << frames.size() << "\n";
    out << "p50 " << percentile(latencies, 0.5) << "\np95 " << percentile(latencies, 0.95) << "\n";
    out << "max " << percentile(latencies, 1.0) << "\n";
    out << "decoded " << audio.framesDecoded << "\nconcealed " << audio.framesConcealed << "\n";
    out << "dropped " << audio.framesDropped << "\nstretched " << audio.samplesStretched << "\n";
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

struct Faults {
    double loss = 0;
    double jitterMs = 0;
};

struct Stat {
    std::vector<double> values;
    void print(const char* name) const {
        std::printf("    %-44s p50 %6.1f ms, p95 %6.1f ms, max %6.1f ms\n", name, percentile(values, 0.5),
                    percentile(values, 0.95), percentile(values, 1.0));
    }
};

// One packet's way from the sender's channel to the receiver's jitter buffer (rtcNowMs).
struct WayTimes {
    uint32_t rtpTimestamp;
    double firstBlock, lastBlock, sent, socket, read, arrived;
};

// What the jitter buffer takes for jitter: each packet's arrival less its RTP time, above the
// least of them. Split by the thread that spent it, and for the latest 5 % of packets (5 ms late
// or more), where their lateness came from (each stage's excess over its own median).
void printWay(const std::vector<WayTimes>& ways) {
    if (ways.empty()) return;
    struct Part {
        Part(const char* n, std::function<double(const WayTimes&)> f) : name(n), of(std::move(f)) {}
        const char* name;
        std::function<double(const WayTimes&)> of;
        Stat excess;
        double median = 0, lateSum = 0;
    };
    const uint32_t origin = ways.front().rtpTimestamp;
    auto rtpMs = [origin](const WayTimes& w) { return double(int32_t(w.rtpTimestamp - origin)) / 48.0; };
    std::vector<Part> parts = {
        {"sender: first block's tick (capture)", [&](const WayTimes& w) { return w.firstBlock - rtpMs(w); }},
        {"sender: second block's tick", [](const WayTimes& w) { return w.lastBlock - w.firstBlock; }},
        {"sender: encode and send", [](const WayTimes& w) { return w.sent - w.lastBlock; }},
        {"loopback server and kernel", [](const WayTimes& w) { return w.socket - w.sent; }},
        {"receiver: socket read (link thread)", [](const WayTimes& w) { return w.read - w.socket; }},
        {"receiver: call worker's queue", [](const WayTimes& w) { return w.arrived - w.read; }},
    };
    Stat total;
    for (const auto& w : ways) total.values.push_back(w.arrived - rtpMs(w));
    const double least = *std::min_element(total.values.begin(), total.values.end());
    for (double& v : total.values) v -= least;
    for (auto& part : parts) {
        for (const auto& w : ways) part.excess.values.push_back(part.of(w));
        const double min = *std::min_element(part.excess.values.begin(), part.excess.values.end());
        for (double& v : part.excess.values) v -= min;
        part.median = percentile(part.excess.values, 0.5);
    }
    // The late ones: the latest 5 %, and none under 5 ms (a quiet run's 1 ms is rounding).
    const double lateFrom = std::max(5.0, percentile(total.values, 0.95));
    size_t late = 0;
    for (size_t i = 0; i < ways.size(); ++i) {
        if (total.values[i] < lateFrom) continue;
        ++late;
        for (auto& part : parts) part.lateSum += part.excess.values[i] - part.median;
    }
    std::printf(
        "  lateness the jitter buffer measures (arrival less RTP time, above the least; %zu packets):\n",
        ways.size());
    total.print("whole way");
    for (const auto& part : parts) part.excess.print(part.name);
    std::printf("  the late packets (%zu, %.0f ms and more): mean excess over each stage's median\n", late,
                lateFrom);
    for (const auto& part : parts)
        std::printf("    %-44s %6.1f ms\n", part.name, late ? part.lateSum / double(late) : 0.0);
}

// Matches the player's packet and onset lines with what this process sent and captured.
void printAudio(const std::string& path, MarkerSource& markers,
                const std::vector<webrtc::voe::Channel::PacketTimes>& sent) {
    std::map<uint32_t, const webrtc::voe::Channel::PacketTimes*> sentByTs;
    for (const auto& p : sent) sentByTs[p.rtpTimestamp] = &p;
    Stat encode, network, jitter, decode, queue, captureBlock, place, mouthToEar;
    std::ifstream in(path);
    std::string kind;
    size_t packets = 0;
    std::vector<double> captured, onClock;
    Stat late, onClockMouthToEar;
    {
        std::lock_guard lock(markers.mu);
        captured = markers.capturedMs;
        captureBlock.values = markers.captureBlockMs;
        // The device's sample clock: the line through the blocks' deliveries that none comes
        // before (a block comes once its last sample is captured; a late tick comes later).
        const double msPerSample = 1000.0 / markers.sampleRate;
        double origin = std::numeric_limits<double>::infinity();
        for (const auto& [end, at] : markers.blocks)
            origin = std::min(origin, at - double(end) * msPerSample);
        for (const auto& [end, at] : markers.blocks)
            late.values.push_back(at - origin - double(end) * msPerSample);
        for (int64_t n : markers.markerSamples) onClock.push_back(origin + double(n) * msPerSample);
    }
    std::set<size_t> heard;
    std::vector<WayTimes> ways;
    while (in >> kind) {
        if (kind == "p") {
            uint32_t ts;
            double arrived, pulled, decoded, played, socket, read;
            in >> ts >> arrived >> pulled >> decoded >> played >> socket >> read;
            ++packets;
            const auto it = sentByTs.find(ts);
            if (it == sentByTs.end()) continue;
            const auto& sent = *it->second;
            encode.values.push_back(double(sent.sentMs - sent.firstBlockMs));
            network.values.push_back(arrived - double(sent.sentMs));
            if (socket >= 0 && read >= 0)
                ways.push_back({ts, double(sent.firstBlockMs), double(sent.lastBlockMs), double(sent.sentMs),
                                socket, read, arrived});
            jitter.values.push_back(pulled - arrived);
            decode.values.push_back(decoded - pulled);
            queue.values.push_back(played - decoded);
        } else if (kind == "o") {
            double onset, at;
            in >> onset >> at;
            place.values.push_back(at);
            // The marker captured last before the onset, when it is less than a period before.
            auto c = std::upper_bound(captured.begin(), captured.end(), onset);
            if (c == captured.begin()) continue;
            --c;
            const double latency = onset - *c;
            const size_t index = size_t(c - captured.begin());
            if (latency < kMarkerPeriod * 1000.0 / 16000 && heard.insert(index).second) {
                mouthToEar.values.push_back(latency);
                if (index < onClock.size()) onClockMouthToEar.values.push_back(onset - onClock[index]);
            }
        }
    }
    // Markers captured while the player listened: from the first heard to the last heard.
    const size_t listened = heard.empty() ? 0 : *heard.rbegin() - *heard.begin() + 1;
    std::printf("  mouth to ear p50 %.0f ms, p95 %.0f ms, max %.0f ms; markers heard %zu of %zu\n",
                percentile(mouthToEar.values, 0.5), percentile(mouthToEar.values, 0.95),
                percentile(mouthToEar.values, 1.0), heard.size(), listened);
    std::printf(
        "  on the microphone's sample clock (its ticks came p50 %.1f ms, p95 %.1f ms, max %.1f ms late): "
        "mouth to ear p50 %.0f ms, p95 %.0f ms\n",
        percentile(late.values, 0.5), percentile(late.values, 0.95), percentile(late.values, 1.0),
        percentile(onClockMouthToEar.values, 0.5), percentile(onClockMouthToEar.values, 0.95));
    std::printf("  stages (%zu packets played, %zu sent):\n", packets, sent.size());
    captureBlock.print("capture block (the marker's wait in it)");
    encode.print("encode (20 ms frame gathered, Opus)");
    network.print("network (send → loopback server → receive)");
    jitter.print("jitter buffer");
    decode.print("decode");
    queue.print("playout queue (decoded → device)");
    place.print("played block (the marker's place in it)");
    printWay(ways);
}

// The publisher: the loopback server, the camera and microphone, the player process.
int runPublisher(double seconds, bool videoOnly, Faults faults) {
    orvi::loopback::MediaService server({.ipv6 = false});
    if (faults.loss > 0 || faults.jitterMs > 0)
        server.setFaults({.loss = faults.loss, .jitterSeconds = faults.jitterMs / 1000.0});
    auto markers = std::make_shared<MarkerSource>();
    platform::setAudioInputDevices(
        {{.name = "marker", .guid = "marker", .wavPath = "", .signal = [markers](int64_t n, int rate) {
              return markers->sample(n, rate);
          }}});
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
    std::shared_ptr<webrtc::voe::Channel> channel;
    if (!videoOnly) {
        channel = voiceChannel(published, false);
        if (!channel) return 1;
        channel->recordPacketTimes(true);
    }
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
    std::vector<webrtc::voe::Channel::PacketTimes> sent;
    if (channel) sent = channel->takePacketTimes();
    channel.reset();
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
    std::printf("glass to glass over %.0f s, %dx%d at %d fps and %d kbit/s (H.264, OpenH264)%s", seconds,
                kWidth, kHeight, kFps, kBitrate, videoOnly ? ", video only" : ", with Opus audio");
    if (faults.loss > 0 || faults.jitterMs > 0)
        std::printf(", %.0f %% loss and %.0f ms jitter at the server", faults.loss * 100, faults.jitterMs);
    std::printf(":\n  latency p50 %.0f ms, p95 %.0f ms, max %.0f ms\n", values["p50"], values["p95"],
                values["max"]);
    std::printf("  pictures rendered %.0f, codes read %.0f; frame numbers read %.0f of %.0f (%.1f %%)\n",
                values["pictures"], values["codes"], values["distinct"], values["span"],
                values["span"] > 0 ? 100 * values["distinct"] / values["span"] : 0.0);
    if (!videoOnly) {
        printAudio(report + ".audio", *markers, sent);
        std::printf(
            "  played 10 ms frames: %.0f decoded, %.0f concealed; shortened by %.0f frames of silence and "
            "%.0f ms of stretched sound\n",
            values["decoded"], values["concealed"], values["dropped"], values["stretched"] / 16);
    }
    std::filesystem::remove(report + ".audio");
    std::fflush(stdout);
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
         {"--loss", "P", "share of datagrams the loopback server drops (0..1, seeded)"},
         {"--jitter-ms", "J", "each datagram waits a further random 0 … J ms at the server (seeded)"},
         {"--report", "PATH", "with --player: where the player writes its figures"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    platform::HostResolver::setLoopbackOnly(true);
    orvi::loopback::MediaService::useTestKey();
    platform::Settings::shared().set("media", "ipv6ProbeHost", "");
    const double seconds = std::stod(commandLine.value("--seconds").value_or("30"));
    if (auto port = commandLine.value("--player"))
        return runPlayer(std::stoi(*port), seconds, commandLine.has("--video-only"),
                         commandLine.value("--report").value_or("/dev/null"));
    const Faults faults{std::stod(commandLine.value("--loss").value_or("0")),
                        std::stod(commandLine.value("--jitter-ms").value_or("0"))};
    if (commandLine.has("--video-only")) return runPublisher(seconds, true, faults);
    // Camera and microphone, then the video alone, in one run.
    const int withSound = runPublisher(seconds, false, faults);
    return runPublisher(seconds, true, faults) != 0 ? 1 : withSound;
}
