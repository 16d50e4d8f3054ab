/*
 * Runs the FFmpeg player item against real clips, both from a local HTTP server and from disk, and
 * checks its clock, frame counts, seeks, failures and clean-up. The clips are made once for the
 * suite; each test then gets its own server with the folder's files on it. A test opens an item,
 * waits for its status to leave Unknown, and only then wraps it in a Player or seeks. Results
 * arrive through callbacks and observers, so tests wait with a time limit until a captured flag
 * changes, instead of expecting an answer on return.
 */
#include "platform/av/FfmpegPlayer.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "testing/Fixtures.h"
#include "testing/MediaClips.h"
#include "testing/loopback/HttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
namespace fs = std::filesystem;

namespace {

using orvi::test::readFileBytes;
using orvi::test::runCommand;

// The result is good only for comparing two calls: it includes "." and "..", and for /proc/self/fd
// also the descriptor opendir itself holds, the same in each call. A folder that cannot be opened
// counts as 0.
size_t countEntries(const char* dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Media made by the ffmpeg tool in a folder of the test's own: 2 s of 25 fps video (160×120) and
// a 440 Hz tone, as MP4 and as an HLS playlist of 1 s segments.
class FfmpegPlayerTest : public ::testing::Test {
protected:
    // Runs once for the suite, since encoding is slow. The process id in the name keeps test
    // processes running side by side out of each other's folder. The HLS segments land beside the
    // playlist, which names them relatively.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("orvi-av-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        orvi::test::makeClip(dir_ / "clip.mp4");
        orvi::test::makeClip(dir_ / "index.m3u8", {}, "-f hls -hls_time 1 -hls_playlist_type vod ");
    }
    // Also takes away what single tests add to the folder, such as out.wav, corrupt.mp4 and
    // slow.ts.
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override {
        // A missing clip is fatal here, so the test's body is skipped instead of failing later in
        // a less obvious place.
        ASSERT_TRUE(fs::exists(dir_ / "clip.mp4")) << "ffmpeg could not make the test media";
        for (auto& e : fs::directory_iterator(dir_)) {
            std::string type =
                e.path().extension() == ".m3u8" ? "application/vnd.apple.mpegurl" : "video/mp4";
            // Each file is served at the root under its own name, so the segment names in the
            // playlist resolve against the playlist's URL.
            server.serveFile("/" + e.path().filename().string(), readFileBytes(e.path()), type);
        }
    }

    // Returns an item that is ready or has failed. A timeout is reported but does not stop the
    // test, so callers check the status themselves.
    std::shared_ptr<FfmpegPlayerItem> open(const std::string& url, FfmpegPlayerOptions o = {}) {
        auto item = FfmpegPlayerItem::create(url, o);
        EXPECT_TRUE(
            orvi::loopback::runUntil([&] { return item->statusValue() != PlayerItemStatus::Unknown; }, 10));
        return item;
    }

    // Plays to the end; returns the wall time it took.
    double playToEnd(const std::shared_ptr<Player>& player) {
        bool ended = false;
        // Added before play() so that the end cannot be missed, and removed before returning
        // because the callback writes to a local variable. The player must already hold its item.
        auto token = NotificationCenter::defaultCenter().addObserverForName(
            kPlayerItemDidPlayToEndTimeNotification,
            NotificationObject(std::static_pointer_cast<PlayerItem>(player->currentItem())), nullptr,
            [&](const Notification&) { ended = true; });
        auto t0 = std::chrono::steady_clock::now();
        player->play();
        EXPECT_TRUE(orvi::loopback::runUntil([&] { return ended; }, 10));
        NotificationCenter::defaultCenter().removeObserver(token);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    // Static, because the suite's set-up fills it before any fixture exists. The server is an
    // ordinary member, so routes added by one test are gone in the next.
    static inline fs::path dir_;
    HttpServer server;
};

TEST_F(FfmpegPlayerTest, PlaysMp4OverHttpAgreeingWithFfprobe) {
    // The output is two bare values, the stream's frame count and then the format's duration,
    // which is the order they are read in below. If ffprobe fails, the count stays 0 and the
    // assertion stops the test.
    auto probe = runCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-show_entries format=duration -of default=nw=1:nk=1 " +
        (dir_ / "clip.mp4").string());
    int probeFrames = 0;
    double probeDuration = 0;
    std::istringstream(probe) >> probeFrames >> probeDuration;
    ASSERT_GT(probeFrames, 0);

    auto wav = dir_ / "out.wav";
    auto item = open(server.url("/clip.mp4"), FfmpegPlayerOptions{wav.string()});
    ASSERT_EQ(item->statusValue(), PlayerItemStatus::ReadyToPlay);
    ASSERT_TRUE(item->duration());
    EXPECT_NEAR(*item->duration(), probeDuration, 0.05);
    EXPECT_EQ(item->presentationSize(), (Size{160, 120}));

    auto player = Player::create(item);
    auto layer = PlayerLayer::create(player);
    std::vector<double> ticks;
    player->addPeriodicTimeObserverForInterval(0.5, nullptr, [&](double t) { ticks.push_back(t); });
    double took = playToEnd(player);
    EXPECT_NEAR(took, probeDuration, 0.6);
    // Exact, unlike the timing checks: a frame lost or decoded twice fails the test.
    EXPECT_EQ(item->decodedVideoFrames(), static_cast<uint64_t>(probeFrames));
    EXPECT_NEAR(item->currentTime(), probeDuration, 0.1);
    EXPECT_GE(ticks.size(), 3u);
    ASSERT_TRUE(layer->contents);  // the picture reached the layer
    EXPECT_EQ(layer->contents->pixelWidth(), 160);
    EXPECT_GT(layer->framesShown(), 10u);
    EXPECT_EQ(item->loadedTimeRanges().get().size(), 1u);

    item.reset();
    player.reset();
    auto bytes = readFileBytes(wav);  // header patched: 44 bytes + ~2 s of 48 kHz stereo 16-bit
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // A stereo 16-bit frame takes 4 bytes, so 2 s at 48 kHz is 384000 bytes, and 384000 / 4 /
    // 48000 gives 2.0.
    EXPECT_NEAR((bytes.size() - 44) / 4.0 / 48000, probeDuration, 0.15);
}

TEST_F(FfmpegPlayerTest, PlaysHlsAndRateTwoTakesHalfTheTime) {
    auto item = open(server.url("/index.m3u8"));
    ASSERT_EQ(item->statusValue(), PlayerItemStatus::ReadyToPlay);
    ASSERT_TRUE(item->duration());
    EXPECT_NEAR(*item->duration(), 2.0, 0.1);
    auto player = Player::create(item);
    player->setRate(2.0);
    player->pause();
    double took = playToEnd(player);  // play() resumes at rate 2
    // 2 s of media at rate 2 takes 1 s. The tolerance accepts 0.6 to 1.4 s, so playing at rate 1
    // would fail.
    EXPECT_NEAR(took, 1.0, 0.4);
    // 2 s at 25 fps: the doubled rate must not skip decoding.
    EXPECT_EQ(item->decodedVideoFrames(), 50u);
    EXPECT_FALSE(server.requestsTo("/index0.ts").empty());
}

TEST_F(FfmpegPlayerTest, SeeksLandInsideTheWindowAndBadSeeksAreRefused) {
    auto item = open(server.url("/clip.mp4"));
    auto player = Player::create(item);
    struct Case {
        double t, before, after;
        bool ok;
    };
    // 1.96 is the start of the last of 50 frames (49 / 25), asked for with no tolerance. 5 lies
    // beyond the 2 s clip even with its tolerance of 1, so it is refused, as are NaN and a
    // negative time.
    for (Case c : std::vector<Case>{{1.3, 0.1, 0.1, true},
                                    {0.5, 1, 1, true},
                                    {1.96, 0, 0, true},
                                    {5, 1, 1, false},
                                    {std::nan(""), 0, 0, false},
                                    {-1, 0, 0, false}}) {
        SCOPED_TRACE(c.t);
        // Empty until the callback runs, which tells a refused seek from one that never answered.
        std::optional<bool> done;
        item->seekToTime(c.t, c.before, c.after, [&](bool f) { done = f; });
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return done.has_value(); }, 5));
        EXPECT_EQ(*done, c.ok);
        if (c.ok) {
            EXPECT_GE(item->currentTime(), c.t - c.before - 1e-6);
            // The 0.04 is one frame at 25 fps, as a seek lands on a frame; 1e-6 absorbs rounding.
            // For 1.3 with 0.1 either side, 1.2 to 1.44 passes.
            EXPECT_LE(item->currentTime(), c.t + c.after + 0.04 + 1e-6);
        }
    }
    // A later seek supersedes an earlier one.
    std::vector<bool> results;
    // Both callbacks must run, the superseded one with false and before the other.
    item->seekToTime(0.2, 0, 0, [&](bool f) { results.push_back(f); });
    item->seekToTime(1.0, 0, 0, [&](bool f) { results.push_back(f); });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return results.size() == 2; }, 5));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST_F(FfmpegPlayerTest, BadSourcesFailCleanly) {
    fs::path corrupt = dir_ / "corrupt.mp4";
    std::ofstream(corrupt, std::ios::binary) << std::string(4096, '\x5a');
    fs::path truncated = dir_ / "empty.mp4";
    std::ofstream(truncated, std::ios::binary) << readFileBytes(dir_ / "clip.mp4").substr(0, 64);
    // Covers a file the server lacks, URL and path forms the item does not open, and files whose
    // bytes are no usable clip.
    for (std::string url : {server.url("/missing.mp4"), std::string("rtmp://127.0.0.1/live"),
                            std::string("concat:/etc/passwd"), std::string("relative/path.mp4"),
                            corrupt.string(), "file://" + truncated.string(), std::string("")}) {
        SCOPED_TRACE(url);
        auto item = open(url);
        EXPECT_EQ(item->statusValue(), PlayerItemStatus::Failed);
        EXPECT_TRUE(item->error());
        bool refused = false;
        // Seeking a failed item must still call back, with false; silence or true leaves the flag
        // unset.
        item->seekToTime(1, 0, 0, [&](bool f) { refused = !f; });
        orvi::loopback::runUntil([&] { return refused; }, 2);
        EXPECT_TRUE(refused);
    }
}

// A playlist from the network cannot name a file on this device: network media opens only
// network protocols, a local file only files.
TEST_F(FfmpegPlayerTest, NetworkPlaylistCannotNameLocalFiles) {
    // A segment that exists and can be played, so a failure comes from the refusal and not from a
    // missing file. It is tried as a file URL and as a bare path.
    const std::string local = (dir_ / "index0.ts").string();
    for (const std::string& segment : {"file://" + local, local}) {
        SCOPED_TRACE(segment);
        server.serveFile("/peer.m3u8",
                         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + segment +
                             "\n#EXT-X-ENDLIST\n",
                         "application/vnd.apple.mpegurl");
        auto item = open(server.url("/peer.m3u8"));
        EXPECT_NE(item->statusValue(), PlayerItemStatus::ReadyToPlay);
    }
    EXPECT_EQ(open((dir_ / "clip.mp4").string())->statusValue(), PlayerItemStatus::ReadyToPlay);
}

// A slow network: a server that trickles the stream at half its bit rate, and one that sends half
// of it and then stalls. Playback runs the buffer dry (buffer empty; the clock stops where
// the data ends, also while a read waits for the network), then, once a little media has come
// (likely to keep up), goes on from there.
TEST_F(FfmpegPlayerTest, ThrottledServerEmptiesTheBufferThenKeepsUp) {
    // 2 s at a constant 400 kbit/s, as a transport stream (no index: it plays as it arrives).
    auto slowTs = dir_ / "slow.ts";
    // The constant rate ties bytes to media time, which the cases below rely on: half the bytes is
    // about 1 s.
    runCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt "
        "yuv420p "
        "-x264-params keyint=10:nal-hrd=cbr -b:v 400k -minrate 400k -maxrate 400k -bufsize 40k -f mpegts " +
        slowTs.string());
    auto bytes = readFileBytes(slowTs);
    ASSERT_GT(bytes.size(), 50000u);
    struct Case {
        const char* name;
        size_t pieceBytes;
        double pauseSeconds;
        double stallBefore;  // the data runs out before this media time
        bool resumes;
    };
    const double bytesPerSecond = bytes.size() / 2.0;
    // At 100000 bytes the trickle would send 1250 bytes every 0.05 s, so 2 s of media needs about
    // 4 s to arrive. The other case sends half and then pauses for 60 s, longer than the test
    // waits.
    for (const Case& c : {Case{"trickle", static_cast<size_t>(bytesPerSecond / 2 * 0.05), 0.05, 1.9, true},
                          Case{"stalled halfway", bytes.size() / 2, 60, 1.15, false}}) {
        SCOPED_TRACE(c.name);
        Reply slow = Reply::text(bytes, "video/mp2t");
        slow.throttleBytes = c.pieceBytes;
        slow.throttleIntervalSeconds = c.pauseSeconds;
        server.on("GET", "/slow.ts", slow);

        auto item = open(server.url("/slow.ts"), FfmpegPlayerOptions{"", 2, 0.3, false});
        ASSERT_EQ(item->statusValue(), PlayerItemStatus::ReadyToPlay);
        std::vector<std::string> flags;
        std::optional<double> stalledAt;
        auto player = Player::create(item);
        player->play();
        item->playbackBufferEmpty().observe([&](bool, bool v) {
            flags.push_back(v ? "empty" : "filled");
            // Keeps only the first stall after playback got going; an empty buffer at the start
            // does not count.
            if (v && item->currentTime() > 0.1 && !stalledAt) stalledAt = item->currentTime();
        });
        item->playbackLikelyToKeepUp().observe(
            [&](bool, bool v) { flags.push_back(v ? "keep-up" : "no-keep-up"); });
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return stalledAt.has_value(); }, 10))
            << ::testing::PrintToString(flags) << " t=" << item->currentTime();
        EXPECT_LT(*stalledAt, c.stallBefore);  // where the data ran out, not where the clock got to
        if (!c.resumes) {
            // The condition is never true, so this just lets 0.3 s pass to show that the clock
            // stands still.
            orvi::loopback::runUntil([] { return false; }, 0.3);
            EXPECT_EQ(item->currentTime(), *stalledAt);
            EXPECT_TRUE(item->playbackBufferEmpty().get());
            continue;
        }
        // An index and not an iterator, since observers go on adding flags and may reallocate the
        // vector. Searching from here ignores a keep-up reported before the buffer ran dry.
        const auto empty = std::find(flags.begin(), flags.end(), "empty") - flags.begin();
        ASSERT_TRUE(orvi::loopback::runUntil(
            [&] { return std::find(flags.begin() + empty, flags.end(), "keep-up") != flags.end(); }, 10))
            << ::testing::PrintToString(flags);
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return item->currentTime() > *stalledAt + 0.1; }, 10));
    }
}

TEST_F(FfmpegPlayerTest, OpenCloseCyclesLeaveNoThreadOrDescriptor) {
    // Alternates between file and HTTP. Every third cycle waits for the item and plays it; the
    // others drop it without waiting, possibly while it is still opening.
    auto cycle = [&](int i) {
        auto item = FfmpegPlayerItem::create(i % 2 ? server.url("/clip.mp4") : (dir_ / "clip.mp4").string());
        auto player = Player::create(item);
        if (i % 3 == 0) {
            orvi::loopback::runUntil([&] { return item->statusValue() != PlayerItemStatus::Unknown; }, 5);
            player->play();
        }
        RunLoop::main().drain();
    };
    cycle(0);  // warms up the main loop, clock and server threads
    RunLoop::main().drain();
    // Taken after the warm-up cycle, so what stays open for the whole process is part of the
    // baseline.
    size_t fds = countEntries("/proc/self/fd"), tasks = countEntries("/proc/self/task");
    for (int i = 0; i < 100; ++i) cycle(i);
    RunLoop::main().drain();
    // Server threads may still be closing their connections.
    orvi::loopback::runUntil(
        [&] { return countEntries("/proc/self/task") <= tasks && countEntries("/proc/self/fd") <= fds; }, 5);
    EXPECT_EQ(countEntries("/proc/self/fd"), fds);
    // The global pool may have grown by a few threads under load; a leak would be one per cycle.
    EXPECT_LE(countEntries("/proc/self/task"), tasks + 4);
}

}  // namespace
