// The media session against the loopback services: the signalling service (room, statuses, ids,
// RPCs), three media servers on 127.0.0.1-3 with their lookup, and the real engine. Protocol waits
// are shortened; the tests wait for what they expect on the real clock.
#include "media/MediaTimings.h"
#include "media/OrviMediaManager.h"
#include "media/StatusInfoBean.h"
#include "media/StreamCallBack.h"
#include "media/V3_MediaManager.h"
#include "platform/av/AudioSession.h"
#include "platform/av/CameraDevices.h"
#include "platform/av/CameraPipeline.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "testing/loopback/HttpServer.h"
#include "testing/loopback/MediaService.h"
#include "testing/loopback/RoomLogin.h"

#include <gtest/gtest.h>
#include <thread>
#include <type_traits>

namespace {

using orvi::loopback::MediaService;
using orvi::test::RoomMember;
namespace loopback = orvi::loopback;
using View = std::shared_ptr<platform::View>;

// The type byte of a recorded media server request; requestsOf() and requestCount() filter by it,
// so a test can count starts and stops separately.
constexpr uint8_t kStartPublish = 0x50, kStopPublish = 0x52, kStartPlay = 0x54, kStopPlay = 0x56;

// Every answer a receipt got, in order (plays answer once per refusing server). The answers live
// as long as the receipt, so a late answer never writes into a finished test.
template <class T>
struct Answers {
    using Value = typename Receipt<T>::Value;
    // Held through a shared_ptr by the callbacks as well as by Answers. An answer given after the
    // test's last look still has live vectors to write into.
    struct State {
        std::vector<std::string> errors;
        std::vector<Value> values;
    };
    // Must stay declared before the two references below: members are initialised in declaration
    // order, and both references bind into this object. A copy of Answers shares the same State,
    // so an answer that comes after publish() has returned still shows up in the caller's copy.
    std::shared_ptr<State> state = std::make_shared<State>();
    std::vector<std::string>& errors = state->errors;
    std::vector<Value>& values = state->values;

    // Builds a new receipt on each call, but they all write to the same State. Use one Answers per
    // request, or the answers of two requests can't be told apart.
    std::shared_ptr<Receipt<T>> receipt() {
        auto failed = [s = state](const std::string& e) { s->errors.push_back(e); };
        // A void receipt reports success without a value. A default Value is stored for it, so
        // values.size() counts successes for both kinds of receipt and wait() works unchanged.
        if constexpr (std::is_void_v<T>) {
            return Receipt<T>::init([s = state] { s->values.emplace_back(); }, failed);
        } else {
            return Receipt<T>::init([s = state](const T& v) { s->values.push_back(v); }, failed);
        }
    }
    // Runs the loop until the first answer of either kind, or until the time is up. True means at
    // least one value is there. A play that one server refuses and the next accepts gets its error
    // first, so this may return false while the value is still coming; such tests wait on values
    // directly.
    bool wait(double seconds = orvi::test::kWaitSeconds) {
        orvi::test::runUntil([&] { return !values.empty() || !errors.empty(); }, seconds);
        return !values.empty();
    }
    // The reason inside the SDK error text ("…错误：<reason>").
    std::string reason(std::size_t i = 0) const {
        // A missing error becomes a readable text, so a comparison with an expected reason fails
        // with a clear message instead of reading past the end.
        if (i >= errors.size()) return "(no error)";
        // Text that isn't a JSON object is used as it stands. The id reply "ids" arrives as the
        // error text "\"ids\"", which parses to a JSON string and not an object, so the quotes
        // stay in the result.
        auto json = JsonUtils::getDictionaryByJsonString(errors[i]);
        std::string message = json && json->is_object() ? json->value("errormsg", "") : errors[i];
        // Searches from the end, so with nested messages the innermost reason is returned. Both
        // rfind and size() count bytes, so the multi-byte marker is skipped exactly.
        auto at = message.rfind("错误：");
        return at == std::string::npos ? message : message.substr(at + std::string("错误：").size());
    }
};

// Describes a stream as another member would announce it. An id of 0 means that medium is missing,
// and videoType has to agree with it: (9001, 9002, 3) has both, (0, 9012, 2) has video only and
// (9001, 0, 1) has audio only.
StatusInfoBean streamInfo(int64_t aid, int64_t vid, int32_t videoType) {
    StatusInfoBean info;
    info.aid = aid;
    info.vid = vid;
    info.video_type = videoType;
    info.width = 320;
    info.height = 180;
    info.max_bitrate = 500;
    info.max_framerate = 10;
    info.video_codec_code = 1;  // H.264
    info.audio_codec_code = 2;  // Opus
    return info;
}

// Fixture that leaves the client connected and logged in, with the session pointed at three
// loopback media servers. The parameter is the signalling transport.
class MediaSessionTest : public orvi::test::RoomTest {
protected:
    // The key, timings and lookup URL are in place before the session is fetched and the client
    // connects, so no test starts a request under the normal waits.
    void SetUp() override {
        RoomTest::SetUp();
        MediaService::useTestKey();
        platform::Settings::shared().set("media", "ipv6ProbeHost", "");
        orvi::MediaTimings t;
        // The values depend on each other. A stream counts as lost after 0.8 s, which leaves room
        // for eight keep-alives 0.1 s apart, so one late answer on a busy machine doesn't look
        // like a dead server. Keep that margin when changing either one.
        t.requestLifetimeSeconds = 0.5;
        t.replyWaitSeconds = 0.5;
        t.keepAliveIntervalSeconds = 0.1;
        t.streamLostSeconds = 0.8;
        t.recoveryServerWaitSeconds = 0.05;
        t.recoveryRoundWaitSeconds = 0.2;
        t.recoveryLookupWaitSeconds = 0.2;
        t.playCheckSeconds = 0.05;
        orvi::MediaTimings::set(t);
        // Tests address these servers by index 0 to 2, in the order in which a publish or play
        // tries them.
        servers = std::make_unique<MediaService>(MediaService::Options{.ipv6 = false, .servers = 3});
        OrviSDK::setMediaServerGroupUrl(servers->lookupUrl());
        // The tests need calls beyond the general manager interface, so the shared manager is cast
        // to its concrete type. A failed cast ends SetUp, and the test body is then not run.
        session = std::dynamic_pointer_cast<V3_MediaManager>(OrviSDKManager::getMediaManager());
        ASSERT_TRUE(session);
        ASSERT_TRUE(connect());
        ASSERT_TRUE(login(1, "teacher"));
    }
    // The order matters: the session is destroyed first, then the loop runs until the engine has
    // stopped, and after that the servers go away. Freeing them earlier would leave a running
    // engine talking to closed sockets. Timings and settings are process-wide, so they are
    // restored for the tests that follow.
    void TearDown() override {
        session->destroy();
        orvi::test::runUntil([&] { return !session->isEngineRunning(); }, 10);
        servers.reset();
        orvi::MediaTimings::reset();
        platform::Settings::shared().clearOverrides();
        RoomTest::TearDown();
    }

    // Joins the room straight through the loopback rooms and not through the SDK, so it acts as a
    // second client whose pushes can be inspected.
    RoomMember member(const std::string& userId = "student") {
        return RoomMember(service->rooms(), kRoom, 2, userId);
    }

    // A member announces a stream; waits until this client knows it.
    void announce(RoomMember& by, const StatusInfoBean& info) {
        // The extension travels as text inside the status, so this object is dumped into a string
        // before it is sent.
        const platform::Json extend = {{"stream_info", JsonUtils::toJson(info)}};
        auto reply = by.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", extend.dump()}});
        // A reply without an error code counts as -1 and so as a failure. ASSERT returns from this
        // helper only; the calling test goes on.
        ASSERT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
        ASSERT_TRUE(
            orvi::test::runUntil([&] { return session->getStatusInfo(info.aid, info.vid).has_value(); }));
    }

    // Publishes and waits for the answer.
    Answers<Stream> publish(bool video, bool audio, int32_t maxBitrate = 500,
                            const std::string& extend = "{}") {
        // Returns after the first answer or the timeout without judging it, since several tests
        // expect a failure. Callers check values and errors themselves.
        Answers<Stream> answers;
        session->startPulish(2, 0, video, audio, extend, 320, 180, maxBitrate, 10, answers.receipt());
        answers.wait();
        return answers;
    }

    // Keeps the order in which the service recorded the requests. Tests rely on this when they
    // take back() as the newest request or compare whole sequences.
    std::vector<MediaService::ControlRequest> requestsOf(uint8_t type) const {
        std::vector<MediaService::ControlRequest> out;
        for (auto& r : servers->requests()) {
            if (r.type == type) out.push_back(r);
        }
        return out;
    }

    // Owned by the fixture and freed in TearDown once the engine has stopped. Tests may swap the
    // lookup URL, but these servers stay up.
    std::unique_ptr<MediaService> servers;
    // The SDK's shared manager, not a fresh object; destroy() in TearDown is what keeps one test's
    // streams out of the next.
    std::shared_ptr<V3_MediaManager> session;
};

TEST_P(MediaSessionTest, PublishSkipsRefusingServersAndAnnouncesTheStream) {
    RoomMember student = member();
    servers->setRefusing(0, true);
    servers->setRefusing(1, true);
    // The bitrate is odd on purpose for the checks below: 501 / 2 is 250 in integer arithmetic, so
    // the start, minimum and average bitrates show that the half is cut off and not rounded up.
    auto answers = publish(true, true, 501, R"({"role":1,"user_id":"teacher"})");
    ASSERT_EQ(answers.values.size(), 1u) << answers.reason();
    const auto stream = answers.values[0];
    EXPECT_NE(stream.aid, 0);
    EXPECT_NE(stream.vid, 0);
    ASSERT_TRUE(stream.view);
    EXPECT_EQ(stream.view->frame().size.width, 320);
    EXPECT_EQ(session->getVersion(), "1.0.4.4");

    // Refused on the first two servers, taken by the third.
    const auto starts = requestsOf(kStartPublish);
    // One request per server and none repeated: a refusal moves the publish on to the next server
    // at once.
    ASSERT_EQ(starts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(starts[i].server, i);
    // The id the accepting server was given is the one the caller gets, so later stops and lookups
    // by id refer to the same stream.
    EXPECT_EQ(starts[2].json["v_sid"], stream.vid);

    // The status other members learn by push 105.
    ASSERT_TRUE(student.waitFor(105, 1));
    const auto pushed = student.received(105)[0];
    EXPECT_EQ(pushed["tag"], "stream");
    // Two layers of JSON text: status_extend is a string holding an object, and stream_info inside
    // it is again a string. The caller's role and user_id sit beside stream_info in the outer
    // object.
    const auto extend = platform::Json::parse(pushed["status_extend"].get<std::string>());
    EXPECT_EQ(extend["role"], 1);
    EXPECT_EQ(extend["user_id"], "teacher");
    const auto info =
        JsonUtils::parser<StatusInfoBean>(platform::Json::parse(extend["stream_info"].get<std::string>()));
    // The address of the third server, the one that accepted. Announcing the first server tried
    // would send players to one that doesn't have the stream.
    EXPECT_EQ(info.ip, "127.0.0.3");
    EXPECT_EQ(info.aid, stream.aid);
    EXPECT_EQ(info.vid, stream.vid);
    // Audio counts 1 and video 2, so a stream with both is 3.
    EXPECT_EQ(info.video_type, 3);
    EXPECT_EQ(info.content_type, 2);
    EXPECT_EQ(info.max_bitrate, 501);
    EXPECT_EQ(info.start_bitrate, 250);
    EXPECT_EQ(info.min_bitrate, 250);
    EXPECT_EQ(info.avg_bitrate, 250);
    EXPECT_EQ(info.video_codec_code, 1);
    EXPECT_EQ(info.audio_codec_code, 2);
    EXPECT_EQ(info.server_group, "orvi");
    EXPECT_TRUE(session->isPublish(stream.aid, stream.vid));
    // Both ids have to match; a right audio id with a wrong video id is not this stream.
    EXPECT_FALSE(session->isPublish(stream.aid, stream.vid + 1));

    // Stopping: the engine stream ends at its server and the status leaves the room.
    Answers<View> stopped;
    session->stopPulish(stopped.receipt());
    ASSERT_TRUE(stopped.wait()) << stopped.reason();
    // The stop hands back the same view the publish gave, so the caller can take it off the
    // screen.
    EXPECT_EQ(stopped.values[0], stream.view);
    // The stop may answer before the server has handled its request, so the count is waited for
    // and not read at once.
    EXPECT_TRUE(orvi::test::runUntil([&] { return servers->requestCount(kStopPublish) >= 1; }));
    EXPECT_TRUE(student.waitFor(112, 1));
    EXPECT_FALSE(session->isPublish());
}

// Publishes each mix of media in turn and stops it again, so that each case starts with nothing
// published.
TEST_P(MediaSessionTest, MediaTypesDecideIdsAndWhatIsAnnounced) {
    struct Case {
        const char* name;
        bool video, audio;
        int32_t videoType;  // as announced; 0: the publish fails
    };
    const Case cases[] = {
        {"audio only", false, true, 1}, {"video only", true, false, 2}, {"neither", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers->clearRecords();
        auto answers = publish(c.video, c.audio);
        // A publish with neither medium must leave no record behind, and there is nothing to stop,
        // so the loop moves on.
        if (c.videoType == 0) {
            // The engine takes no stream without media: nothing is announced.
            EXPECT_EQ(answers.reason(), "发布失败");
            EXPECT_EQ(session->getPublishStreamArr().size(), 0u);
            continue;
        }
        ASSERT_EQ(answers.values.size(), 1u) << answers.reason();
        const auto stream = answers.values[0];
        // An id is 0 exactly when its medium wasn't asked for: audio only gives a non-zero aid and
        // vid 0, video only the reverse.
        EXPECT_EQ(stream.aid == 0, !c.audio);
        EXPECT_EQ(stream.vid == 0, !c.video);
        // The key joins the two ids with an underscore, zeros included, as in "0_9012".
        const auto record =
            session->getPublishStreamStatus(V3_MediaManager::getStreamKey(stream.aid, stream.vid));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->publish_video_type, c.videoType);
        // The room shows the status once its push arrived.
        ASSERT_TRUE(
            orvi::test::runUntil([&] { return session->getStatusInfo(stream.aid, stream.vid).has_value(); }));
        EXPECT_EQ(session->getStatusInfo(stream.aid, stream.vid)->video_type, c.videoType);
        Answers<View> stopped;
        // Stops by ids here, unlike the stop without ids in the previous test. The zero of the
        // missing medium is passed along as part of the stream's identity.
        session->stopPulish(stream.aid, stream.vid, stopped.receipt());
        ASSERT_TRUE(stopped.wait()) << stopped.reason();
    }
}

TEST_P(MediaSessionTest, BadLookupRepliesEndThePublishWithoutEngineStreams) {
    // Stands in for the fixture's own lookup so that its replies can be malformed. The media
    // servers stay up, which makes the zero request count below meaningful.
    loopback::HttpServer lookup;
    const platform::Json replies[] = {
        {{"errorcode", 0}},                                      // no "Data"
        {{"errorcode", 0}, {"Data", platform::Json::object()}},  // no "server_map"
        {{"errorcode", 0}, {"Data", {{"server_map", {{"rtppub", platform::Json::object()}}}}}},  // empty
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        // Registers the path again each round, so the next lookup gets this round's reply.
        lookup.on("POST", "/group", loopback::Reply::json(reply));
        OrviSDK::setMediaServerGroupUrl(lookup.url("/group"));
        auto answers = publish(true, true);
        EXPECT_EQ(answers.reason(), "发布失败");
        // No address is left over from an earlier lookup, so a later publish can't run on an
        // outdated server list.
        EXPECT_TRUE(session->mediaServerBean().pubIpList.empty());
    }
    EXPECT_EQ(servers->requestCount(), 0u);
    // Reads the first of the lookups; its whole body is the namespace, the same name that is
    // announced as server_group.
    const auto body = platform::Json::parse(lookup.requestsTo("/group").at(0).body);
    EXPECT_EQ(body, (platform::Json{{"namespace", "orvi"}}));

    // A failed lookup reply passes its own text.
    lookup.on("POST", "/group", loopback::Reply::json({{"errorcode", 7}, {"errormsg", "busy"}}));
    auto refused = publish(true, true);
    ASSERT_EQ(refused.errors.size(), 1u);
    // The service's own error object reaches the caller here, while a malformed success reply
    // above ends in the publish's general failure text.
    EXPECT_EQ(platform::Json::parse(refused.errors[0])["errorcode"], 7);
}

TEST_P(MediaSessionTest, IdRepliesThatAreNotTwoIntegersEndWithoutEngineStreams) {
    // Arrays without two integer ids end as the publish's failure; a reply that is neither an array
    // nor an object is no success at all, and its text is the error.
    const std::pair<platform::Json, std::string> cases[] = {
        {platform::Json::array({5}), "发布失败"},
        {platform::Json::array({"1", "2"}), "发布失败"},
        {platform::Json::array({1.5, 2}), "发布失败"},
        {"ids", "\"ids\""},
    };
    // A single id, ids sent as strings and a fractional id are refused alike: an id is taken as it
    // stands or not at all, without conversion.
    for (const auto& [reply, reason] : cases) {
        SCOPED_TRACE(reply.dump());
        // Replaces one reply only, so it has to be set again before each publish.
        service->rooms().answerNextCall("only/index.do", reply);
        auto answers = publish(true, true);
        EXPECT_EQ(answers.reason(), reason);
        EXPECT_FALSE(session->isPublish());
    }
    // Ids are fetched before the server is asked, so a bad id reply ends the publish while there
    // is still nothing to undo on a server.
    EXPECT_EQ(servers->requestCount(kStartPublish), 0u);

    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 9002, 3));
    // A play asks for ids too, for its local side. With one id instead of two it ends under the
    // name of the play step, before a server hears of it.
    service->rooms().answerNextCall("only/index.do", platform::Json::array({7}));
    Answers<View> play;
    session->startPlay(9001, 9002, play.receipt());
    play.wait();
    EXPECT_EQ(play.reason(), "AveStartPlayStream");
    EXPECT_EQ(servers->requestCount(kStartPlay), 0u);
    // The play leaves the queue once its operation sees it finished.
    EXPECT_TRUE(orvi::test::runUntil([&] { return !session->isPlay(9001, 9002); }));
}

// A publish that fails at an engine step after the server accepted it answers that step's name and stops what
// it started: the server hears the stop (its stream is gone), the camera it started is released, nothing is
// recorded as published, and the next publish runs as usual.
TEST_P(MediaSessionTest, APublishThatFailsAfterTheServerAcceptedStopsWhatItStarted) {
    // Remembers the process-wide camera list, since one case empties it.
    const auto cameras = platform::cameraDevices();
    struct Case {
        const char* name;
        bool video;
        const char* refused;  // the step a test refuses, or none
        const char* reason;
    } cases[] = {
        {"a device with no camera", true, nullptr, "AveStartVideoCapture"},
        {"video send codec refused", true, "AveSetVideoSendCodec", "AveSetVideoSendCodec"},
        {"audio send codec refused after the capture started", true, "AveSetAudioSendCodec",
         "AveSetAudioSendCodec"},
        {"audio send refused after the capture started", true, "AveStartAudioSend", "AveStartAudioSend"},
        {"audio send refused, audio only", false, "AveStartAudioSend", "AveStartAudioSend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No named step means the case without a camera; the failure then comes from the device
        // and not from an injected refusal.
        if (!c.refused) platform::setCameraDevices({});
        if (c.refused) session->refuseNextPublishStep(c.refused);
        // Counts are taken before each round and compared as differences, because the records pile
        // up across the cases.
        const auto publishes = servers->requestCount(kStartPublish);
        const auto stops = servers->requestCount(kStopPublish);
        auto answers = publish(c.video, true);
        // Restored before the first ASSERT, which could leave the test early and hand an empty
        // camera list to the tests after it.
        platform::setCameraDevices(cameras);
        ASSERT_EQ(answers.errors.size(), 1u);
        EXPECT_EQ(answers.reason(), c.reason);
        EXPECT_TRUE(answers.values.empty());
        EXPECT_EQ(servers->requestCount(kStartPublish), publishes + 1) << "the server accepted it";
        // Exactly one stop: the failed publish must end its stream, but not stop it twice.
        EXPECT_TRUE(orvi::test::runUntil([&] { return servers->requestCount(kStopPublish) == stops + 1; }));
        EXPECT_TRUE(orvi::test::runUntil([&] { return servers->publishedIds().empty(); }));
        // In the audio-only case no camera was started, so this holds from the outset; in the
        // others it shows that the capture was released.
        EXPECT_TRUE(orvi::test::runUntil([] { return !platform::PipelineCamera::lastStarted(); }))
            << "the camera it started still runs";
        EXPECT_FALSE(session->isPublish());
    }
    // A step is refused once, so this publish meets no refusal. It would fail if an earlier round
    // had left the session marked as publishing or the camera in use.
    auto answers = publish(true, true);
    ASSERT_EQ(answers.values.size(), 1u) << answers.reason();
    EXPECT_TRUE(session->isPublish());
    EXPECT_TRUE(platform::PipelineCamera::lastStarted());
}

TEST_P(MediaSessionTest, AFailedStatusAddStopsTheEngineStream) {
    // Out of the room, the status cannot be added: the stream the server took is stopped again.
    Answers<void> left;
    // Logging out takes the client out of the room while the session and the media servers keep
    // working, so the failure can only come at the status step, after a server has taken the
    // stream.
    users->logout(left.receipt());
    ASSERT_TRUE(left.wait()) << left.reason();
    // Audio only, then camera and microphone.
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "video" : "audio only");
        const auto stopsBefore = servers->requestCount(kStopPublish);
        auto answers = publish(video, true);
        EXPECT_EQ(answers.values.size(), 0u);
        ASSERT_EQ(answers.errors.size(), 1u);
        // Compared with the count before this round, since the first round's stop is still on
        // record.
        EXPECT_TRUE(orvi::test::runUntil([&] { return servers->requestCount(kStopPublish) > stopsBefore; }));
        EXPECT_TRUE(servers->publishedIds().empty());
        EXPECT_FALSE(session->isPublish());
    }
}

TEST_P(MediaSessionTest, PlaysOneAtATimeWithThePlayErrorTable) {
    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 9002, 3));
    announce(teacher, streamInfo(0, 9012, 2));

    // The first server refuses: one error, then the view.
    servers->setRefusing(0, true);
    Answers<View> first, again, second;
    // The three plays are issued without running the loop in between, so the first is still
    // waiting when its duplicate arrives and the duplicate is turned down by its ids.
    session->startPlay(9001, 9002, first.receipt());
    session->startPlay(9001, 9002, again.receipt());  // queued already
    session->startPlay(0, 9012, true, true, second.receipt());
    again.wait();
    EXPECT_EQ(again.reason(), "这个流已经播放了");
    // Waits for the views and not with wait(), because both plays get an error from the refusing
    // first server before they succeed.
    ASSERT_TRUE(orvi::test::runUntil([&] { return !first.values.empty() && !second.values.empty(); }));
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.reason(), "AveStartPlayStream");
    ASSERT_TRUE(first.values[0]);

    // Plays ran one after the other, each refused once; the announced video-only stream plays
    // without audio.
    EXPECT_EQ(second.errors.size(), 1u);
    std::vector<std::pair<int64_t, std::size_t>> plays;
    for (const auto& r : requestsOf(kStartPlay))
        plays.emplace_back(r.json["r_v_sid"].get<int64_t>(), r.server);
    // Pairs of announced video id and server index. Both tries for 9002 come before the first for
    // 9012; overlapping plays would mix them.
    EXPECT_EQ(plays,
              (std::vector<std::pair<int64_t, std::size_t>>{{9002, 0}, {9002, 1}, {9012, 0}, {9012, 1}}));
    const auto videoOnly = session->getPlayStreamStatus("0_9012");
    ASSERT_TRUE(videoOnly);
    // Audio and video were both requested, but the announcement has video only, so the play is cut
    // down to type 2 and gets no local audio id.
    EXPECT_EQ(videoOnly->play_video_type, 2);
    EXPECT_EQ(videoOnly->play_aid_loc, 0);
    EXPECT_TRUE(session->isPlay(9001, 9002));
    EXPECT_EQ(session->getStreamByStreamId(videoOnly->play_stream_id)->vid, 9012);

    struct Case {
        const char* name;
        int64_t aid, vid;
        bool video, audio;
        const char* reason;
    };
    const Case errors[] = {
        {"not announced", 7, 8, true, true, "没有找到对应的状态信息"},
        {"audio of a video-only stream", 0, 9012, false, true, "既不播放音频也不播放视频"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.name);
        // The stream is still playing from above, so it is stopped first; otherwise the answer
        // could be that it already plays. Asking for audio alone from a video-only stream then
        // leaves nothing to play.
        if (c.vid == 9012) {
            Answers<View> stop;
            session->stopPlay(0, 9012, stop.receipt());
            ASSERT_TRUE(stop.wait()) << stop.reason();
        }
        Answers<View> answers;
        session->startPlay(c.aid, c.vid, c.video, c.audio, answers.receipt());
        answers.wait();
        EXPECT_EQ(answers.reason(), c.reason);
    }

    // Every server refuses: one error each, no success; the next queued play runs afterwards.
    for (std::size_t i = 0; i < 3; ++i) servers->setRefusing(i, true);
    announce(teacher, streamInfo(9021, 9022, 3));
    announce(teacher, streamInfo(9031, 9032, 3));
    // Drops the earlier requests, so the order checked below holds just these two plays.
    servers->clearRecords();
    Answers<View> refused, next;
    session->startPlay(9021, 9022, refused.receipt());
    session->startPlay(9031, 9032, next.receipt());
    // The second play starts after the first has ended, so three errors here mean that the first
    // has had its three as well.
    ASSERT_TRUE(orvi::test::runUntil([&] { return next.errors.size() == 3; }));
    EXPECT_EQ(refused.errors.size(), 3u);
    EXPECT_TRUE(refused.values.empty() && next.values.empty());
    std::vector<int64_t> order;
    for (const auto& r : requestsOf(kStartPlay)) order.push_back(r.json["r_v_sid"].get<int64_t>());
    EXPECT_EQ(order, (std::vector<int64_t>{9022, 9022, 9022, 9032, 9032, 9032}));
    for (std::size_t i = 0; i < 3; ++i) servers->setRefusing(i, false);

    Answers<View> stopped;
    session->stopPlay(9001, 9002, stopped.receipt());
    ASSERT_TRUE(stopped.wait()) << stopped.reason();
    EXPECT_TRUE(orvi::test::runUntil([&] { return servers->requestCount(kStopPlay) >= 1; }));
    EXPECT_FALSE(session->isPlay(9001, 9002));
    Answers<View> unknown;
    // The stream is already stopped, so a second stop is an error for its caller and not a silent
    // success.
    session->stopPlay(9001, 9002, unknown.receipt());
    unknown.wait();
    EXPECT_EQ(unknown.reason(), "没有找到正在播放的这个流");
}

// A stream stopped as soon as its play answered can be played again at once: the finished play
// no longer counts as queued, whether or not its operation has woken yet.
TEST_P(MediaSessionTest, AStreamStoppedRightAfterItsPlayPlaysAgainAtOnce) {
    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 9002, 3));
    // Repeated because the outcome depends on whether the play's operation has woken before the
    // next call; one round could pass by luck.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Answers<View> play, stop, again;
        session->startPlay(9001, 9002, play.receipt());
        ASSERT_TRUE(play.wait()) << play.reason();
        session->stopPlay(9001, 9002, stop.receipt());
        // Checked straight after the call, before the stop has answered: the stream stops counting
        // as played at once, which is what lets the next play be accepted.
        EXPECT_FALSE(session->isPlay(9001, 9002));
        session->startPlay(9001, 9002, again.receipt());
        ASSERT_TRUE(again.wait()) << again.reason();
        EXPECT_TRUE(session->isPlay(9001, 9002));
        Answers<View> last;
        session->stopPlay(9001, 9002, last.receipt());
        ASSERT_TRUE(last.wait()) << last.reason();
    }
}

TEST_P(MediaSessionTest, AStopOfAQueuedPlayCancelsItWithoutEngineCalls) {
    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 9002, 3));
    // The lookup is slow, so the play is still queued when the stop comes.
    loopback::HttpServer lookup;
    // Answers with the real server map, 0.3 s late. The play would succeed if it weren't
    // cancelled, so its failure can only come from the stop.
    lookup.on("POST", "/group", [&](const loopback::RecordedRequest&) {
        auto reply =
            loopback::Reply::json({{"errorcode", 0}, {"Data", {{"server_map", servers->serverMap()}}}});
        reply.delaySeconds = 0.3;
        return reply;
    });
    OrviSDK::setMediaServerGroupUrl(lookup.url("/group"));
    Answers<View> play, stop;
    session->startPlay(9001, 9002, play.receipt());
    // Follows the play without running the loop. The stop still answers as a success, and the play
    // gets the cancellation as its error, so both callers hear back.
    session->stopPlay(9001, 9002, stop.receipt());
    ASSERT_TRUE(stop.wait()) << stop.reason();
    ASSERT_TRUE(orvi::test::runUntil([&] { return !play.errors.empty(); }));
    EXPECT_TRUE(play.values.empty());
    EXPECT_EQ(play.reason(), "播放已取消");
    // The cancelled play leaves the queue when its operation ends, which may be a little after its
    // error, hence the wait.
    ASSERT_TRUE(orvi::test::runUntil([&] { return !session->isPlay(9001, 9002); }));
    EXPECT_EQ(servers->requestCount(kStartPlay), 0u);
    EXPECT_EQ(servers->requestCount(kStopPlay), 0u);
}

TEST_P(MediaSessionTest, ASilentServerIsDetectedAndTheStreamRepublishedOnTheNext) {
    // Audio only, so the video id is 0 and the stream is recognised by its audio id alone.
    auto answers = publish(false, true);
    ASSERT_EQ(answers.values.size(), 1u) << answers.reason();
    const auto stream = answers.values[0];
    // Fixes the starting point: the stream sits on server 0, so silencing that one hits it.
    ASSERT_EQ(requestsOf(kStartPublish).back().server, 0u);
    const auto lookups = servers->lookup().requestCount();

    servers->setSilent(0, true);
    // The link finds the server silent, the engine reports it, the session looks the servers up
    // again and re-publishes: refused by the silent first server, taken by the second.
    ASSERT_TRUE(orvi::test::runUntil(
        [&] {
            for (const auto& r : requestsOf(kStartPublish)) {
                // Looks for the same audio id on the second server. The re-publish keeps the
                // stream's ids, so the caller's handle to it stays valid.
                if (r.server == 1 && r.json["a_sid"] == stream.aid) return true;
            }
            return false;
        },
        15));
    // A fresh lookup shows that the session asked for servers again and didn't just go on through
    // its old list.
    EXPECT_GT(servers->lookup().requestCount(), lookups);
    EXPECT_TRUE(session->isPublish(stream.aid, 0));
}

TEST_P(MediaSessionTest, ReplayChainEndsAfterItsBoundOnceTheAnnouncementIsGone) {
    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 0, 1));
    Answers<View> play;
    session->startPlay(9001, 0, play.receipt());
    ASSERT_TRUE(play.wait()) << play.reason();
    // Taken while the stream plays, since the re-play below needs the local ids in it and not the
    // announced 9001.
    const auto record = session->getPlayStreamStatus("9001_0");
    ASSERT_TRUE(record);

    // The announcement leaves the room and every server refuses the re-play.
    const auto statuses = OrviSDKManager::getStatusManager()->getStatusArr("stream").value();
    auto reply = teacher.call("room/status/delete.do", {{"status_id", statuses.at(0).status_id}});
    ASSERT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
    ASSERT_TRUE(orvi::test::runUntil([&] { return !session->getStatusInfo(9001, 0); }));
    for (std::size_t i = 0; i < 3; ++i) servers->setRefusing(i, true);
    const auto lookups = servers->lookup().requestCount();
    // Called directly, as if the engine had reported the loss. With the status gone and the three
    // servers refusing, no round can succeed.
    session->rePlay(record->play_aid_loc, record->play_vid_loc, record->play_video_type);

    // Three rounds (a lookup each), then the chain stops by itself.
    const auto bound = static_cast<std::size_t>(orvi::MediaTimings::current().recoveryRoundsWithoutStatus);
    ASSERT_TRUE(orvi::test::runUntil([&] { return servers->lookup().requestCount() >= lookups + bound; }));
    // One second spans several of the shortened 0.2 s round waits, so a chain that went on would
    // show as a further lookup. The equality below then proves that it ended and didn't merely
    // pause.
    platform::RunLoop::main().runFor(1.0);
    EXPECT_EQ(servers->lookup().requestCount(), lookups + bound);
}

TEST_P(MediaSessionTest, Rpc1033ReplaysAPlayedStreamAndIgnoresUnknownKeys) {
    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 9002, 3));
    Answers<View> play;
    session->startPlay(9001, 9002, play.receipt());
    ASSERT_TRUE(play.wait()) << play.reason();
    const auto before = servers->requestCount(kStartPlay);

    // Sends the key as the RPC's text in the form "aid_vid". A failed ASSERT returns from this
    // lambda only and the test goes on.
    auto rpc = [&](const std::string& key) {
        auto reply = teacher.call("room/rpc/unicast.do",
                                  {{"to_session_id", ownSessionId()}, {"type", 1033}, {"message", key}});
        ASSERT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
    };
    // The unknown key goes first, so the valid one also shows that a key without a played stream
    // doesn't block the RPCs after it.
    rpc("1_2");
    rpc("9001_9002");
    ASSERT_TRUE(orvi::test::runUntil([&] { return servers->requestCount(kStartPlay) >= before + 1; }));
    const auto replay = requestsOf(kStartPlay).back();
    const auto record = session->getPlayStreamStatus("9001_9002");
    // The re-play keeps the local video id of the running play, so the stream's record stays
    // valid.
    EXPECT_EQ(replay.json["v_sid"], record->play_vid_loc);
    // Gives a re-play for the unknown key time to appear before the exact count is checked.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(servers->requestCount(kStartPlay), before + 1);  // the unknown key asked nothing
    // Handled RPCs are taken off the list, the one with the unknown key included, so they don't
    // pile up.
    EXPECT_TRUE(OrviSDKManager::getRpcManager()->getRpcArr().empty());
}

// Engine events cross to the main thread; a lost publish arrives as (audio id, video id, type).
TEST_P(MediaSessionTest, EngineEventsReachListenersOnTheMainThread) {
    // Notes the thread it is called on. The test reads levels without a lock, which holds only
    // while the events are delivered on the main thread.
    struct Listener : MediaDelegate {
        std::vector<std::pair<int32_t, uint32_t>> levels;
        bool onMain = false;
        void outAveRemoteVolumeLevelStreamid(int32_t id, uint32_t level) override {
            levels.emplace_back(id, level);
            onMain = platform::RunLoop::isMainThread();
        }
    };
    auto listener = std::make_shared<Listener>();
    session->addDelegate(listener);
    // Calls the engine callback from another thread and joins it before waiting, so the level can
    // arrive only through the main loop, not through timing luck.
    std::thread([] { StreamCallBack::shared().OutAveRemoteVolumeLevel(7, 5); }).join();
    ASSERT_TRUE(orvi::test::runUntil([&] { return !listener->levels.empty(); }));
    EXPECT_EQ(listener->levels[0], std::make_pair(7, 5u));
    EXPECT_TRUE(listener->onMain);

    platform::ScopedLogCapture log;
    // The first argument is the media type that the log line names. Nothing is published here, so
    // the log is how the test sees that the event reached the re-publish code and ended there.
    std::thread([] { StreamCallBack::shared().OnAvePublishDisconnetEvent(1, 12, 11); }).join();
    ASSERT_TRUE(orvi::test::runUntil([&] { return log.contains("rePublish return"); }));
    EXPECT_TRUE(log.contains("rePublish (mediaType == 1)"));
}

// ---- The media facade -----------------------------------------------------------------------------

TEST_P(MediaSessionTest, FacadePublishesWithItsDefaultsAndTheMembersRecord) {
    auto facade = OrviMediaManager::sharedInstance();
    // Controls before any publish name ids 0, which no stream has.
    EXPECT_FALSE(facade->stopPublishAudio());
    EXPECT_FALSE(facade->resumePublishVideo());

    struct Case {
        bool audio, video;
        int32_t videoType;
    };
    // Both media, then audio alone, then video alone. Each round stops its stream again, so the
    // one shared facade serves them all.
    for (const Case c : {Case{true, true, 3}, Case{true, false, 1}, Case{false, true, 2}}) {
        SCOPED_TRACE(c.videoType);
        Answers<std::shared_ptr<OrviStatus>> answers;
        // The short call fills in size, bitrate and frame rate itself; the other two cases pass
        // them. That is why the defaults 320x180, 500 and 10 are checked for type 3 alone.
        if (c.audio && c.video) {
            facade->publishStreamWith(kRoom, answers.receipt());
        } else {
            facade->publishStreamWith(kRoom, 320, 180, c.audio, c.video, 0, 500, 10, answers.receipt());
        }
        ASSERT_TRUE(answers.wait()) << answers.reason();
        const auto status = answers.values[0];
        // The same object and not an equal one: the caller and the facade share the status.
        EXPECT_EQ(facade->getPublishStatus(), status);
        EXPECT_EQ(status->stream_info.video_type, c.videoType);
        EXPECT_TRUE(status->view);
        EXPECT_EQ(status->user_extend.user_id, "teacher");
        EXPECT_TRUE(facade->isPublish());

        // What the room shows: the defaults and the id extension.
        ASSERT_TRUE(orvi::test::runUntil([&] { return !facade->getStreamArr().empty(); }));
        // Built from what the room pushed back, so the comparison shows that the ids made the trip
        // through the service.
        const auto shown = facade->getStreamArr()[0];
        EXPECT_EQ(shown->stream_info.aid, status->stream_info.aid);
        EXPECT_EQ(shown->stream_info.vid, status->stream_info.vid);
        EXPECT_EQ(shown->user_extend.role, 1);
        if (c.videoType == 3) {
            EXPECT_EQ(shown->stream_info.width, 320);
            EXPECT_EQ(shown->stream_info.height, 180);
            EXPECT_EQ(shown->stream_info.max_bitrate, 500);
            EXPECT_EQ(shown->stream_info.max_framerate, 10);
            const auto extend = platform::Json::parse(shown->status_extend);
            EXPECT_EQ(extend["room_id"], kRoom);
            EXPECT_EQ(extend["role"], 1);
            EXPECT_EQ(extend["user_id"], "teacher");
            // The member record is JSON text inside the extension and needs its own parse.
            const auto member = platform::Json::parse(extend["user_extend"].get<std::string>());
            EXPECT_EQ(member["user_id"], "teacher");
            // The extension is shown to the room, so the sender's session token must not be part
            // of it.
            EXPECT_FALSE(member.contains("session_token"));  // D2
            EXPECT_EQ(facade->stopPublishAudio(), true);
            EXPECT_EQ(facade->resumePublishAudio(), true);
        }
        Answers<View> stopped;
        facade->stopPulish(stopped.receipt());
        ASSERT_TRUE(stopped.wait()) << stopped.reason();
        // Waits until the room has dropped the status. Otherwise the next round would find the old
        // one at index 0 and compare the wrong stream.
        ASSERT_TRUE(orvi::test::runUntil([&] { return facade->getStreamArr().empty(); }));
        EXPECT_EQ(facade->getPublishStatus(), status);  // kept after the stop
    }
}

TEST_P(MediaSessionTest, FacadePlaysOnceAndReadsTheRoomsStatuses) {
    auto facade = OrviMediaManager::sharedInstance();
    // Clears what earlier tests set, so the category checked below comes from this play.
    platform::AudioSession::shared().reset();
    RoomMember teacher = member("other");
    announce(teacher, streamInfo(9001, 9002, 3));
    // A status whose extend is not JSON keeps only its own four fields.
    auto reply = teacher.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", "not json"}});
    ASSERT_EQ(reply.value("errorcode", -1), 0);
    // The broken status is kept in the list and not dropped. Index 0 is the playable stream and
    // index 1 the one that isn't JSON, in the order they were added.
    ASSERT_TRUE(orvi::test::runUntil([&] { return facade->getStreamArr().size() == 2; }));
    const auto statuses = facade->getStreamArr();
    EXPECT_EQ(statuses[1]->status_extend, "not json");
    EXPECT_EQ(statuses[1]->session_id, teacher.sessionId());
    EXPECT_FALSE(statuses[1]->status_id.empty());
    EXPECT_EQ(statuses[1]->stream_info.vid, 0);

    Answers<std::shared_ptr<OrviStatus>> play;
    facade->playStream(statuses[0], play.receipt());
    ASSERT_TRUE(play.wait()) << play.reason();
    // The play answers with the very object it was given and puts the view into it, so the
    // caller's list is up to date without a new read.
    EXPECT_EQ(play.values[0], statuses[0]);
    EXPECT_TRUE(statuses[0]->view);
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::kAudioSessionCategoryPlayAndRecord);
    EXPECT_EQ(platform::AudioSession::shared().categoryOptions(), 13u);
    EXPECT_TRUE(facade->isPlay(statuses[0]));

    // Played already: neither callback.
    Answers<std::shared_ptr<OrviStatus>> twice;
    facade->playStream(statuses[0], twice.receipt());
    // Silence can't be waited for, so the loop runs for a fixed time in which an answer would have
    // come.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_TRUE(twice.values.empty() && twice.errors.empty());

    // A remote level names the played stream by its engine id, or nothing.
    std::vector<std::optional<Stream>> levels;
    // Captures a local vector by reference, so the block has to be cleared before this test ends;
    // the facade is shared and outlives it.
    facade->outAveRemoteVolumeBlock = [&](const std::optional<Stream>& stream, uint32_t) {
        levels.push_back(stream);
    };
    const int engineId = session->getPlayStreamStatus("9001_9002")->play_stream_id;
    StreamCallBack::shared().OutAveRemoteVolumeLevel(engineId, 3);
    // An engine id that no played stream has. The block is still called, with an empty stream, so
    // a level is not lost without notice.
    StreamCallBack::shared().OutAveRemoteVolumeLevel(engineId + 100, 3);
    ASSERT_TRUE(orvi::test::runUntil([&] { return levels.size() == 2; }));
    ASSERT_TRUE(levels[0]);
    EXPECT_EQ(levels[0]->vid, 9002);
    EXPECT_FALSE(levels[1]);
    facade->outAveRemoteVolumeBlock = nullptr;

    facade->stopAllStream();
    // The list empties through the main loop after the call, so it is polled.
    ASSERT_TRUE(orvi::test::runUntil([&] { return facade->playingStreams().empty(); }));
}

// Parameterised tests run only for the values listed here, so the suite runs once, over TCP.
// Another transport would be added to this list.
INSTANTIATE_TEST_SUITE_P(Tcp, MediaSessionTest, ::testing::Values(loopback::SignalTransport::Tcp));

}  // namespace
