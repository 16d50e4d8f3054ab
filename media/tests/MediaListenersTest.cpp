// The media listeners: every engine event reaches the listeners that take it, once each, in order,
// with its arguments unchanged; listeners added during a fan-out are reached in it.
#include "media/BaseMediaManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The bytes are const and shared, so listeners can hold on to the same block without copying or
// changing it.
MediaData bytes(std::initializer_list<uint8_t> b) {
    return std::make_shared<const std::vector<uint8_t>>(b);
}

// Records every callback as a line.
struct Recorder : MediaDelegate {
    // One list for all kinds of event, so it records their order as well as their number.
    std::vector<std::string> lines;
    // Does not own the bytes. It is only compared as an address, never read through.
    const std::vector<uint8_t>* lastData = nullptr;
    void note(const std::string& line) { lines.push_back(line); }
    void data(const MediaData& d) { lastData = d.get(); }

    // The length is noted beside the text, and the data callbacks likewise note both the real size
    // and the length given, so an altered length shows up.
    void outAveAlarmLogLevel(int32_t level, int32_t code, const std::string& log, int32_t len) override {
        note(fmt::format("alarm {} {} {} {}", level, code, log, len));
    }
    void onRtcpStatusStreamId(uint32_t id, uint32_t cum, uint32_t frac, uint32_t jitter, bool up) override {
        note(fmt::format("rtcp {} {} {} {} {}", id, cum, frac, jitter, up));
    }
    void outAveRemoteVolumeLevelStreamid(int32_t id, uint32_t level) override {
        note(fmt::format("remoteLevel {} {}", id, level));
    }
    void outAveBandwidthSendBandwidth(int64_t s, int64_t r) override {
        note(fmt::format("bandwidth {} {}", s, r));
    }
    // The only callback that also keeps the data's address, so tests of shared data have to use
    // this event.
    void outAveRemoteYuv(const MediaData& d, int32_t len, int32_t id, int32_t w, int32_t h) override {
        data(d);
        note(fmt::format("remoteYuv {} {} {} {} {}", d->size(), len, id, w, h));
    }
    void outAveLocalYuv(const MediaData& d, int32_t len, int32_t id, int32_t w, int32_t h) override {
        note(fmt::format("localYuv {} {} {} {} {}", d->size(), len, id, w, h));
    }
    // Has the same parameters as outAveLocalYuv; only the different word in the line reveals a
    // call sent to the wrong one of the two.
    void inAveLocalYuv(const MediaData& d, int32_t len, int32_t id, int32_t w, int32_t h) override {
        note(fmt::format("inLocalYuv {} {} {} {} {}", d->size(), len, id, w, h));
    }
    void outAveLocalPcm(const MediaData& d, int32_t len, int32_t ch, int32_t hz) override {
        note(fmt::format("localPcm {} {} {} {}", d->size(), len, ch, hz));
    }
    void outAveRemotePcm(const MediaData& d, int32_t len, int32_t ch, int32_t hz) override {
        note(fmt::format("remotePcm {} {} {} {}", d->size(), len, ch, hz));
    }
    void outAveStreamBandwidth(int64_t s, int64_t r) override {
        note(fmt::format("streamBandwidth {} {}", s, r));
    }
    void outRTSPPCM(const MediaData& d, int32_t len) override {
        note(fmt::format("rtspPcm {} {}", d->size(), len));
    }
    void onAveRTSPDisconnetEvent(int64_t id, int32_t error) override {
        note(fmt::format("rtspDisconnect {} {}", id, error));
    }
    void outAveLocalVolumeLevel(uint32_t level) override { note(fmt::format("localLevel {}", level)); }
};

// Takes one event only.
struct LevelOnly : MediaDelegate {
    // The other events go to the methods inherited from MediaDelegate, so a listener need only
    // override what it wants.
    std::vector<uint32_t> levels;
    void outAveLocalVolumeLevel(uint32_t level) override { levels.push_back(level); }
};

// Fires each of the 13 events once, in the order in which the expected lines are listed.
// Neighbouring arguments mostly differ, so swapped ones would be seen.
void fireAll(BaseMediaManager& m) {
    m.onSecretOutAveAlarmLogLevel(2, 1501, "publish ok", 10);
    m.onSecretOnRtcpStatusStreamId(3, 7, 12, 40, true);
    m.onSecretOutAveRemoteVolumeLevelStreamid(4, 255);
    // 8000000000 does not fit in 32 bits, so a narrower type anywhere on the way would change the
    // recorded number.
    m.onSecretOutAveBandwidthSendBandwidth(500000, 8000000000);
    m.onSecretOutAveRemoteYuv(bytes({1, 2, 3, 4, 5, 6}), 6, 4, 2, 2);
    m.onSecretOutAveLocalYuv(bytes({1, 2, 3, 4, 5, 6}), 6, 0, 2, 2);
    m.onSecretInAveLocalYuv(bytes({1, 2, 3, 4, 5, 6}), 6, 0, 2, 2);
    m.onSecretOutAveLocalPcm(bytes({1, 2, 3, 4}), 4, 1, 16000);
    m.onSecretOutAveRemotePcm(bytes({1, 2}), 2, 2, 48000);
    m.onSecretOutAveStreamBandwidth(-1, 0);
    m.onSecretOutRTSPPCM(bytes({9}), 1);
    // 8589934592 is 2 to the power of 33; cut to 32 bits it would arrive as 0.
    m.onSecretOnAveRTSPDisconnetEvent(8589934592, -5);
    m.onSecretOutAveLocalVolumeLevel(77);
}

TEST(MediaListenersTest, EveryEventReachesEachListenerOnceWithItsArguments) {
    BaseMediaManager manager;
    fireAll(manager);  // nobody listens: nothing happens

    auto recorder = std::make_shared<Recorder>();
    auto levels = std::make_shared<LevelOnly>();
    auto other = std::make_shared<ConnectDelegate>();  // another protocol: skipped
    manager.addDelegate(recorder);
    manager.addDelegate(other);
    manager.addDelegate(levels);
    manager.addDelegate(recorder);  // twice: still one entry
    fireAll(manager);
    // Comparing the whole list proves content, order and number at once: the recorder, though
    // added twice, has 13 lines and not 26. In the PCM lines the numbers are size, length,
    // channels and sample rate.
    EXPECT_EQ(recorder->lines,
              (std::vector<std::string>{
                  "alarm 2 1501 publish ok 10", "rtcp 3 7 12 40 true", "remoteLevel 4 255",
                  "bandwidth 500000 8000000000", "remoteYuv 6 6 4 2 2", "localYuv 6 6 0 2 2",
                  "inLocalYuv 6 6 0 2 2", "localPcm 4 4 1 16000", "remotePcm 2 2 2 48000",
                  "streamBandwidth -1 0", "rtspPcm 1 1", "rtspDisconnect 8589934592 -5", "localLevel 77"}));
    // Of the 13 events only the last, with level 77, is one this listener takes.
    EXPECT_EQ(levels->levels, (std::vector<uint32_t>{77}));

    manager.removeDelegate(recorder);
    manager.onSecretOutAveLocalVolumeLevel(5);
    // Still the 13 lines from before. The test's own pointer keeps the recorder alive after its
    // removal, so it can be read here.
    EXPECT_EQ(recorder->lines.size(), 13u);
    EXPECT_EQ(levels->levels, (std::vector<uint32_t>{77, 5}));
}

TEST(MediaListenersTest, ListenersShareTheDataAndOnesAddedDuringTheWalkAreReached) {
    BaseMediaManager manager;
    auto late = std::make_shared<Recorder>();
    // Adds a listener from inside a callback, while the manager is still going through its list.
    // The manager must allow addDelegate at that moment, without blocking or losing its place.
    struct Adder : Recorder {
        // Not owned; the manager is declared before the adder in this test and so outlives it.
        BaseMediaManager* manager = nullptr;
        std::shared_ptr<Recorder> late;
        void outAveRemoteYuv(const MediaData& d, int32_t len, int32_t id, int32_t w, int32_t h) override {
            // Records the event first, as a plain Recorder would, so lastData is set for the check
            // below.
            Recorder::outAveRemoteYuv(d, len, id, w, h);
            manager->addDelegate(late);
        }
    };
    auto adder = std::make_shared<Adder>();
    adder->manager = &manager;
    adder->late = late;
    manager.addDelegate(adder);

    auto frame = bytes({1, 2, 3, 4, 5, 6});
    // Taken before the move, after which frame can no longer be relied on to hold the data.
    const auto* raw = frame.get();
    manager.onSecretOutAveRemoteYuv(std::move(frame), 6, 1, 2, 2);
    EXPECT_EQ(adder->lastData, raw);
    EXPECT_EQ(late->lastData, raw);  // the same bytes, not a copy
    // Exactly one line: the late listener gets the event during which it was added, and gets it
    // once.
    EXPECT_EQ(late->lines, (std::vector<std::string>{"remoteYuv 6 6 1 2 2"}));
}

}  // namespace
