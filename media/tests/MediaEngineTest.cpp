// The engine through its interface, with the loopback media server: the interface without an
// engine, the event reports with their codes, tags and texts, stream ids, the streams' call
// configurations, video capture and rendering, and the monitor on the virtual clock.
#include "media/MediaEngine.h"

#include "media/MediaEngineMonitor.h"
#include "media/MediaTimings.h"
#include "media/ovrtc_impl.h"
#include "media/rtc/codecs/X264EncoderImpl.h"
#include "media/tests/EngineTestSupport.h"
#include "platform/av/CameraPipeline.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "testing/Fixtures.h"
#include "testing/loopback/MediaService.h"

#include <cstring>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>

using Log = orvi::test::EngineEvents::Log;

namespace {

// The default ids of the published video and audio. play() uses the same pair as its remote ids by
// default, so a plain play() asks for what publish() sends. The expected report texts spell these
// numbers out as 8 and 7, so a change here must be made there too.
constexpr unsigned kVideoId = 8, kAudioId = 7;
// An index into the engine's audio codec list, which has 25 entries, so 99 serves below as an
// index with no codec.
constexpr int kOpus = 15;

// GoogleTest builds a new fixture for each test, but the engine behind the Ave functions is one
// per process. TearDown therefore destroys it, so that the next test begins without an engine.
class MediaEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvi::loopback::MediaService::useTestKey();
        // The override and the camera mode outlive the fixture because they belong to the process.
        // TearDown puts both back.
        platform::Settings::shared().set("media", "ipv6ProbeHost", "");
        platform::PipelineCamera::setAutomaticFrames(false);
    }
    void TearDown() override {
        // The sink goes first, since it points at events_, a member of this fixture. Without an
        // engine both calls just return -1, so tests that have already destroyed theirs can end
        // here as well.
        AveSetSDKSink(nullptr);
        AveDestroy();
        platform::PipelineCamera::setAutomaticFrames(true);
        platform::Settings::shared().clearOverrides();
    }

    // A running engine with the sink set, the network started and the user id given.
    void start() {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then runs
        // on with a half-started engine and fails further down.
        ASSERT_EQ(AveCreate(), 0);
        ASSERT_EQ(AveSetSDKSink(&events_), 0);
        ASSERT_EQ(AveNetStart(), 0);
        ASSERT_EQ(AveSetUserId("u1"), 0);
        // Reports reach the sink some time after the call that caused them. Clearing without this
        // wait could let a start-up report land in a list that a test compares entry by entry.
        events_.waitForLogs(4);
        events_.clear();
    }
    // Publishes with fixed picture and bit rate settings and returns the engine's result. The id
    // is handed out on failure too, and is then -1 if the engine wrote none.
    int publish(int mediaType, int audioCodecId = kOpus, int* id = nullptr) {
        int streamId = -1;
        const int ret =
            AveStartPublishStream(&streamId, mediaType, kVideoId, kAudioId, 5, 2, audioCodecId, 300, 320, 180,
                                  false, "{}", server_.address().c_str(), server_.port());
        if (id) *id = streamId;
        return ret;
    }
    // localVideo and localAudio name the receiving side, video and audio the publisher's streams.
    // The caller's pointer goes straight to the engine, so after a call that writes no id the old
    // value is still there.
    int play(int mediaType, unsigned localVideo, unsigned localAudio, int* id, unsigned video = kVideoId,
             unsigned audio = kAudioId) {
        return AveStartPlayStream(id, mediaType, localVideo, localAudio, video, audio, 2, 2, 300, 320, 180,
                                  kOpus, "", server_.address().c_str(), server_.port());
    }
    // Filters inside read() and returns copies, so the result stays usable while further reports
    // come in.
    std::vector<Log> logsOf(int code) {
        return events_.read([&] {
            std::vector<Log> found;
            for (const auto& log : events_.logs)
                if (log.code == code) found.push_back(log);
            return found;
        });
    }

    // The server and the sink are destroyed only after TearDown has run, so both outlive the
    // engine that uses them.
    orvi::loopback::MediaService server_;
    orvi::test::EngineEvents events_;
};

// Runs one table of calls twice, before the first AveCreate and after AveDestroy, with a working
// engine in between. Both runs must give -1 for each call and leave the output variables alone.
TEST_F(MediaEngineTest, InterfaceAnswersMinusOneWithoutAnEngineAndLeavesOutputsUntouched) {
    // 777 and "untouched" are marks: a refused call that still writes to an output replaces its
    // mark, and allRefused notices.
    unsigned u = 777, w = 777, h = 777, fps = 777, type = 777;
    int i = 777;
    char name[128] = "untouched", guid[128] = "untouched", version[20] = "untouched";
    // Some calls go through this object and others through the free functions. Both routes have to
    // end at the same engine, which the mixed AveCreate calls below check.
    ovrtc_impl facade;
    // The calls are stored, not made, so the same table can run in both states. The lambdas
    // capture the output variables by reference and thus write to the very variables that
    // allRefused inspects.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"AveDestroy", [] { return AveDestroy(); }},
        {"AveSetSDKSink", [&] { return facade.AveSetSDKSink(&events_); }},
        {"AveGetSpeakerVolume", [&] { return facade.AveGetSpeakerVolume(&u); }},
        {"AveGetMicVolume", [&] { return AveGetMicVolume(&u); }},
        {"AveGetAudioNumOfCodecs", [] { return AveGetAudioNumOfCodecs(); }},
        {"AveGetNumOfRecordingDevices", [&] { return AveGetNumOfRecordingDevices(&i); }},
        {"AveGetRecordingDeviceName", [&] { return facade.AveGetRecordingDeviceName(0, name, guid); }},
        {"AveGetPlayoutDeviceName", [&] { return AveGetPlayoutDeviceName(0, name, guid); }},
        {"AveSetAudioSendCodec", [] { return AveSetAudioSendCodec(0, kOpus); }},
        {"AveStartAudioSend", [] { return AveStartAudioSend(0); }},
        {"AveSetMicVolume", [] { return AveSetMicVolume(10); }},
        {"AveSetVideoSendCodec",
         [] {
             return AveSetVideoSendCodec(0, 2, 320, 180, 300, 300, 100, 300, 15, "H264", 3, false, 0, false);
         }},
        {"AveStartRendererVideo", [] { return AveStartRendererVideo(0, platform::View::create()); }},
        {"AveGetSDKVersion", [&] { return facade.AveGetSDKVersion(version); }},
        {"AveStartPublishStream",
         [&] {
             return facade.AveStartPublishStream(&i, 1, 8, 7, 5, 2, 15, 300, 320, 180, false, "", "127.0.0.1",
                                                 1);
         }},
        {"AveStartPlayStream",
         [&] {
             return AveStartPlayStream(&i, 1, 8, 7, 18, 17, 2, 2, 300, 320, 180, 15, "", "127.0.0.1", 1);
         }},
        {"AveStopPublishStream", [] { return AveStopPublishStream(0, 1, 8, 7); }},
        {"AveRePlay", [] { return AveRePlay(1, 8, 7, "", "127.0.0.1", 1); }},
        {"AveSetUserId", [] { return AveSetUserId("u"); }},
        {"AveNetStart", [] { return AveNetStart(); }},
        {"AveNetStop", [&] { return facade.AveNetStop(); }},
        {"AveGetVideoDeviceCaptureCapability",
         [&] { return AveGetVideoDeviceCaptureCapability(0, 0, &w, &h, &fps, &type); }},
        {"AveStartVideoCapture", [] { return AveStartVideoCapture(0, 0, platform::View::create()); }},
        {"AveChangeCamera", [] { return AveChangeCamera(0); }},
        {"AveAudioSendPause", [] { return AveAudioSendPause(0, true); }},
    };
    const auto allRefused = [&](const char* when) {
        for (const auto& [label, call] : calls) EXPECT_EQ(call(), -1) << label << " " << when;
        EXPECT_TRUE(u == 777 && w == 777 && h == 777 && fps == 777 && type == 777 && i == 777) << when;
        EXPECT_STREQ(name, "untouched");
        EXPECT_STREQ(guid, "untouched");
        EXPECT_STREQ(version, "untouched");
    };
    allRefused("before AveCreate");

    // AveCreate again: the same engine, InitCore once more, each call answering its result.
    ASSERT_EQ(facade.AveCreate(), 0);
    // With an engine in place, Create() hands out the existing one. The pointer is kept to show
    // that further AveCreate calls do not replace it.
    auto* engine = MediaEngine::Create();
    ASSERT_EQ(AveSetSDKSink(&events_), 0);
    // Code 1600 is the last start-up report. Once it is in, the list can be cleared and the next
    // two entries must come from the repeated AveCreate calls.
    ASSERT_TRUE(events_.waitUntil([&] { return !events_.logs.empty() && events_.logs.back().code == 1600; }));
    events_.clear();
    ASSERT_EQ(AveCreate(), 0);
    ASSERT_EQ(facade.AveCreate(), 0);
    EXPECT_EQ(MediaEngine::Create(), engine);
    EXPECT_EQ(events_.waitForLogs(2),
              (std::vector<Log>{{1500, "84 InitCore ret 0\n", 0}, {1500, "84 InitCore ret 0\n", 0}}));
    EXPECT_EQ(AveGetSDKVersion(version), 0);
    EXPECT_STREQ(version, "1.0.4.4");
    // AveGetSDKVersion has just overwritten the mark. Without putting it back, the second
    // allRefused would fail on the version text.
    std::strcpy(version, "untouched");
    EXPECT_EQ(AveGetAudioNumOfCodecs(), 25);

    AveSetSDKSink(nullptr);
    EXPECT_EQ(AveDestroy(), 0);
    allRefused("after AveDestroy");
    // A later AveCreate builds a new engine that works.
    EXPECT_EQ(AveCreate(), 0);
    // The last check for 777 is over, so i can now take a real result.
    EXPECT_EQ(AveGetNumOfRecordingDevices(&i), 0);
    EXPECT_EQ(i, 1);
}

// Makes the calls in a fixed order and compares the whole list of reports with the expected one,
// so a missing, additional or reordered report fails as surely as a wrong text.
TEST_F(MediaEngineTest, EventReportsCarryTheirCodesTagsAndTexts) {
    ASSERT_EQ(AveCreate(), 0);
    ASSERT_EQ(AveSetSDKSink(&events_), 0);
    // InitCore's report may have gone before there was a sink.
    ASSERT_TRUE(events_.waitUntil([&] { return !events_.logs.empty() && events_.logs.back().code == 1600; }));
    events_.clear();
    EXPECT_EQ(AveNetStart(), 0);
    EXPECT_EQ(AveNetStart(), -1);  // no report
    EXPECT_EQ(AveSetUserId("u1"), 0);
    EXPECT_EQ(AveSetMicVolume(100), 0);
    // The second argument, 2, does not appear in the report; only the index and the result do.
    EXPECT_EQ(AveSetRecordingDevice(0, 2), 0);
    // An index without a device fails but is still reported, with -1 in both text and result. The
    // refused second AveNetStart above leaves no report at all.
    EXPECT_EQ(AveSetPlayoutDevice(5), -1);
    // The return value is the count itself, so the report carries 4 as its result where other
    // successes carry 0.
    EXPECT_EQ(AveVideoDeviceNumberOfCapabilities(0), 4);
    unsigned w = 0, h = 0, fps = 0, type = 0;
    EXPECT_EQ(AveGetVideoDeviceCaptureCapability(1, 2, &w, &h, &fps, &type), 0);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    // No stream has id 99, yet this call succeeds and is reported, unlike AveStartAudioSend on the
    // next line.
    EXPECT_EQ(AveAudioSendPause(99, false), 0);
    EXPECT_EQ(AveStartAudioSend(42), -1);  // unknown stream: no report
    const std::vector<Log> expected = {
        {15120, "571 NetStart ret 0\n", 0},
        {1512, "556 SetUserId ret 0\n", 0},
        {1510, "433 SetMicVolume volume 100 ret 0\n", 0},
        {1508, "405 SetRecordingDevice index 0 ret 0\n", 0},
        {1509, "416 SetPlayoutDevice index 5 ret -1\n", -1},
        {1526, "946 VideoDeviceNumberOfCapabilities device_id 0 ret 4\n", 4},
        {1527, "962 GetVideoDeviceCaptureCapability device_id 1 ret 0\n", 0},
        {1519, "726 AudioSendPause channel 99 enable 0 ret 0\n", 0},
    };
    EXPECT_EQ(events_.waitForLogs(expected.size()), expected);
    events_.clear();

    // Publishing and playing, their stops, and the not-found reports of the stop operations.
    int published = -1, played = -1;
    // These are the engine's first two streams, so they get the ids 0 and 1. The expected texts
    // rely on that: "streamid 1" and "SetVideoReceiveCodec channel 1" mean the played stream.
    ASSERT_EQ(publish(3, kOpus, &published), 0);
    ASSERT_EQ(play(3, 18, 17, &played), 0);
    // The audio reports name the stream's send or receive channel, not its id, so the channels are
    // looked up here. This must happen before the stops below, after which the streams are gone.
    const int sendChannel =
        MediaEngine::Create()->withStream(published, [](auto* s) { return s->sendChannel(); });
    const int receiveChannel =
        MediaEngine::Create()->withStream(played, [](auto* s) { return s->receiveChannel(); });
    EXPECT_EQ(AveStartAudioSend(published), 0);
    EXPECT_EQ(AveStartAudioReceive(played), 0);
    EXPECT_EQ(AveEnableMixMicMute(published, true), 0);
    EXPECT_EQ(AveSetVideoReceiveCodec(played, 2, 320, 180, 0, 0, 0, 0, 0, "H264"), 0);
    EXPECT_EQ(AveRePublish(3, kVideoId, kAudioId, "{}", server_.address().c_str(), server_.port()), 0);
    // Ids 40 and 41 were never given out. Each media type has its own not-found code: 1545 to 1547
    // for publishing and 1562 to 1564 for playing. Only the play texts name the id.
    for (int type : {1, 2, 3}) {
        EXPECT_EQ(AveStopPublishStream(40, type, kVideoId, kAudioId), -1);
        EXPECT_EQ(AveStopPlayStream(41, type, 18, 17), -1);
    }
    // A stop that finds its stream uses another code than the not-found stop of the same type:
    // 1565 instead of 1564 here, 1548 instead of 1547 for the publisher.
    EXPECT_EQ(AveStopPlayStream(played, 3, 18, 17), 0);
    EXPECT_EQ(AveStopPublishStream(published, 3, kVideoId, kAudioId), 0);
    // The port is known only once the server runs, so the texts that contain it are put together
    // here.
    const std::string where = "serverIp 127.0.0.1 serverPort " + std::to_string(server_.port());
    // Listed in the order of the calls above. The doubled labels and the commas, which only the
    // play text has, belong to the expected text and must match to the character.
    const std::vector<Log> streams = {
        {1543,
         "1400 StartPublishStream mediaType 3 videoStreamId 8 videoStreamId 8 audioStreamId 7 audioStreamId "
         "7 "
         "clientType 5 videoCodecID 2 videoBitrate 300 width 320 height 180 audioCodecID 15 " +
             where + " ret 0\n",
         0},
        {1560,
         "1635 StartPlayStream mediaType 3, videoStreamId 18, videoStreamId 18, audioStreamId 17, "
         "audioStreamId 17, "
         "videoPlayId 8, audioPlayId 7, clientType 2, videoCodecId 2, videoBitrate 300, width 320, height "
         "180, "
         "audioCodecId 15, serverIp 127.0.0.1, serverPort " +
             std::to_string(server_.port()) + " streamid 1 ret 0\n",
         0},
        {1506, fmt::format("269 StartAudioSend channel {} ret 0\n", sendChannel), 0},
        {1502, fmt::format("206 StartAudioReceive channel {} ret 0\n", receiveChannel), 0},
        {1518, fmt::format("714 EnableMixMicMute channel {} enable 1 ret 0\n", sendChannel), 0},
        {1531, "1104 SetVideoReceiveCodec channel 1 codecid 2 width 320 height 180 ret 0\n", 0},
        {1544, "1414 RePublish mediaType 3 videoStreamId 8 audioStreamId 7 " + where + " ret 0\n", 0},
        {1545, "1433 StopPublishStream mediaType 1 videoStreamId 8 audioStreamId 7\n", -1},
        {1562, "1664 StopPlayStream mediaType 1 videoStreamId 18 audioStreamId 17 streamid 41\n", -1},
        {1546, "1449 StopPublishStream mediaType 2 videoStreamId 8 audioStreamId 7\n", -1},
        {1563, "1678 StopPlayStream mediaType 2 videoStreamId 18 audioStreamId 17 streamid 41\n", -1},
        {1547, "1463 StopPublishStream mediaType 3 videoStreamId 8 audioStreamId 7\n", -1},
        {1564, "1691 StopPlayStream mediaType 3 videoStreamId 18 audioStreamId 17 streamid 41\n", -1},
        {1565, "1703 StopPlayStream mediaType 3 videoStreamId 18 audioStreamId 17 streamid 1 ret 0\n", 0},
        {1548, "1476 StopPublishStream mediaType 3 videoStreamId 8 audioStreamId 7 ret 0\n", 0},
    };
    EXPECT_EQ(events_.waitForLogs(streams.size()), streams);
    EXPECT_EQ(MediaEngine::Create()->streamCount(), 0u);
    // The not-found stops asked nothing of the server: one stop of each kind reached it.
    EXPECT_TRUE(server_.waitForRequests(1, 0x52));
    EXPECT_TRUE(server_.waitForRequests(1, 0x56));
    // The waits above give the requests time to arrive; the exact counts then show that the six
    // refused stops added none.
    EXPECT_EQ(server_.requestCount(0x52), 1u);
    EXPECT_EQ(server_.requestCount(0x56), 1u);

    events_.clear();
    EXPECT_EQ(AveNetStop(), 0);
    EXPECT_EQ(AveNetStop(), -1);
    EXPECT_EQ(events_.waitForLogs(1), (std::vector<Log>{{15121, "586 NetStop ret 0\n", 0}}));
}

// Follows the id counter through good and bad calls: the missing codec uses up 0, the good publish
// gets 1, media types 0 and 4 get 2 and 3, and the play of type 7 gets 4.
TEST_F(MediaEngineTest, StreamIdsAreConsumedOnFailureAndUnknownMediaTypesBuildNothing) {
    start();
    int id = -1;
    // The engine wrote no id here; the -1 is the starting value inside publish().
    EXPECT_EQ(publish(1, 99, &id), -1);  // no codec at index 99
    EXPECT_EQ(id, -1);
    EXPECT_EQ(publish(2, kOpus, &id), 0);
    EXPECT_EQ(id, 1) << "the failed call used up id 0";
    // Media type 0 builds nothing but writes its id, registers it and asks the link, which refuses
    // it before anything is sent; so does a type outside 0 … 3.
    const size_t requests = server_.requestCount(0x50);
    EXPECT_EQ(publish(0, kOpus, &id), -1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(publish(4, kOpus, &id), -1);
    EXPECT_EQ(id, 3);
    int played = -1;
    EXPECT_EQ(play(7, 18, 17, &played), -1);
    EXPECT_EQ(played, 4);
    // Only the stream with id 1 counts. The calls that got 2, 3 and 4 left no stream behind when
    // they were refused.
    EXPECT_EQ(MediaEngine::Create()->streamCount(), 1u);
    EXPECT_EQ(server_.requestCount(0x50), requests);
    // One report for each of the five calls so far, in call order, so index 0 is the missing codec
    // and index 2 is media type 0.
    const auto logs = events_.waitForLogs(5);
    ASSERT_GE(logs.size(), 5u);
    EXPECT_EQ(logs[0], (Log{1537, "1261 StartPublishStream ret -1\n", -1}));
    EXPECT_EQ(logs[2].code, 1543);
    EXPECT_NE(logs[2].text.find("mediaType 0 "), std::string::npos);
    EXPECT_EQ(logs[2].result, -1);
    // A play of type 3 with a missing codec is still created, and fails with the summed result.
    EXPECT_EQ(AveStartPlayStream(&played, 3, 28, 27, kVideoId, kAudioId, 2, 2, 300, 320, 180, 99, "",
                                 server_.address().c_str(), server_.port()),
              -1);
    EXPECT_EQ(played, 4) << "no id written";
    EXPECT_EQ(MediaEngine::Create()->streamCount(), 2u);
    // back() needs a non-empty list, which the check for five reports above has ensured.
    ASSERT_TRUE(events_.waitUntil([&] { return events_.logs.back().code == 1559; }));
    EXPECT_EQ(logsOf(1559).at(0).text,
              "1614 StartPlayStream mediaType 3 videoStreamId 28 audioStreamId 27 ret -1\n");
}

// Checks the configurations held by the streams themselves, then takes the published stream
// through encoder choice and capture and the played one through rendering. The later parts build
// on the state the earlier ones leave.
TEST_F(MediaEngineTest, StreamsConfigureTheCallAsTheServerExpects) {
    start();
    auto* engine = MediaEngine::Create();
    int published = -1, both = -1, audioOnly = -1;
    ASSERT_EQ(publish(3, kOpus, &published), 0);
    ASSERT_EQ(play(3, 18, 17, &both), 0);
    // The remote ids 108 and 107 make this another publisher. With the defaults it would be
    // refused like the next play.
    ASSERT_EQ(play(1, 28, 27, &audioOnly, 108, 107), 0);
    // The same publisher's audio twice in one engine: the second play is refused, the first kept.
    int again = -1;
    // The local ids 38 and 37 are new, but the remote audio id is 7 again, which the stream "both"
    // already receives. The remote id decides, not the local one.
    EXPECT_EQ(play(1, 38, 37, &again), -1);
    ASSERT_TRUE(events_.waitUntil([&] { return !events_.logs.empty() && events_.logs.back().code == 1557; }));
    // withStream passes on what the callback returns, so callbacks that only check things return a
    // dummy 0.
    engine->withStream(published, [](MediaEngineStream* s) {
        using webrtc::RtpExtension;
        const std::vector<RtpExtension> transportCc = {{RtpExtension::kTransportSequenceNumberUri, 8}};
        EXPECT_EQ(s->audioSendConfig().rtp.extensions, transportCc);
        // Sent audio is kept for 200 ms for retransmission, video below for 1000 ms.
        EXPECT_EQ(s->audioSendConfig().rtp.nack.rtp_history_ms, 200);
        EXPECT_TRUE(s->audioSendConfig().send_codec_spec.nack_enabled);
        EXPECT_EQ(s->videoSendConfig().rtp.extensions, transportCc);
        EXPECT_EQ(s->videoSendConfig().rtp.ssrcs, std::vector<uint32_t>{kVideoId});
        EXPECT_EQ(s->videoSendConfig().rtp.nack.rtp_history_ms, 1000);
        // The publish call takes kilobits per second and the encoder configuration holds bits: 300
        // becomes 300000.
        EXPECT_EQ(s->encoderConfig().max_bitrate_bps, 300000);
        EXPECT_EQ(s->binding().audioId, int32_t(kAudioId));
        EXPECT_EQ(s->binding().videoId, int32_t(kVideoId));
        // Publishing only prepares the video configuration. The send stream is made by the first
        // AveStartVideoCapture below.
        EXPECT_FALSE(s->videoSendStream());
        return 0;
    });
    engine->withStream(both, [](MediaEngineStream* s) {
        // The group is made of the local audio id and the local video id, here 17 and 18. WebRTC
        // plays audio and video in step when their receive streams name the same group, so both
        // configurations must carry the same text.
        EXPECT_EQ(s->syncGroup(), "17-18");
        EXPECT_EQ(s->audioReceiveConfig().sync_group, "17-18");
        EXPECT_EQ(s->videoReceiveConfig().sync_group, "17-18");
        EXPECT_EQ(s->videoReceiveConfig().rtp.extensions,
                  (std::vector<webrtc::RtpExtension>{{webrtc::RtpExtension::kVideoRotationUri, 4}}));
        EXPECT_TRUE(s->videoReceiveConfig().rtp.remb && s->videoReceiveConfig().rtp.transport_cc);
        // The binding holds the local ids, not the publisher's 7 and 8.
        EXPECT_EQ(s->binding().audioId, 17);
        EXPECT_EQ(s->binding().videoId, 18);
        return 0;
    });
    engine->withStream(audioOnly, [](MediaEngineStream* s) {
        EXPECT_EQ(s->syncGroup(), "");
        EXPECT_EQ(s->audioReceiveConfig().sync_group, "");
        return 0;
    });

    // The encoder choice: only useX264 = 1 gives x264; the description in bits per second.
    for (const int useX264 : {2, 1, 0}) {
        // The encoder can be exchanged repeatedly because no send stream exists yet; the same call
        // is refused once capture has begun. The loop ends with 0, so the capture checks below run
        // without x264.
        ASSERT_EQ(AveSetVideoSendCodec(published, 2, 320, 180, 300, 400, 100, 300, 15, "H264", 3, false,
                                       useX264, false),
                  0);
        engine->withStream(published, [&](MediaEngineStream* s) {
            EXPECT_EQ(dynamic_cast<webrtc::X264EncoderImpl*>(s->encoder()) != nullptr, useX264 == 1);
            EXPECT_EQ(s->videoSendConfig().encoder_settings.payload_type, 127);
            // The factory is asked for a 1 by 1 picture and still answers with a width of 320: the
            // size comes from the codec description, not from the arguments. The rates 100 and 400
            // come back as 100000 and 400000.
            const auto streams =
                s->encoderConfig().video_stream_factory->CreateEncoderStreams(1, 1, s->encoderConfig());
            EXPECT_EQ(streams.size(), 1u);
            EXPECT_EQ(streams[0].width, 320u);
            EXPECT_EQ(streams[0].min_bitrate_bps, 100000);
            EXPECT_EQ(streams[0].max_bitrate_bps, 400000);
            EXPECT_EQ(s->videoDescription().codecOption, 3);
            return 0;
        });
    }

    // Capture: without a view it fails and the send stream stays, not started; twice only starts again.
    EXPECT_EQ(AveSetRotateCapturedFrames(published, 90), -1) << "no camera source yet";
    EXPECT_EQ(AveStartVideoCapture(published, 1, nullptr), -1);
    // The address is kept so that later starts can be shown to reuse this send stream instead of
    // making a second one.
    auto* sendStream = engine->withStream(published, [](auto* s) { return s->videoSendStream(); });
    EXPECT_TRUE(sendStream);
    EXPECT_FALSE(engine->withStream(published, [](auto* s) { return s->cameraSource(); }));
    auto view = platform::View::create({0, 0, 320, 180});
    EXPECT_EQ(AveStartVideoCapture(published, 1, view), 0);
    // Only the start with a view creates the camera source; a repeated start must find the same
    // one.
    auto* capturer = engine->withStream(published, [](auto* s) { return s->cameraSource(); });
    EXPECT_TRUE(capturer);
    EXPECT_EQ(AveStartVideoCapture(published, 1, view), 0);
    EXPECT_EQ(engine->withStream(published, [](auto* s) { return s->videoSendStream(); }), sendStream);
    EXPECT_EQ(engine->withStream(published, [](auto* s) { return s->cameraSource(); }), capturer);
    EXPECT_EQ(
        AveSetVideoSendCodec(published, 2, 640, 360, 300, 400, 100, 300, 15, "H264", 3, false, 0, false), -1)
        << "the running send stream keeps its encoder";
    EXPECT_EQ(AveSetRotateCapturedFrames(published, 90), 0);
    EXPECT_EQ(AveChangeCamera(published), 0);
    EXPECT_EQ(AveStopVideoCapture(published, 0), 0);
    EXPECT_EQ(AveChangeCamera(99), -1);

    // Rendering: a stop before a start changes nothing; a start creates the receive stream.
    EXPECT_EQ(AveStopRendererVideo(both, view), 0);
    EXPECT_FALSE(engine->withStream(both, [](auto* s) { return s->videoReceiveStream(); }));
    // The receive stream needs a picture size, which the play call's own 320 by 180 does not
    // supply. AveSetVideoReceiveCodec on the next line has to come first.
    EXPECT_EQ(AveStartRendererVideo(both, view), -1) << "no picture size yet";
    ASSERT_EQ(AveSetVideoReceiveCodec(both, 2, 320, 180, 0, 0, 0, 0, 0, "H264"), 0);
    EXPECT_EQ(AveStartRendererVideo(both, view), 0);
    EXPECT_EQ(AveStartRendererVideo(both, view), 0) << "a new renderer: the receive stream is made again";
    EXPECT_TRUE(engine->withStream(both, [](auto* s) { return s->videoReceiveStream(); }));
    // A stream played as audio only has no video to render, whatever view it is given.
    EXPECT_EQ(AveStartRendererVideo(audioOnly, view), -1);
    EXPECT_EQ(AveStopRendererVideo(both, view), 0);
}

// The played PCM is the mix of every played stream: it goes on while one of them still plays, and
// ends with the last.
TEST_F(MediaEngineTest, PlayedPcmGoesOnWhileAStreamStillPlays) {
    start();
    int first = -1, second = -1;
    ASSERT_EQ(play(1, 28, 27, &first), 0);
    // Both remote ids are moved by 10, to 18 and 17, because a second play of the same publisher's
    // audio would be refused.
    ASSERT_EQ(play(1, 38, 37, &second, kVideoId + 10, kAudioId + 10), 0);
    ASSERT_EQ(AveStartAudioPlayout(first), 0);
    ASSERT_EQ(AveStartAudioPlayout(second), 0);
    EXPECT_TRUE(events_.waitUntil([&] { return events_.remotePcm > 0; }));
    ASSERT_EQ(AveStopAudioPlayout(first), 0);
    events_.clear();
    // Five blocks, not one: a single block could still be left over from before the first stream
    // stopped.
    EXPECT_TRUE(events_.waitUntil([&] { return events_.remotePcm >= 5; })) << "the second stream still plays";
    ASSERT_EQ(AveStopAudioPlayout(second), 0);
    // Blocks already on their way get 60 ms to arrive before the counter is cleared. Only then
    // does a count of 0 over the next 100 ms show that playout has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    events_.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events_.read([&] { return events_.remotePcm; }), 0);
}

// Two kinds of time are at work. The monitor's passes are paced in real time, so levels arrive
// while the clock stands still; the statistics follow the platform clock, which moves only through
// advance().
TEST_F(MediaEngineTest, MonitorPostsLevelsOnlyWhileSendingOrPlayingAndStatisticsOncePerSecond) {
    orvi::MediaTimings timings;
    // With a wait of 20 ms, the sleep of 150 ms below has room for about seven passes. The value
    // is set before start() so that the engine is created with it.
    timings.monitorWaitSeconds = 0.02;
    orvi::MediaTimings::set(timings);
    platform::Clock::shared().useVirtual();
    start();
    int audio = -1, video = -1, played = -1;
    ASSERT_EQ(publish(1, kOpus, &audio), 0);
    ASSERT_EQ(publish(2, kOpus, &video), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Both streams are published but neither sends audio yet, so the passes so far must have
    // posted no level.
    EXPECT_EQ(events_.read([&] { return events_.localLevels + events_.remoteLevelIds.size(); }), 0u);

    ASSERT_EQ(AveStartAudioSend(audio), 0);
    EXPECT_TRUE(events_.waitUntil([&] { return events_.localLevels >= 2; }));
    ASSERT_EQ(AveStopAudioSend(audio), 0);
    ASSERT_EQ(play(1, 28, 27, &played), 0);
    ASSERT_EQ(AveStartAudioPlayout(played), 0);
    EXPECT_TRUE(events_.waitUntil([&] { return events_.remoteLevelIds.size() >= 2; }));
    ASSERT_EQ(AveStopAudioPlayout(played), 0);
    // A pass under way at the stop may still post a level, so the lists are cleared only after a
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    events_.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events_.read([&] { return events_.localLevels + events_.remoteLevelIds.size(); }), 0u);
    EXPECT_TRUE(events_.read([&] { return events_.rtcp.empty(); })) << "no second of clock time has passed";

    // One pass per second of clock time, for the registered streams with audio only.
    platform::Clock::shared().advance(1.1);
    EXPECT_TRUE(events_.waitUntil([&] { return events_.rtcp.size() >= 2; }));
    // Further passes run in this time; had one of them repeated the statistics without the clock
    // moving, the count of exactly 2 would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto rtcp = events_.read([&] { return events_.rtcp; });
    ASSERT_EQ(rtcp.size(), 2u);
    EXPECT_EQ(rtcp[0].ssrc, int32_t(kAudioId));
    EXPECT_TRUE(rtcp[0].upload);
    // The entry carries the publisher's id 7, not the local audio id 27 given to play().
    EXPECT_EQ(rtcp[1].ssrc, int32_t(kAudioId));  // the played publisher's audio id
    EXPECT_FALSE(rtcp[1].upload);
    EXPECT_EQ(rtcp[1].loss, 0) << "unchanged counters: no division";
    AveStopPublishStream(audio, 1, kVideoId, kAudioId);
    events_.clear();
    platform::Clock::shared().advance(1.1);
    EXPECT_TRUE(events_.waitUntil([&] { return !events_.rtcp.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(events_.read([&] { return events_.rtcp.size(); }), 1u) << "the stopped stream left the list";
    // The engine ends before the clock becomes real again, so the monitor never sees time jump.
    // TearDown repeats both calls, which then only return -1.
    AveSetSDKSink(nullptr);
    AveDestroy();
    platform::Clock::shared().useReal();
    orvi::MediaTimings::reset();
}

// The loss is the newly lost packets times 100, divided by the packets expected since the previous
// pass. The last argument is the value that stays when there is nothing to compute.
TEST(MediaEngineMonitorTest, PlayedLossSinceThePreviousPass) {
    struct Case {
        int32_t previousLost;
        uint32_t previousSequence;
        int32_t lost;
        uint32_t sequence;
        int32_t expected;
    };
    // In the last row the unsigned difference 0x10 - 0xFFFFFFF0 is 32, and 2 * 100 / 32 gives 6 in
    // whole numbers. An unchanged count keeps the old value, whereas a falling one gives 0.
    const Case cases[] = {
        {0, 1000, 5, 1100, 5},          // 5 of 100
        {10, 1000, 10, 1100, -7},       // nothing lost since: the other value stays
        {10, 1000, 13, 1000, -7},       // no packets expected: no division
        {10, 1000, 4, 1100, 0},         // a falling count is no loss (not 4294967 %)
        {0, 0xFFFFFFF0u, 2, 0x10u, 6},  // 32 packets across the wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaEngineMonitor::playedLoss(c.previousLost, c.previousSequence, c.lost, c.sequence, -7),
                  c.expected)
            << c.previousLost << " → " << c.lost;
}

}  // namespace
