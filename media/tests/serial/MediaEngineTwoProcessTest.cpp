// Two processes, one engine each, through the loopback media server on the real clock: this
// process publishes the camera (the stand-in's coded scene) and the microphone; a second process
// (this test program again, running only the player test) plays both and reports what its
// renderer showed and what its monitor posted.
#include "media/MediaEngine.h"
#include "media/ovrtc_impl.h"
#include "media/tests/EngineTestSupport.h"
#include "platform/av/CameraScene.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/ui/Image.h"
#include "platform/ui/Render.h"
#include "testing/Fixtures.h"
#include "testing/loopback/MediaService.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable; spawnPlayer copies it for the second
// process.
extern char** environ;

namespace {

// The player's own ids differ from the publisher's, since both are clients of one server and the
// play call names the two pairs side by side.
constexpr unsigned kVideoId = 8, kAudioId = 7, kPlayerVideoId = 18, kPlayerAudioId = 17;
constexpr int kWidth = 320, kHeight = 180, kOpus = 15, kH264 = 2;

// The player's instructions and its report travel through environment variables and files.
constexpr const char* kPortVariable = "ORVI_TWO_PROCESS_PORT";
// The directory belongs to the publisher's fixture. The player leaves two files there:
// "portrait-seen" as a signal and "report" with its results.
constexpr const char* kDirectoryVariable = "ORVI_TWO_PROCESS_DIR";
constexpr const char* kModeVariable = "ORVI_TWO_PROCESS_MODE";  // "video" or "loss"

using Report = std::map<std::string, double>;

// Written under another name and then renamed within the same directory, so a process that waits
// for the final name finds a complete file.
void writeReport(const std::filesystem::path& path, const Report& report) {
    std::ofstream out(path.string() + ".tmp");
    for (const auto& [key, value] : report) out << key << " " << value << "\n";
    // Flushes the buffered lines; renaming earlier could publish a file that is still partly
    // empty.
    out.close();
    std::filesystem::rename(path.string() + ".tmp", path);
}

// Reads pairs split at white space, so keys must not contain blanks. If there is no such file the
// map is empty, and the callers' at() then throws and fails the test.
Report readReport(const std::filesystem::path& path) {
    Report report;
    std::ifstream in(path);
    std::string key;
    double value;
    while (in >> key >> value) report[key] = value;
    return report;
}

// Luma (BT.601) of an RGBA image.
std::vector<uint8_t> lumaOf(const platform::Image& image) {
    const auto& rgba = image.pixels();
    std::vector<uint8_t> luma(size_t(image.pixelWidth()) * size_t(image.pixelHeight()));
    // Integer arithmetic into the limited range: black stays at 16, and white gives 16 + 220 * 255
    // / 256 = 16 + 219 = 235. The fourth byte of each pixel, alpha, is left out.
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(16 + (66 * rgba[i * 4] + 129 * rgba[i * 4 + 1] + 25 * rgba[i * 4 + 2]) / 256);
    return luma;
}

// Works on its own copy, as sorting would disturb the caller's order. An even count gives the
// upper of the two middle values, so 1, 2, 3, 4 answer 3; no values answer 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Looks for the name only and says nothing about the content. It blocks the calling thread without
// running the main queue, so whatever is waited for must not depend on that queue.
bool waitForFile(const std::filesystem::path& path, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Both processes run this fixture, each with its own engine and event list. They share just the
// server, reached by its port, and the publisher's directory; the player gets both from its
// environment and leaves its own dir_ unused.
class MediaEngineTwoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two instrumented engines cannot show their pictures and loss figures within any bound.
        if (orvi::loopback::kThreadSanitizer) GTEST_SKIP() << "real-time media between two processes";
        // The key is set per process, so it has to happen here, where the player passes through as
        // well; with different keys the two could not both talk to the server.
        orvi::loopback::MediaService::useTestKey();
        platform::Settings::shared().set("media", "ipv6ProbeHost", "");
    }
    void TearDown() override {
        // The engine lets go of the sink first, because events_ is a member and is destroyed soon
        // after this.
        AveSetSDKSink(nullptr);
        AveNetStop();
        AveDestroy();
        platform::Settings::shared().clearOverrides();
    }

    void startEngine() {
        ASSERT_EQ(AveCreate(), 0);
        // Registered before the network starts, so that early events are recorded too.
        ASSERT_EQ(AveSetSDKSink(&events_), 0);
        ASSERT_EQ(AveNetStart(), 0);
        ASSERT_EQ(AveSetUserId("member"), 0);
    }

    // Runs the player test in a second process of this program; answers its exit status.
    pid_t spawnPlayer(const std::string& mode, int port) {
        // Placed ahead of the inherited variables, so a lookup from the front finds these values
        // even when a name is already set.
        std::vector<std::string> variables = {std::string(kPortVariable) + "=" + std::to_string(port),
                                              std::string(kDirectoryVariable) + "=" + dir_.path().string(),
                                              std::string(kModeVariable) + "=" + mode};
        for (char** e = environ; *e; ++e) variables.emplace_back(*e);
        std::vector<char*> envp;
        // The pointers refer into the strings, so they are taken once the list is complete;
        // growing it afterwards could move the strings and leave the pointers stale.
        for (auto& v : variables) envp.push_back(v.data());
        // posix_spawn finds the end of the list by this null entry.
        envp.push_back(nullptr);
        // Finds the running program itself, whatever the working directory or the name it was
        // started by.
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        // Limits the second process to the player test. Without the filter it would run the
        // publisher tests too, and those would start further processes.
        std::string filter = "--gtest_filter=MediaEngineTwoProcessTest.PlayerProcess";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        pid_t pid = -1;
        // posix_spawn returns an error number, not -1, so any value other than 0 is a failure. On
        // success the caller gets the process id and has to pass it to waitForPlayer, which
        // collects the exit status.
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
        return pid;
    }
    int waitForPlayer(pid_t pid, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        // With WNOHANG, 0 means the process is still running, so this loop can keep an eye on the
        // deadline.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // A player that overruns is killed and then waited for, so neither a running
                // process nor a zombie is left behind.
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // An end by signal also gives -1, so 0 means that the player ended normally and its test
        // reported no failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    orvi::test::EngineEvents events_;
    orvi::loopback::TempHome dir_;
};

// The publisher: camera (front, 320 × 180, 15 fps, 500 kbit/s) and microphone; after the player's
// first pictures the camera turns to 90°, and re-publish reaches the server.
TEST_F(MediaEngineTwoProcessTest, PublishCameraAndMicrophonePlayBothInAnotherProcess) {
    // Sixty pictures within 40 s through two instrumented engines: 55 came under AddressSanitizer.
    if (orvi::loopback::kAddressSanitizer) GTEST_SKIP() << "pictures per second between two processes";
    orvi::loopback::MediaService server;
    startEngine();
    int published = -1;
    ASSERT_EQ(AveStartPublishStream(&published, 3, kVideoId, kAudioId, 5, kH264, kOpus, 500, kWidth, kHeight,
                                    false, "{}", server.address().c_str(), server.port()),
              0);
    ASSERT_EQ(AveSetVideoSendCodec(published, kH264, kWidth, kHeight, 500, 500, 150, 500, 15, "H264", 3,
                                   false, 0, false),
              0);
    auto preview = platform::View::create({0, 0, 180, 320});
    ASSERT_EQ(AveStartVideoCapture(published, 0, preview), 0);
    ASSERT_EQ(AveStartAudioSend(published), 0);
    // The camera starts on the main queue.
    platform::RunLoop::main().runFor(0.1);

    // Started after the stream is published and the camera runs, so the player finds something to
    // play.
    const pid_t player = spawnPlayer("video", server.port());
    ASSERT_GT(player, 0);
    // Portrait until the player has seen pictures, then landscape.
    const bool firstPictures = waitForFile(dir_.path() / "portrait-seen", 20);
    // Does not abort the test: the player is already running and still has to be waited for below.
    EXPECT_TRUE(firstPictures);
    EXPECT_EQ(AveSetRotateCapturedFrames(published, 90), 0);
    // The first publish has already been counted, so the count is taken before re-publishing and
    // one more request is awaited.
    const size_t publishes = server.requestCount(0x50);
    EXPECT_EQ(AveRePublish(3, kVideoId, kAudioId, "{}", server.address().c_str(), server.port()), 0);
    EXPECT_TRUE(server.waitForRequests(publishes + 1, 0x50));
    // Keep sending (and pumping the main queue) until the player is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!std::filesystem::exists(dir_.path() / "report") && std::chrono::steady_clock::now() < deadline)
        platform::RunLoop::main().runFor(0.05);
    // The report is the last thing the player writes, so a few seconds are enough for its process
    // to end.
    EXPECT_EQ(waitForPlayer(player, 10), 0);

    const auto report = readReport(dir_.path() / "report");
    std::printf(
        "player: %g pictures, %g codes read, latency median %.0f ms, circle %.3f before and %.3f after "
        "turning to 90°, %g audio packets, %g remote level events\n",
        report.at("pictures"), report.at("codes"), report.at("latencyMs"), report.at("aspectBefore"),
        report.at("aspectAfter"), report.at("audioPackets"), report.at("remoteLevels"));
    // The player signals after 20 portrait pictures and stops after 40 turned ones, about 60 in a
    // full run, so this bound leaves some slack.
    EXPECT_GE(report.at("pictures"), 40);
    EXPECT_EQ(report.at("sizeErrors"), 0) << "every picture 320 × 180, upright";
    EXPECT_EQ(report.at("orderErrors"), 0) << "frame numbers only rise";
    // Of 60 pictures at least 57 must have a readable code, which tolerates a few blurred by
    // compression.
    EXPECT_GE(report.at("codes"), report.at("pictures") * 0.95);
    // A 180 × 320 scene pressed into 320 × 180 is stretched by 16/9 across and shrunk by 9/16
    // down, so a circle becomes 256/81 = 3.16 times as wide as high.
    EXPECT_NEAR(report.at("aspectBefore"), 3.16, 0.25) << "the portrait scene squashed, as the camera does";
    EXPECT_NEAR(report.at("aspectAfter"), 1.0, 0.03) << "after 90°: a circle arrives as a circle";
    EXPECT_GT(report.at("audioPackets"), 50);
    EXPECT_GT(report.at("remoteLevels"), 0);
    EXPECT_EQ(report.at("rePlay"), 0);
    EXPECT_EQ(report.at("stopPlay"), 0);
    EXPECT_GE(server.requestCount(0x54), 2u) << "play and re-play";
    // The player's stop goes out as it ends, with no reply awaited: the server may read it after
    // the player process is gone.
    EXPECT_TRUE(server.waitForRequests(1, 0x56));

    // Capture and sending stop before the stream they belong to, while its id is still valid.
    EXPECT_EQ(AveStopVideoCapture(published, 0), 0);
    EXPECT_EQ(AveStopAudioSend(published), 0);
    EXPECT_EQ(AveStopPublishStream(published, 3, kVideoId, kAudioId), 0);
    EXPECT_TRUE(server.waitForRequests(1, 0x52));
}

// With 5 % loss at the server, the played audio's loss as the monitor posts it averages 3–7 %.
TEST_F(MediaEngineTwoProcessTest, PlayedLossFollowsTheServersLoss) {
    orvi::loopback::MediaService server;
    // Set before anything is published, so the loss applies from the first packet.
    server.setFaults({.loss = 0.05});
    startEngine();
    int published = -1;
    ASSERT_EQ(AveStartPublishStream(&published, 1, kVideoId, kAudioId, 5, kH264, kOpus, 500, kWidth, kHeight,
                                    false, "{}", server.address().c_str(), server.port()),
              0);
    ASSERT_EQ(AveStartAudioSend(published), 0);
    const pid_t player = spawnPlayer("loss", server.port());
    ASSERT_GT(player, 0);
    // Longer than the 30 s the player itself waits for statistics, so a slow player can still
    // write its report before it would be killed.
    EXPECT_EQ(waitForPlayer(player, 45), 0);
    const auto report = readReport(dir_.path() / "report");
    std::printf("played loss over %g posts: mean %.2f %%\n", report.at("posts"), report.at("meanLoss"));
    // The player hopes for 20 but goes on when its time is up, so a slow run with 15 still counts,
    // while fewer would make the mean too uncertain.
    EXPECT_GE(report.at("posts"), 15);
    EXPECT_GE(report.at("meanLoss"), 3.0);
    EXPECT_LE(report.at("meanLoss"), 7.0);
}

// The second process. Skipped unless the publisher test started it.
TEST_F(MediaEngineTwoProcessTest, PlayerProcess) {
    const char* port = std::getenv(kPortVariable);
    const char* dir = std::getenv(kDirectoryVariable);
    const char* mode = std::getenv(kModeVariable);
    if (!port || !dir || !mode) GTEST_SKIP() << "runs as the second process of the publisher tests";
    const std::filesystem::path out(dir);
    startEngine();
    const bool video = std::string(mode) == "video";
    int played = -1;
    // The player's own ids come first, then those of the stream it wants. Loss mode passes 1
    // instead of 3 and goes on with audio alone.
    ASSERT_EQ(AveStartPlayStream(&played, video ? 3 : 1, kPlayerVideoId, kPlayerAudioId, kVideoId, kAudioId,
                                 2, kH264, 500, kWidth, kHeight, kOpus, "", "127.0.0.1", std::atoi(port)),
              0);
    ASSERT_EQ(AveStartAudioReceive(played), 0);
    ASSERT_EQ(AveStartAudioPlayout(played), 0);
    Report report;

    if (!video) {
        // Twenty of the monitor's statistics of the played stream (one a second), waited for as they come.
        const auto playedPosts = [&] {
            return std::count_if(events_.rtcp.begin(), events_.rtcp.end(),
                                 [](const auto& r) { return !r.upload; });
        };
        // This may also end by its time-out, so the list read next can be shorter than 20; its
        // real length goes into the report.
        events_.waitUntil([&] { return playedPosts() >= 20; }, 30.0);
        const auto posts = events_.read([&] {
            std::vector<double> loss;
            for (const auto& r : events_.rtcp)
                if (!r.upload) loss.push_back(r.loss);
            return loss;
        });
        double sum = 0;
        for (double l : posts) sum += l;
        report["posts"] = double(posts.size());
        // Without posts the division would be 0 / 0, and its result is not a number that
        // readReport could read back.
        report["meanLoss"] = posts.empty() ? 0 : sum / double(posts.size());
        writeReport(out / "report", report);
        return;
    }

    ASSERT_EQ(AveSetVideoReceiveCodec(played, kH264, kWidth, kHeight, 0, 0, 0, 0, 0, "H264"), 0);
    auto parent = platform::View::create({0, 0, kWidth, kHeight});
    ASSERT_EQ(AveStartRendererVideo(played, parent), 0);
    // The renderer shows its pictures in a view it adds to the parent; at() throws if it added
    // none.
    auto view = parent->subviews().at(0);

    // Holding the previous picture keeps its memory in use, so a new one cannot get the same
    // address and the pointer comparison below is reliable.
    std::shared_ptr<platform::Image> last;
    int pictures = 0, codes = 0, sizeErrors = 0, orderErrors = 0;
    // Below any frame number, so a first frame numbered 0 is not taken for a step back.
    int64_t lastFrame = -1;
    std::vector<double> latencies, before, after;
    bool turned = false;
    int portraitPictures = 0, landscapePictures = 0;
    const auto onPicture = [&](const platform::Image& image) {
        ++pictures;
        // Reading the code and the circle assumes these dimensions, so a picture of another size
        // is counted and goes no further.
        if (image.pixelWidth() != kWidth || image.pixelHeight() != kHeight) {
            ++sizeErrors;
            return;
        }
        const auto luma = lumaOf(image);
        const auto code = platform::CameraScene::readCode(luma.data(), kWidth, kWidth, kHeight);
        if (code) {
            ++codes;
            // A repeated number counts as an error as well. Gaps are allowed: 5, 7, 7 gives one
            // error, for the second 7.
            if (int64_t(code->frameNumber) <= lastFrame) ++orderErrors;
            lastFrame = code->frameNumber;
            // The code in the picture carries the time of capture, written by the other process.
            // The difference makes sense because both read the monotonic clock of the same
            // machine.
            latencies.push_back(
                double(std::llround(platform::Clock::shared().monotonic() * 1000) - code->captureTimeMs));
        }
        // Expected near 3.16 before the turn and near 1.0 after it, so the limit of 2.0 lies well
        // between. Once turned is set it stays set, and a single odd reading cannot send later
        // pictures back to the first group.
        const double aspect = platform::CameraScene::circleAspect(luma.data(), kWidth, kWidth, kHeight);
        // The publisher turns the camera once we asked; pictures after the turn are landscape.
        if (aspect < 2.0) turned = true;
        if (!turned) {
            before.push_back(aspect);
            // Compared for equality, so the signal is written once, at the 20th picture. The
            // publisher looks only for the name, so the content does not matter.
            if (++portraitPictures == 20) std::ofstream(out / "portrait-seen") << "1";
        } else {
            after.push_back(aspect);
            ++landscapePictures;
        }
    };
    const bool done = platform::RunLoop::main().runUntil(
        [&] {
            auto contents = view->layer().contents;
            // The view keeps the same picture until the next one arrives, so the same pointer is
            // not counted again. A picture replaced between two looks goes unseen.
            if (contents && contents != last) {
                last = contents;
                onPicture(*contents);
            }
            return landscapePictures >= 40;
        },
        40);
    // Does not abort, so the report is still written and the publisher can show the figures of an
    // incomplete run.
    EXPECT_TRUE(done);
    platform::saveSnapshot(*parent, "player-after-turning-to-90");
    report["pictures"] = pictures;
    report["codes"] = codes;
    report["sizeErrors"] = sizeErrors;
    report["orderErrors"] = orderErrors;
    // The median keeps a few slow pictures, such as those at the start, from shifting the figure.
    report["latencyMs"] = median(latencies);
    report["aspectBefore"] = median(before);
    report["aspectAfter"] = median(after);
    // Read while the stream still exists, before it is stopped below. Without the stream or its
    // audio receiver the answer is 0, so the publisher's check fails instead of this process
    // crashing.
    report["audioPackets"] = MediaEngine::Create()->withStream(played, [](MediaEngineStream* s) {
        return s && s->audioReceiveStream() ? double(s->audioReceiveStream()->GetStats().packets_rcvd) : 0.0;
    });
    report["remoteLevels"] = events_.read([&] { return double(events_.remoteLevelIds.size()); });
    // Has to come before the stop, as it repeats the play request for a stream that is still
    // playing. Both results are handed over as numbers for the publisher to check.
    report["rePlay"] = AveRePlay(3, kPlayerVideoId, kPlayerAudioId, "", "127.0.0.1", std::atoi(port));
    report["stopPlay"] = AveStopPlayStream(played, 3, kPlayerVideoId, kPlayerAudioId);
    // Comes last, because the publisher leaves its sending loop as soon as this file exists.
    writeReport(out / "report", report);
}

}  // namespace
