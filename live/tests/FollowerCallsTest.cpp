// The student's, assistant's and listener's phone calls and leaving on the loopback services: call
// events raised on the telephony stand-in's own thread stop the played streams and the own
// publication and restore them afterwards; leaving through the course evaluation posts it to the
// loopback API service and leaves the room whatever the answer.
#include "foundation/net/RequestTimings.h"
#include "live/tests/RoleRoomSupport.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "live/tools/OVRespondView.h"
#include "media/OrviMediaManager.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Telephony.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "testing/loopback/StreamPublisher.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::MediaService;
using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using orvi::test::StreamPublisher;
using platform::Json;
using Role = FollowerInteractiveViewController::FollowerRole;

constexpr uint8_t kCallsPublishRequest = 0x50;
constexpr uint8_t kCallsStopPublishRequest = 0x52;
constexpr const char* kCallsRoomId = "7301";

// A follower that notes on which thread the call hooks ran.
template <class Base>
class CallWatched : public Base {
public:
    using Base::Base;
    void callStart() override {
        note();
        Base::callStart();
    }
    void callEnd() override {
        note();
        Base::callEnd();
    }
    void note() {
        ++hooks;
        if (platform::DispatchQueue::main()->isCurrent()) onMain = true;
    }
    std::atomic<int> hooks{0};
    std::atomic<bool> onMain{false};
};

class FollowerCalls : public orvi::test::FollowerRoomTest {
protected:
    void SetUp() override {
        FollowerRoomTest::SetUp();
        // The class status and the evaluation both go to the loopback API service.
        apiService = std::make_unique<ApiService>(false, ApiService::Account{});
        api = &apiService->server();
        platform::Settings::shared().set("app", "apiBaseProduction", api->baseUrl());
        answerRoomStatus(Json::object());
    }
    void TearDown() override {
        orvi::RequestTimings::reset();
        FollowerRoomTest::TearDown();
        apiService.reset();
    }

    template <class Controller>
    std::shared_ptr<CallWatched<Controller>> watched(int role) {
        return enter<CallWatched<Controller>>(role);
    }
    std::shared_ptr<FollowerInteractiveViewController> enterAs(Role role) {
        if (role == Role::Student) return watched<StudentInteractiveViewController>(2);
        if (role == Role::Assistant) return watched<AssitantInteractiveViewController>(3);
        return watched<ListenerInteractiveViewController>(4);
    }
    static bool hooksRanOffMain(FollowerInteractiveViewController& room) {
        if (auto* s = dynamic_cast<const CallWatched<StudentInteractiveViewController>*>(&room))
            return !s->onMain;
        if (auto* a = dynamic_cast<const CallWatched<AssitantInteractiveViewController>*>(&room))
            return !a->onMain;
        if (auto* l = dynamic_cast<const CallWatched<ListenerInteractiveViewController>*>(&room))
            return !l->onMain;
        return false;
    }

    static void call(const char* state) { platform::CallCenter::simulateCallEvent({"call-1", state}); }
    static bool playing(const StreamPublisher& stream) {
        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->stream_info.vid == stream.vid()) return OrviMediaManager::sharedInstance()->isPlay(s);
        return false;
    }
    size_t statusRequests() const { return api->requestsTo(orvi::test::kRoomStatusPath).size(); }
    static std::vector<std::string> systemMessages(FollowerInteractiveViewController& room) {
        std::vector<std::string> out;
        for (const auto& row : room.interactiveView()->chatView()->dataSource())
            if (row.messageType == OVChatModel::kSystem) out.push_back(row.chat.message);
        return out;
    }

    // The newest evaluation pop-up in the window, or nothing; once shown (its opening animation
    // over), it takes its buttons.
    std::shared_ptr<OVCourseEvaluationView> evaluationView() const {
        std::shared_ptr<OVCourseEvaluationView> newest;
        for (const auto& v : window->subviews())
            if (auto found = std::dynamic_pointer_cast<OVCourseEvaluationView>(v)) newest = found;
        return newest;
    }
    std::shared_ptr<OVCourseEvaluationView> shownEvaluation() const {
        auto view = evaluationView();
        platform::RunLoop::main().runFor(0.5);
        return view;
    }
    // A body's keys and values, whatever their order.
    static std::map<std::string, Json> keysOf(const Json& body) {
        std::map<std::string, Json> out;
        for (const auto& [key, value] : body.items()) out[key] = value;
        return out;
    }
    // The room was left: dismissed from the screen that presented it.
    bool left() const {
        return runUntil([&] { return screen->presentedViewController() == nullptr; });
    }

    std::unique_ptr<ApiService> apiService;
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerCalls, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// A call stops what the room plays and (on stage) the own publication; its end plays again and, on
// stage, re-reads the bans and publishes again. Per role, with the own stop refused for the
// assistant.
TEST_P(FollowerCalls, CallStopsTheMediaAndItsEndRestoresIt) {
    struct Case {
        Role role;
        bool onStage;
        bool stopRefused;
        std::vector<std::string> traces;  // the call's own trace records, in order
    };
    const std::vector<Case> cases = {
        {Role::Student,
         true,
         false,
         {"MARK: -[StudentInteractiveViewController callStart]", "停止推送", "打电话结束"}},
        {Role::Assistant,
         true,
         true,
         {"MARK: -[AssitantInteractiveViewController callStart]",
          "MARK: -[AssitantInteractiveViewController callEnd]"}},
        {Role::Student,
         false,
         false,
         {"MARK: -[StudentInteractiveViewController callStart]", "停止推送", "打电话结束"}},
        {Role::Listener,
         false,
         false,
         {"MARK: -[ListenerInteractiveViewController callStart]",
          "MARK: -[ListenerInteractiveViewController callEnd]"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string teacherId = "t" + std::to_string(i);
        SCOPED_TRACE(::testing::Message()
                     << "role " << static_cast<int>(c.role) << " on stage " << c.onStage);
        auto room = enterAs(c.role);
        const auto view = room->interactiveView();
        RoomMember teacher(service->rooms(), kRoom, 1, teacherId);
        StreamPublisher lesson(teacher, *servers, kRoom, 1, teacherId);
        ASSERT_TRUE(lesson.publish());
        ASSERT_TRUE(runUntil([&] { return playing(lesson) && view->getStreamView(teacherId); }));
        if (c.onStage) {
            teacher.call("room/rpc/broadcast.do", {{"type", 1005}, {"message", ownSessionId()}});
            ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
        }
        // While the call lasts the class has turned on a room-wide chat ban.
        answerRoomStatus({{"courseproperty", Json::array({Json{{"room_speak", 1}}.dump()})}});
        const size_t publishes = servers->requestCount(kCallsPublishRequest);
        const size_t stops = servers->requestCount(kCallsStopPublishRequest);
        // The own stream's stop is refused when the room will not delete its status.
        if (c.stopRefused)
            service->rooms().answerNextCall("room/status/delete.do",
                                            {{"errorcode", 5}, {"errormsg", "refused"}});
        const size_t statusBefore = statusRequests();
        const size_t tracesBefore = recordsOf(643).size();

        call(platform::kCallStateIncoming);
        ASSERT_TRUE(runUntil([&] { return !playing(lesson) && !view->getStreamView(teacherId); }));
        if (c.onStage) {
            ASSERT_TRUE(runUntil([&] { return !view->getStreamView("42"); })) << "the own tile goes";
            EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPublish());
        }
        EXPECT_EQ(servers->requestCount(kCallsStopPublishRequest), stops + (c.onStage ? 1 : 0));
        EXPECT_TRUE(runUntil([&] { return recordsOf(1012).size() == (c.stopRefused ? 1u : 0u); }));
        EXPECT_EQ(room->isUP, c.onStage) << "a call does not take the member off stage";
        // The student's stop task writes its trace when it runs; the call ends only after it.
        if (std::ranges::find(c.traces, "停止推送") != c.traces.end()) {
            ASSERT_TRUE(runUntil([&] {
                const auto records = recordsOf(643);
                return std::any_of(records.begin() + long(tracesBefore), records.end(),
                                   [](const std::string& t) { return t.starts_with("停止推送"); });
            })) << "the call's stop ran";
        }
        call(platform::kCallStateConnected);

        call(platform::kCallStateDisconnected);
        ASSERT_TRUE(runUntil([&] { return playing(lesson) && view->getStreamView(teacherId); }));
        if (c.onStage) {
            ASSERT_TRUE(runUntil([&] { return view->getStreamView("42") != nullptr; }));
            EXPECT_EQ(servers->requestCount(kCallsPublishRequest), publishes + 1);
            EXPECT_TRUE(room->isUP);
            EXPECT_TRUE(room->allBan);
            EXPECT_EQ(systemMessages(*room).back(), "系统消息:课堂已开启全体禁言");
            EXPECT_EQ(statusRequests(), statusBefore + 1);
        } else {
            platform::RunLoop::main().runFor(0.3);
            EXPECT_EQ(servers->requestCount(kCallsPublishRequest), publishes) << "nothing published";
            EXPECT_EQ(statusRequests(), statusBefore) << "no class status read";
            EXPECT_FALSE(room->isUP);
        }
        EXPECT_TRUE(hooksRanOffMain(*room));
        auto traces = recordsOf(643);
        traces.erase(traces.begin(), traces.begin() + long(tracesBefore));
        std::vector<std::string> callTraces;
        for (const auto& t : traces)
            for (const auto& want : c.traces)
                if (t.starts_with(want)) callTraces.push_back(want);
        EXPECT_EQ(callTraces, c.traces);
        teacher.call("room/user/delete.do", Json::object());
        ASSERT_TRUE(leave(room));
        std::filesystem::remove(orvi::test::documentPath("General.log"));
    }
}

// A call that sent the application to the background: its stop waits for the foreground, and the
// publication after the call waits behind it, so that the stop cannot take the new stream.
TEST_P(FollowerCalls, CallInTheBackgroundPublishesAgainOnlyAfterTheStop) {
    auto room = enterAs(Role::Student);
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(listed(teacher));
    teacher.call("room/rpc/broadcast.do", {{"type", 1005}, {"message", ownSessionId()}});
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
    const auto before = room->selfTempStatus;
    const size_t statusBefore = statusRequests();

    room->OVApplicationEnterBackground();
    call(platform::kCallStateIncoming);
    call(platform::kCallStateDisconnected);
    ASSERT_TRUE(runUntil([&] { return statusRequests() == statusBefore + 1; }));
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(servers->requestCount(kCallsStopPublishRequest), 0u) << "held in the background";
    EXPECT_EQ(servers->requestCount(kCallsPublishRequest), 1u) << "held behind the stop";
    EXPECT_EQ(room->selfTempStatus, before);

    room->OVApplicationBecomeActive();
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus && room->selfTempStatus != before; }));
    EXPECT_EQ(servers->requestCount(kCallsStopPublishRequest), 1u);
    EXPECT_EQ(servers->requestCount(kCallsPublishRequest), 2u);
    EXPECT_TRUE(OrviMediaManager::sharedInstance()->isPublish());
    EXPECT_TRUE(room->isUP);
    ASSERT_TRUE(room->interactiveView()->getStreamView("42"));
    EXPECT_EQ(room->interactiveView()->getStreamView("42")->stream(), room->selfTempStatus);
    ASSERT_TRUE(leave(room));
}

// Leaving through the evaluation: the body per role and entry as the API service received it, and
// the room left after an acceptance, a refusal (also one the request layer does not answer) and a
// time-out.
TEST_P(FollowerCalls, EvaluationIsPostedAndTheRoomLeftWhateverTheAnswer) {
    using Kind = ApiService::EvaluationAnswer::Kind;
    struct Case {
        Role role;
        bool urlEntry;
        ApiService::EvaluationAnswer answer;
        Json body;
    };
    const Json urlStudent = {
        {"login_id", "url-77"}, {"course_chapter_id", 7301}, {"content", "讲得清楚"}, {"score", 4}};
    const Json withSession = {{"course_chapter_id", 7301},
                              {"content", "讲得清楚"},
                              {"score", 4},
                              {"user_device", "device-7"},
                              {"user_token", "session-token-1"}};
    const std::vector<Case> cases = {
        {Role::Student, false, {}, withSession},
        {Role::Student, true, {Kind::Refuse, 5, "评价失败"}, urlStudent},
        {Role::Assistant, true, {Kind::Silent, 0, ""}, withSession},
        {Role::Assistant, false, {Kind::Refuse, -100, "课程未购买"}, withSession},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        apiService->setEvaluationAnswer(c.answer);
        auto timings = orvi::RequestTimings::current();
        timings.jsonSeconds = c.answer.kind == Kind::Silent ? 0.5 : 8.0;
        orvi::RequestTimings::set(timings);

        RoomControllerStart start = roleStart(c.role == Role::Student ? 2 : 3);
        start.roomModel.room_id = kCallsRoomId;
        if (c.urlEntry) {
            OVURLRoomInfoModel url;
            url.room_id = kCallsRoomId;
            url.login_id = "url-77";
            url.token = "url-token";
            start.tempRoomModel = url;
        }
        std::shared_ptr<FollowerInteractiveViewController> room;
        if (c.role == Role::Student)
            room = std::make_shared<StudentInteractiveViewController>(start);
        else
            room = std::make_shared<AssitantInteractiveViewController>(start);
        screen->presentViewController(room, false);
        ASSERT_TRUE(runUntil([&] { return room->hasEnteredRoom(); }));
        room->view()->layoutIfNeeded();

        const size_t sent = apiService->evaluations().size();
        room->backLastView();
        auto evaluation = shownEvaluation();
        ASSERT_TRUE(evaluation);
        // Closing keeps the member in the class; the leave button asks again.
        evaluation->closeAction();
        EXPECT_TRUE(runUntil([&] { return evaluation->superviewPtr() == nullptr; }));
        EXPECT_FALSE(room->isLeaving());
        room->backLastView();
        ASSERT_NE(evaluationView(), evaluation);
        evaluation = shownEvaluation();
        ASSERT_TRUE(evaluation);
        evaluation->setScore(4);
        evaluation->content()->setText("讲得清楚");
        window->layoutIfNeeded();
        if (i == 0) platform::saveSnapshot(*window, "follower-evaluation");

        std::optional<orvi::loopback::VirtualClockScope> clock;
        // The request layer answers -100 with its notice only: the leave waits for its bound.
        if (c.answer.code == -100) clock.emplace();
        evaluation->doneAction();
        ASSERT_TRUE(runUntil([&] { return apiService->evaluations().size() == sent + 1; }));
        EXPECT_EQ(keysOf(apiService->evaluations().back()), keysOf(c.body));
        if (clock) {
            platform::RunLoop::main().runFor(0.3);
            EXPECT_FALSE(room->isLeaving()) << "not before the bound";
            clock->advance(timings.jsonSeconds +
                           FollowerInteractiveViewController::kEvaluationAnswerMarginSeconds);
        }
        ASSERT_TRUE(left());
        clock.reset();
        EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*room->view()).empty())
            << "the progress indicator is hidden";
    }
}

// Skipping the evaluation leaves at once and sends nothing; the listener confirms instead.
TEST_P(FollowerCalls, SkippingSendsNothingAndTheListenerConfirms) {
    {
        auto room = enterAs(Role::Assistant);
        room->backLastView();
        auto evaluation = shownEvaluation();
        ASSERT_TRUE(evaluation);
        evaluation->cancelAction();
        ASSERT_TRUE(left());
        EXPECT_TRUE(apiService->evaluations().empty());
    }
    {
        const auto skipped = evaluationView();
        auto room = enterAs(Role::Listener);
        room->backLastView();
        const auto after = evaluationView();
        EXPECT_TRUE(!after || after == skipped) << "no evaluation for the listener";
        std::shared_ptr<OVAlertView> alert;
        for (const auto& v : window->subviews())
            if (auto found = std::dynamic_pointer_cast<OVAlertView>(v)) alert = found;
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->content()->text(), "确定退出课堂吗?");
        ASSERT_TRUE(leave(room));
        EXPECT_TRUE(apiService->evaluations().empty());
    }
}

}  // namespace
