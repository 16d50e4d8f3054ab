// The engine's transport bridge and event thread: what the bridge counts, forwards and refuses,
// the codec members it announces, and the callback thread's throttles and order of delivery on
// the virtual clock.
#include "media/OVRTCCallBack.h"
#include "media/OVRTCTransport.h"
#include "media/OVRTCUdp.h"
#include "media/tests/MediaTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <condition_variable>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace webrtc;

namespace {

// Records every event as a line of text.
class RecordingObserver : public AveObserver {
public:
    // These methods are called on the callback thread while the test reads on its own, so every
    // line goes in under mu_, through add() or directly for logs.
    void OnAvePlayDisconnetEvent(int32_t m, int32_t v, int32_t a) override {
        add("play lost {} {} {}", m, v, a);
    }
    void OnAvePublishDisconnetEvent(int32_t m, int32_t v, int32_t a) override {
        add("publish lost {} {} {}", m, v, a);
    }
    void OutAveLocalYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override { add("local yuv"); }
    void OutAveRemoteYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override { add("remote yuv"); }
    void InAveLocalYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override {
        add("local yuv locked");
    }
    void OutAveLocalPcm(const int16_t*, int32_t length, int32_t channels, int32_t rate) override {
        add("local pcm {} {} {}", length, channels, rate);
    }
    void OutAveRemotePcm(const int16_t*, int32_t length, int32_t channels, int32_t rate) override {
        add("remote pcm {} {} {}", length, channels, rate);
    }
    void OutAveBandwidth(int64_t send, int64_t receive) override { add("bandwidth {} {}", send, receive); }
    void OutAveStreamBandwidth(int32_t id, int64_t rate) override { add("rate {} {}", id, rate); }
    // The only event that stops at the gate. The line is written after the wait, so a held log is
    // not among the lines yet. The text is taken by its length, without relying on an end mark.
    void OutAveAlarmLog(int32_t level, int32_t code, const char* text, int32_t length) override {
        std::unique_lock lock(mu_);
        ++held_;
        // Wakes waitUntilHeld(). It happens with the gate open as well, where the wait below ends
        // at once.
        cv_.notify_all();
        // Releases mu_ while it waits, so the test can still post events, read lines and open the
        // gate.
        gateCv_.wait(lock, [this] { return gateOpen_; });
        --held_;
        lines_.push_back(
            fmt::format("log {} {} {} {}", level, code, std::string(text, size_t(length)), length));
        cv_.notify_all();
    }
    void OutRTSPPCM(const int16_t*, int32_t) override { add("rtsp pcm"); }
    void OnAveRTSPDisconnetEvent(int32_t, int32_t) override { add("rtsp lost"); }
    void OnRtcpStatus(int32_t id, int32_t lost, int32_t fraction, int32_t jitter, bool upload) override {
        add("rtcp {} {} {} {} {}", id, lost, fraction, jitter, upload);
    }
    void OutAveLocalVolumeLevel(int32_t level) override { add("local level {}", level); }
    void OutAveRemoteVolumeLevel(int32_t id, int32_t level) override { add("remote level {} {}", id, level); }

    // Logs wait at the gate while it is closed (to hold the thread inside one delivery).
    void closeGate() {
        std::lock_guard lock(mu_);
        gateOpen_ = false;
    }
    void openGate() {
        {
            std::lock_guard lock(mu_);
            gateOpen_ = true;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        gateCv_.notify_all();
    }
    // Waits (real time) until a delivery is held at the closed gate.
    bool waitUntilHeld(double seconds = 2.0) {
        std::unique_lock lock(mu_);
        // False after the time limit, so a test whose event never arrives fails and does not hang.
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return held_ > 0; });
    }
    // Waits (real time) until `count` lines are there; returns them.
    std::vector<std::string> waitFor(size_t count, double seconds = 2.0) {
        std::unique_lock lock(mu_);
        // When the time runs out it still returns what has come in, so the caller's comparison
        // shows which lines are absent.
        cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return lines_.size() >= count; });
        return lines_;
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mu_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        lines_.clear();
    }

private:
    template <class... A>
    void add(fmt::format_string<A...> f, A&&... a) {
        std::lock_guard lock(mu_);
        lines_.push_back(fmt::format(f, std::forward<A>(a)...));
        cv_.notify_all();
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::condition_variable gateCv_;
    bool gateOpen_ = true;
    int held_ = 0;
    std::vector<std::string> lines_;
};

class CountingReceiver : public PacketReceiver {
public:
    // The bridge gives no media type and no arrival times: ANY and -1 are expected for audio and
    // video, RTP and RTCP alike. Only the bytes are added up.
    DeliveryStatus DeliverPacket(MediaType media, const uint8_t*, size_t length,
                                 const PacketTime& time) override {
        EXPECT_EQ(media, MediaType::ANY);
        EXPECT_EQ(time.timestamp, -1);
        EXPECT_EQ(time.not_before, -1);
        bytes += length;
        return DELIVERY_OK;
    }
    std::atomic<size_t> bytes{0};
};

class EngineBridgeTest : public orvi::loopback::VirtualClockTest {
protected:
    // The base comes first, so that the virtual clock is in place before the callback object is
    // made and starts to read the time.
    void SetUp() override {
        VirtualClockTest::SetUp();
        callback = std::make_unique<OVRTCCallBack>();
        udp.SetCallBack(callback.get());
    }
    void TearDown() override {
        // udp holds a plain pointer to the callback, so it is cleared before the object goes. The
        // callback ends before the base gives up the virtual clock.
        udp.SetCallBack(nullptr);
        callback.reset();
        VirtualClockTest::TearDown();
    }
    // The next bandwidth report: more than a second later.
    std::string nextBandwidth() {
        // Old lines are cleared first, so the report returned is one made after this call. Moving
        // the clock by 1.01 s passes the one-second interval of the reports.
        observer.clear();
        advance(1.01);
        for (const auto& line : observer.waitFor(1))
            if (line.starts_with("bandwidth")) return line;
        // No report looks like an empty string, so one that did not come fails the comparison in
        // the test.
        return "";
    }

    // Declared before the callback and so destroyed after it: the callback's thread may deliver to
    // the observer until it ends.
    RecordingObserver observer;
    std::unique_ptr<OVRTCCallBack> callback;
    OVRTCUdp udp;
};

TEST_F(EngineBridgeTest, BridgeEdgeCases) {
    // A minimal RTP header: 0x80 is version 2 without extras, and 120 is the payload type. The
    // other 98 bytes are 0.
    const uint8_t packet[100] = {0x80, 120};
    CountingReceiver receiver;
    // Received packets are handed to whatever receiver stands in this slot. The packets sent
    // further down must not reach it.
    udp.ReceiverSlot().receiver = &receiver;
    StreamTransportBinding* binding = new StreamTransportBinding{&udp, 7, 8};
    OVRTCAudioTransport audio(binding);
    OVRTCVideoTransport video(binding);
    OVRTCAudioTransport unbound(nullptr);
    callback->SetSink(&observer);
    nextBandwidth();  // the report that covers the set-up

    struct Case {
        const char* name;
        std::function<void()> act;
        std::string bandwidth;  // the next report
    };
    const std::vector<Case> cases = {
        {"audio, video, RTCP counted as sent (the link not running refuses them; still true)",
         [&] {
             // Reports give bytes divided by elapsed milliseconds, cut to a whole number. 400 /
             // 1010 is below 1 and shows as 0, so this case mainly checks the return values.
             EXPECT_TRUE(audio.SendRtp(packet, 100, {}));
             EXPECT_TRUE(audio.SendRtcp(packet, 100));
             EXPECT_TRUE(video.SendRtp(packet, 100, {}));
             EXPECT_TRUE(video.SendRtcp(packet, 100));
         },
         "bandwidth 0 0"},  // 400 bytes over ~1010 ms
        {"audio paused: its RTP neither sent nor counted, its RTCP and video are",
         [&] {
             // The pause takes effect although 99 is not the 7 that the audio is sent under, so it
             // holds for all audio of this link and not for one stream.
             udp.SetAudioSendEnabled(99, false);
             // A paused packet returns 0, so the sender sees no error. Were these ten counted too,
             // 3000 / 1010 would be reported as 2 and not as 1.
             for (int i = 0; i < 10; ++i) EXPECT_EQ(udp.SendAudioRtp(7, packet, 100), 0);
             for (int i = 0; i < 10; ++i) EXPECT_TRUE(audio.SendRtcp(packet, 100));
             for (int i = 0; i < 10; ++i) EXPECT_TRUE(video.SendRtp(packet, 100, {}));
             // Sending is switched on again because the cases share one link.
             udp.SetAudioSendEnabled(99, true);
         },
         "bandwidth 1 0"},  // 2000 bytes
        {"received packets go to the call and are counted",
         [&] {
             // 21 packets of 100 bytes: 2100 / 1010 is just above 2. With 20 packets the report
             // would say 1, so a single lost packet shows.
             for (int i = 0; i < 11; ++i) udp.OnAudioRtp(1, 2, packet, 100);
             for (int i = 0; i < 10; ++i) udp.OnVideoRtcp(1, 2, packet, 100);
         },
         "bandwidth 0 2"},  // 2100 bytes
        {"a transport without binding sends nothing", [&] { EXPECT_FALSE(unbound.SendRtp(packet, 100, {})); },
         "bandwidth 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // The report also starts the next count, so each case sees only its own bytes.
        EXPECT_EQ(nextBandwidth(), c.bandwidth);
    }
    // Only the bytes received in the third case, so nothing that was sent came back to the call.
    EXPECT_EQ(receiver.bytes, 2100u);

    // Engine media types: 0 maps to s_type 0, which the link refuses; outside 0 … 3 refused here.
    for (int32_t mediaType : {0, -1, 4}) {
        EXPECT_EQ(udp.StartPublish(mediaType, 1, 1, 2, 2, 5, 2, 500, 320, 180, 15, "", "127.0.0.1", 9), -1);
        EXPECT_EQ(udp.StopPlay(mediaType, 1, 2), -1);
    }
}

TEST_F(EngineBridgeTest, ReceivedPacketsAreDeliveredAndCountedWithoutASink) {
    const uint8_t packet[50] = {0x80, 127};
    CountingReceiver receiver;
    udp.ReceiverSlot().receiver = &receiver;
    // 60 packets of 50 bytes, received while nobody listens for events.
    for (int i = 0; i < 30; ++i) {
        udp.OnVideoRtp(3, 4, packet, 50);
        udp.OnAudioRtcp(3, 4, packet, 50);
    }
    EXPECT_EQ(receiver.bytes, 3000u);
    advance(0.5);
    // The sink comes half a second after the packets. The count must already be running by then:
    // started here it would give 0, and over 1.01 s alone it would give 2. 3000 / 1510 gives 1.
    callback->SetSink(&observer);
    EXPECT_EQ(nextBandwidth(), "bandwidth 0 1");  // 3000 bytes over the first 1.51 s were counted
}

TEST_F(EngineBridgeTest, LostStreamsByDirection) {
    callback->SetSink(&observer);
    // The first argument is the direction: 2 is a lost play stream and 1 a lost publish stream.
    // The other three reach the observer unchanged.
    udp.OnStreamLost(2, 3, 11, 12);
    udp.OnStreamLost(1, 1, 0, 31);
    udp.OnStreamLost(3, 2, 41, 0);  // another direction: dropped
    observer.waitFor(2);
    // After the two expected lines, the clock moves on so that a wrongly kept third event would
    // have a chance to show up.
    advance(0.2);
    auto lines = observer.lines();
    std::sort(lines.begin(), lines.end());  // the two may come in one pass or in two
    EXPECT_EQ(lines, (std::vector<std::string>{"play lost 3 11 12", "publish lost 1 0 31"}));
}

TEST_F(EngineBridgeTest, ThrottlesAndRangesOnTheVirtualClock) {
    callback->SetSink(&observer);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> delivered;
    };
    const std::vector<Case> cases = {
        {"two rates 50 ms apart: the first only",
         [&] {
             // The two ids differ, so the throttle is one for all streams: the rate of stream 6 is
             // dropped because stream 5 was just reported.
             udp.OnReceiveRate(5, 40);
             advance(0.05);
             udp.OnReceiveRate(6, 41);
         },
         {"rate 5 40"}},
        {"a rate 101 ms after the last accepted one",
         [&] {
             // The clock kept the 50 ms of the case before, so this rate comes 151 ms after the
             // accepted one and 101 ms after the dropped one.
             advance(0.101);
             udp.OnReceiveRate(6, 42);
         },
         {"rate 6 42"}},
        {"rates below 1 dropped",
         [&] {
             // Moves well past the throttle, so the rate can only be dropped for its value of 0.
             advance(0.2);
             callback->PostStreamRate(6, 0);
         },
         {}},
        {"levels 0 and 9 delivered, 10 and -1 dropped",
         [&] {
             // The range is 0 to 9 with both ends included. The two refused levels lie just
             // outside it.
             for (int level : {0, 9, 10, -1}) callback->PostLocalLevel(level);
             for (int level : {9, 10}) callback->PostRemoteLevel(3, level);
         },
         {"local level 0", "local level 9", "remote level 3 9"}},
        {"PCM with length 0 or negative channels not forwarded",
         [&] {
             const int16_t pcm[4] = {};
             callback->OnCapturedPcm(pcm, 0, 1, 16000);
             callback->OnCapturedPcm(pcm, 8, -1, 16000);
             callback->OnPlayoutPcm(pcm, 0, 1, 16000);
             // The valid blocks come last, so by the time both have been delivered, the refused
             // ones before them would have shown as well.
             callback->OnCapturedPcm(pcm, 8, 1, 16000);
             callback->OnPlayoutPcm(pcm, 8, 2, 48000);
         },
         {"local pcm 8 1 16000", "remote pcm 8 2 48000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lines are cleared but the callback object stays the same, so its throttle carries
        // over and the order of the cases matters.
        observer.clear();
        c.act();
        observer.waitFor(c.delivered.size(), c.delivered.empty() ? 0.2 : 2.0);
        std::vector<std::string> lines;
        // The cases move the clock, so a bandwidth report may fall into any of them. It is left
        // out of the comparison.
        for (auto& line : observer.lines())
            if (!line.starts_with("bandwidth")) lines.push_back(line);
        std::sort(lines.begin(), lines.end());  // which pass delivers what is the order test's matter
        EXPECT_EQ(lines, c.delivered);
    }
}

TEST_F(EngineBridgeTest, DeliveryOrderWithinOnePass) {
    callback->SetSink(&observer);
    observer.closeGate();
    callback->PostLog(1500, "84 InitCore ret 0\n", 0);  // the thread waits inside this delivery
    // The posts below may begin only when the thread is held inside the log. Earlier, an event
    // could be picked up by the part of the pass before the logs, and the order would vary from
    // run to run.
    ASSERT_TRUE(observer.waitUntilHeld());
    // Posted in another order than they are delivered in: the local level before the remote one,
    // and play before publish. The expected list can therefore only come from the thread's own
    // order.
    callback->PostLocalLevel(3);
    callback->PostRemoteLevel(2, 4);
    callback->PostLog(1512, "556 SetUserId ret 0\n", 0);
    callback->PostRtcpStatus(7, 5, 10, 20, true);
    udp.OnStreamLost(2, 2, 8, 0);
    udp.OnStreamLost(1, 1, 0, 7);
    udp.OnReceiveRate(9, 77);
    observer.openGate();
    // Two logs, two levels, one rate, two lost streams and one RTCP status make eight. The virtual
    // clock stands still, so no bandwidth report comes between them.
    const auto lines = observer.waitFor(8);
    // The held pass goes on with the logs and levels; the next one begins with the rates.
    EXPECT_EQ(lines, (std::vector<std::string>{"log 0 1500 84 InitCore ret 0\n 18",
                                               "log 0 1512 556 SetUserId ret 0\n 20", "remote level 2 4",
                                               "local level 3", "rate 9 77", "publish lost 1 0 7",
                                               "play lost 2 8 0", "rtcp 7 5 10 20 true"}));
}

TEST_F(EngineBridgeTest, LogTextsAreCutAt1023Bytes) {
    callback->SetSink(&observer);
    // 2000 characters go in, and both the text and the length given with it come out as 1023. The
    // level of -3 passes unchanged.
    callback->PostLog(1543, std::string(2000, 'x'), -3);
    const auto lines = observer.waitFor(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "log -3 1543 " + std::string(1023, 'x') + " 1023");
}

// The codec members of a request, from the engine codec ids, as the media server receives them.
TEST(EngineBridgeLinkTest, RequestsCarryTheCodecMembersOfTheEngineIds) {
    orvi::loopback::MediaService::useTestKey();
    platform::Settings::shared().set("media", "ipv6ProbeHost", "");
    orvi::loopback::MediaService server;
    OVRTCUdp udp;
    udp.SetSink();
    udp.SetUserId("u1");
    // Makes the calls wait for the server's answer, so the request has arrived by the time
    // StartPublish() returns and is the last one in the server's list.
    udp.EnableWaitForReply();
    ASSERT_EQ(udp.Start(), 0);
    struct Case {
        int32_t videoCodecId, audioCodecId;
        const char *vCodec, *aCodec;
        int vPt, aPt, pacsize, freq;
    };
    // In every row pacsize is the number of samples in 20 ms at freq: 320 at 16000, 960 at 48000,
    // 160 at 8000. Video id 9 is announced just like id 2.
    const Case cases[] = {{2, 15, "H264", "opus", 127, 120, 320, 16000},
                          {0, 16, "VP8", "opus", 100, 94, 960, 48000},
                          {9, 12, "H264", "ILBC", 127, 102, 160, 8000},
                          {3, 13, "HW264", "AAC", 123, 126, 960, 48000}};
    // Each round takes two ids, one after the other, so that no round publishes under the ids of
    // an earlier one.
    uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.videoCodecId);
        ASSERT_EQ(udp.StartPublish(3, id, int32_t(id), id + 1, int32_t(id + 1), 5, c.videoCodecId, 500, 320,
                                   180, c.audioCodecId, "{}", server.address(), server.port()),
                  0);
        // Kept in a local because json below is a reference into it.
        const auto requests = server.requests();
        const auto& json = requests.back().json;
        EXPECT_EQ(json["s_type"], 5);
        EXPECT_EQ(json["v_codec"], c.vCodec);
        EXPECT_EQ(json["v_pt"], c.vPt);
        EXPECT_EQ(json["a_codec"], c.aCodec);
        EXPECT_EQ(json["a_pt"], c.aPt);
        EXPECT_EQ(json["pacsize"], c.pacsize);
        EXPECT_EQ(json["freq"], c.freq);
        id += 2;
    }
    udp.Stop();
    // Settings are shared by the process, so the override from the start is removed for the tests
    // that follow.
    platform::Settings::shared().clearOverrides();
}

}  // namespace
