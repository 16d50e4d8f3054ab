// The student's, the assistant's and the listener's classroom RPC receivers, end to end on the
// loopback services: every receiver per role as a driven teacher (or student) sends its RPC, the
// answer card's exchange with its page, the document layout's delay on the virtual clock, and the
// RPCs a room refuses (senders not entitled, messages that do not read).
#include "live/board/OVHtmlPptModel.h"
#include "live/room/LayoutRecords.h"
#include "live/tests/RoleRoomSupport.h"
#include "live/tests/RoomTestSupport.h"
#include "live/tools/OVClockView.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/OVLotterView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/UserManagerDelegate.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Role = FollowerInteractiveViewController::FollowerRole;

constexpr const char* kReceiversQuestion = R"({"type":"question","id":"q1","options":["A","B"]})";
constexpr const char* kReceiversPick = R"({"name":"随机提问","nameList":["Bob","Cid"],"selectName":"Cid"})";
constexpr const char* kRemoved = "您已被主讲移出课堂";
constexpr const char* kStudentTile = "91_92";  // the tile of the driven student "s2"

// Frames compared to a hundredth of a point: scaled places are computed in floating point.
bool near(const platform::Rect& a, const std::optional<platform::Rect>& b) {
    return b && std::abs(a.x() - b->x()) < 0.01 && std::abs(a.y() - b->y()) < 0.01 &&
           std::abs(a.width() - b->width()) < 0.01 && std::abs(a.height() - b->height()) < 0.01;
}

// The room's user manager with the own member's look-ups held back until the test lets them go,
// as a service slow to answer them would: everything else goes to the real one at once.
class HeldOwnLookup : public UserManagerDelegate {
public:
    explicit HeldOwnLookup(std::shared_ptr<UserManagerDelegate> real) : real_(std::move(real)) {}
    void addDelegate(std::shared_ptr<orvi::ManagerListener> l) override { real_->addDelegate(std::move(l)); }
    void removeDelegate(const std::shared_ptr<orvi::ManagerListener>& l) override {
        real_->removeDelegate(l);
    }
    void clearDelegate() override { real_->clearDelegate(); }
    Num getUserNum() const override { return real_->getUserNum(); }
    std::vector<User> getUserArr() const override { return real_->getUserArr(); }
    std::optional<User> seenUser(const std::string& id) const override { return real_->seenUser(id); }
    void getSelfUser(std::shared_ptr<Receipt<User>> receipt) override { held_.push_back(std::move(receipt)); }
    void getUser(const std::optional<std::string>& id, std::shared_ptr<Receipt<User>> receipt) override {
        real_->getUser(id, std::move(receipt));
    }
    void getMoreUsers(std::shared_ptr<Receipt<int64_t>> receipt) override {
        real_->getMoreUsers(std::move(receipt));
    }
    bool isLogin() const override { return real_->isLogin(); }
    void login(const std::string& roomId, const std::string& extend,
               std::shared_ptr<Receipt<Room>> r) override {
        real_->login(roomId, extend, std::move(r));
    }
    void logout(std::shared_ptr<Receipt<>> receipt) override { real_->logout(std::move(receipt)); }
    void update(const std::optional<std::string>& id, const std::string& extend,
                std::shared_ptr<Receipt<>> receipt) override {
        real_->update(id, extend, std::move(receipt));
    }
    size_t heldCount() const { return held_.size(); }
    // The held look-ups answered by the real manager, the last one first (a slow answer may be
    // overtaken by a later one).
    void release() {
        auto held = std::move(held_);
        held_.clear();
        for (auto it = held.rbegin(); it != held.rend(); ++it) real_->getSelfUser(*it);
    }

private:
    std::shared_ptr<UserManagerDelegate> real_;
    std::vector<std::shared_ptr<Receipt<User>>> held_;
};

class FollowerReceivers : public orvi::test::FollowerRoomTest {
protected:
    // The room of the role with a driven teacher and a driven student ("s2") in it: the student's
    // member-state entry and tile (also listed as an interactive stream), and a document "d1".
    void setUpRoom(Role role) {
        room = enterAs(role);
        teacher = std::make_unique<RoomMember>(service->rooms(), kRoom, 1, "t1");
        student = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "s2");
        ASSERT_TRUE(listed(*teacher) && listed(*student));
        room->updateUserStatuList();
        auto tile = orvi::test::member("s2", 2, 91, 92);
        room->interactiveView()->addStream(tile);
        room->interactiveStreams.push_back(tile);
        OVHtmlPptModel record;
        record.ID = "d1";
        record.url = "https://d.example/d1";
        record.view = OVHtmlPptModel::kViewOpen;
        room->interactiveView()->addFile(record);
        platform::RunLoop::main().drain();
        ASSERT_TRUE(document() && scripted(document()->webView())->simulateLoadFinished());
        room->view()->layoutIfNeeded();
    }
    void TearDown() override {
        teacher.reset();
        student.reset();
        FollowerRoomTest::TearDown();
    }

    static void send(RoomMember& from, int64_t type, const std::string& message) {
        from.call("room/rpc/broadcast.do", {{"type", type}, {"message", message}});
    }
    // A free placement of the student's tile at x: every role applies it at once, so once it shows,
    // the room has received everything sent before it.
    Json tilePlacement(int32_t x) const {
        const auto size = room->interactiveView()->bounds().size;
        return {{"id", kStudentTile},
                {"type", 1},
                {"valid", true},
                {"x", x},
                {"y", 10},
                {"width", 120},
                {"height", 90},
                {"pWidth", static_cast<int32_t>(size.width)},
                {"pHeight", static_cast<int32_t>(size.height)}};
    }
    bool tileAt(int32_t x) const {
        auto tile = room->interactiveView()->getStreamView("s2");
        auto record = orvi::modelWithJSON<OVVideoMoveModel>(tilePlacement(x));
        auto frame = orvi::getNewVideoFrame(*record, room->interactiveView()->bounds().size);
        return tile && frame && near(tile->frame(), *frame);
    }
    // Sends a tile placement from the teacher and waits until it shows.
    bool mark() {
        ++marks;
        send(*teacher, 4020, tilePlacement(marks).dump());
        return runUntil([&] { return tileAt(marks); });
    }

    OVNewInteractiveView::Window document() const { return room->interactiveView()->searchFileView("d1"); }
    std::vector<std::string> documentScripts() const {
        return scripted(document()->webView())->evaluatedScripts();
    }
    std::shared_ptr<OVClockView> clock() const {
        return BusinessLogic::taggedSubview<OVClockView>(*room->interactiveView(), BusinessLogic::kClockTag);
    }
    std::shared_ptr<OVLotterView> pick() const {
        return BusinessLogic::taggedSubview<OVLotterView>(*room->interactiveView(),
                                                          BusinessLogic::kLotterTag);
    }
    std::shared_ptr<OVH5AnswerView> card() const {
        return BusinessLogic::taggedSubview<OVH5AnswerView>(*room->view(), BusinessLogic::kAnswerTag);
    }
    OVUserSelectStatu* entry(const std::string& userId) const {
        for (auto& e : room->userStatus)
            if (e.userId() == userId) return &e;
        return nullptr;
    }
    std::vector<std::string> systemMessages() const {
        std::vector<std::string> out;
        for (const auto& row : room->interactiveView()->chatView()->dataSource())
            if (row.messageType == OVChatModel::kSystem) out.push_back(row.chat.message);
        return out;
    }
    // The privilege of the own record in the last member-changed push the teacher received.
    Json ownPrivilegeSeenByTeacher() const {
        Json privilege;
        for (const auto& push : teacher->received(orvi::test::kUserChangedPush))
            if (push.value("session_id", "") == ownSessionId())
                privilege = Json::parse(push["user_extend"].get<std::string>()).value("privilege", Json());
        return privilege;
    }
    bool presented() const { return screen->presentedViewController() == room; }
    // Nothing of the bans, the classroom tools or the removal happened.
    bool untouched() const {
        return !room->allBan && !room->audioAllBan && systemMessages().empty() && !clock() && !pick() &&
               !card() && !room->answerView.lock() && ownPrivilegeSeenByTeacher().is_null() && presented();
    }

    std::shared_ptr<FollowerInteractiveViewController> room;
    std::unique_ptr<RoomMember> teacher;
    std::unique_ptr<RoomMember> student;
    int32_t marks = 0;
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerReceivers, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// Each RPC of the table from its sender, in order, to each role: what every role does, and what
// the listener ignores (it shows nothing of the bans, tools or removal). The removal comes last.
TEST_P(FollowerReceivers, EveryReceiverPerRole) {
    const std::string question = kReceiversQuestion;
    OVHtmlPptModel page;
    page.ID = "d1";
    page.url = "https://d.example/d1";
    page.view = OVHtmlPptModel::kViewOpen;
    page.page = 3;
    page.count = 9;
    const auto contains = [](const std::vector<std::string>& all, const std::string& one) {
        return std::ranges::find(all, one) != all.end();
    };

    for (Role role : {Role::Student, Role::Assistant, Role::Listener}) {
        SCOPED_TRACE(static_cast<int>(role));
        setUpRoom(role);
        if (HasFatalFailure()) return;
        const bool listener = role == Role::Listener;
        auto view = room->interactiveView();
        orvi::loopback::VirtualClockScope virtualClock;
        const auto d1Frame = document()->frame();
        Json documentPlace = {{"id", "d1"},
                              {"action", 0},
                              {"x", 40},
                              {"y", 30},
                              {"width", 300},
                              {"height", 200},
                              {"pWidth", static_cast<int32_t>(view->bounds().width())},
                              {"pHeight", static_cast<int32_t>(view->bounds().height())}};
        auto documentMoved = [&, d1Frame] {
            auto record = orvi::modelWithJSON<OVFileViewMoveModel>(documentPlace);
            return !near(document()->frame(), d1Frame) &&
                   near(document()->frame(), orvi::getNewFileFrame(*record, view->bounds().size));
        };

        struct Row {
            const char* what;
            RoomMember* from;
            int64_t type;
            std::string message;
            bool listenerObeys;
            std::function<bool()> done;
        };
        const std::vector<Row> rows = {
            {"hand up", student.get(), 1004, "", true,
             [&] {
                 auto tile = view->getStreamView("s2");
                 return tile && !tile->handsImage()->isHidden() && entry("s2") && entry("s2")->isHansUp;
             }},
            {"hand down", student.get(), 1011, "", true,
             [&] {
                 auto tile = view->getStreamView("s2");
                 return tile && tile->handsImage()->isHidden() && entry("s2") && !entry("s2")->isHansUp;
             }},
            {"room-wide chat ban", teacher.get(), 1016, R"({"room_speak":true})", false,
             [&] {
                 return room->allBan &&
                        systemMessages() == std::vector<std::string>{"系统消息:课堂已开启全体禁言"};
             }},
            {"chat ban without room_speak lifts it", teacher.get(), 1016, "{}", false,
             [&] {
                 auto shown = systemMessages();
                 return !room->allBan && shown.size() == 2 && shown.back() == "系统消息:课堂已关闭全体禁言";
             }},
            {"room-wide mute", teacher.get(), 4029, R"({"room_mute":true})", false,
             [&] {
                 auto privilege = ownPrivilegeSeenByTeacher();
                 return room->audioAllBan && privilege.is_object() && privilege.value("person_mute", 0) == 1;
             }},
            {"count-down", teacher.get(), 4011, R"({"time":60})", false,
             [&] { return clock() && clock()->timer() && clock()->allSec() == 59; }},
            {"count-down stopped", teacher.get(), 4012, "", false, [&] { return !clock(); }},
            {"pick shown", teacher.get(), 1035, kReceiversPick, false,
             [&] { return pick() && pick()->nameL()->text() == "随机提问" && !pick()->timer(); }},
            {"pick rolled", teacher.get(), 1036, kReceiversPick, false,
             [&] { return pick() && pick()->timer(); }},
            {"pick closed", teacher.get(), 1037, "", false, [&] { return !pick(); }},
            {"answer card", teacher.get(), 4026, question, false,
             [&] {
                 return card() && room->answerView.lock() == card() &&
                        contains(scripted(card()->webView())->evaluatedScripts(),
                                 "orviClicker(" + question + ")");
             }},
            {"answer card closed", teacher.get(), 4027, "", false,
             [&] { return !card() && !room->answerView.lock(); }},
            {"page change", teacher.get(), 4003, page.toJSONString(), true,
             [&] { return room->rpcNums == 1 && contains(documentScripts(), "orviPage(3)"); }},
            {"stroke", teacher.get(), 4010, R"({"id":"d1","data":"p1"})", true,
             [&] { return contains(documentScripts(), R"(orviAction("p1"))"); }},
            {"document layout", teacher.get(), 4031, documentPlace.dump(), true, documentMoved},
            {"member leaving", student.get(), 1020, "", true,
             [&] { return !entry("s2") && !view->getStreamView("s2"); }},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            send(*row.from, row.type, row.message);
            if (row.type == 1020) {
                // The student's tile goes with it: the RPC is the last one to wait for with a tile.
                ASSERT_TRUE(runUntil(row.done));
                continue;
            }
            ASSERT_TRUE(mark());
            virtualClock.advance(1.0);
            if (!listener || row.listenerObeys) {
                EXPECT_TRUE(runUntil(row.done));
            } else {
                runUntil([] { return false; }, 0.1);
                EXPECT_TRUE(untouched());
            }
        }

        // The stroke package relayed to every member but its sender.
        const std::string package = Json{{"type", 4010}, {"message", R"({"id":"d1","data":"p2"})"}}.dump();
        teacher->call("room/pkg/broadcast.do", {{"body", package}});
        EXPECT_TRUE(runUntil([&] { return contains(documentScripts(), R"(orviAction("p2"))"); }));

        // Removal, sent to this member alone: the student and the assistant leave the room.
        teacher->call("room/rpc/unicast.do",
                      {{"type", 1015}, {"message", ""}, {"to_session_id", ownSessionId()}});
        if (listener) {
            send(*teacher, 4010, R"({"id":"d1","data":"p3"})");
            ASSERT_TRUE(runUntil([&] { return contains(documentScripts(), R"(orviAction("p3"))"); }));
            EXPECT_TRUE(presented());
            ASSERT_TRUE(leave(room));
        } else {
            ASSERT_TRUE(runUntil([&] { return !presented() && room->isLeaving(); }));
            EXPECT_TRUE(runUntil([&] {
                for (const auto& hud : platform::ProgressHUD::visibleHUDs())
                    if (hud->labelText() == kRemoved) return true;
                return false;
            }));
            EXPECT_FALSE(OrviSDKManager::getUserManager()->isLogin()) << "the room was left";
        }
        // The driven members leave with the room, so the next room starts without them.
        for (auto* member : {teacher.get(), student.get()})
            member->call("room/user/delete.do", Json::object());
        teacher.reset();
        student.reset();
        room.reset();
        marks = 0;
        api->clearRequests();
    }
}

// The answer card and its page in a student's room: the own answers coming back and texts that are
// not JSON never reach the page; the page's "loaded" gets the own member and the opening question
// again, "height" sizes the card, "clickerSend" goes to the room, a body that is not an object does
// nothing; the teacher's 4027 closes the card.
TEST_P(FollowerReceivers, AnswerCardExchangesWithItsPage) {
    setUpRoom(Role::Student);
    ASSERT_FALSE(HasFatalFailure());
    const std::string q1 = kReceiversQuestion;
    const std::string q2 = R"({"type":"question","id":"q2"})";
    // What the teacher received from this member.
    const auto sentByMe = [&] {
        std::vector<std::string> out;
        for (const auto& rpc : rpcsOf(*teacher, 4026))
            if (rpc.value("send_session_id", "") == ownSessionId()) out.push_back(rpc.value("message", ""));
        return out;
    };

    OrviRpcIOManager::sharedInstance()->sendRPC(4026, R"({"answer":"mine"})", nullptr);
    ASSERT_TRUE(runUntil([&] { return sentByMe().size() == 1; }));
    send(*teacher, 4026, "orviClicker(1)); evil((");
    send(*teacher, 4026, q1);
    ASSERT_TRUE(runUntil([&] { return card() != nullptr; }));
    auto card = this->card();
    EXPECT_EQ(room->answerView.lock(), card);
    auto web = card->webView();
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    EXPECT_EQ(scripted(web)->evaluatedScripts(), std::vector<std::string>{"orviClicker(" + q1 + ")"})
        << "neither the own echo nor the text that is not JSON reached the page";

    send(*teacher, 4026, q2);
    ASSERT_TRUE(runUntil([&] { return scripted(web)->evaluatedScripts().size() == 2; }));
    EXPECT_EQ(scripted(web)->evaluatedScripts().back(), "orviClicker(" + q2 + ")");
    EXPECT_EQ(this->card(), card) << "a second question goes to the open card";

    ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", {{"clickerAction", {{"type", "loaded"}}}}));
    platform::RunLoop::main().drain();
    const auto scripts = scripted(web)->evaluatedScripts();
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[2], R"(orviClicker({"type":"init","users":[{"id":"42","nickname":"Ann"}]}))");
    EXPECT_EQ(scripts[3], "orviClicker(" + q1 + ")") << "the question that opened the card";

    ASSERT_TRUE(scripted(web)->simulateScriptMessage(
        "orvi", {{"clickerAction", {{"type", "height"}, {"val", 100}}}}));
    for (const Json& body : {Json::array({"clickerSend"}), Json("clickerSend")})
        ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", body));
    ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", {{"clickerSend", R"({"answer":"B"})"}}));
    platform::RunLoop::main().drain();
    room->view()->layoutIfNeeded();
    const auto bounds = room->view()->bounds();
    EXPECT_EQ(card->frame(),
              (platform::Rect{(bounds.width() - 290) / 2, (bounds.height() - 131) / 2, 290, 131}));

    ASSERT_TRUE(runUntil([&] { return sentByMe().size() == 2; }));
    EXPECT_EQ(sentByMe(), (std::vector<std::string>{R"({"answer":"mine"})", R"({"answer":"B"})"}));
    // The answer comes back to this member too; the next question shows it was dropped.
    send(*teacher, 4026, q2);
    ASSERT_TRUE(runUntil([&] { return scripted(web)->evaluatedScripts().size() == 5; }));
    EXPECT_EQ(scripted(web)->evaluatedScripts().back(), "orviClicker(" + q2 + ")");

    platform::ProgressHUD::hideAllHUDsForView(*window, false);
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "follower-room-answer-card");
    EXPECT_TRUE(shot.showsContent(*card->titleLB()));

    send(*teacher, 4027, "");
    ASSERT_TRUE(runUntil([&] { return this->card() == nullptr; }));
    EXPECT_FALSE(room->answerView.lock());
    ASSERT_TRUE(leave(room));
}

// The answer card's question (4026) and close (4027) act in the order they came, whichever comes
// first, also when the own member's look-up that a question waits for is slow (held until both
// have arrived, and answered last first): a question that came before a close never opens a card
// after it, and a question after a close opens the card with that question.
TEST_P(FollowerReceivers, AnswerCardQuestionAndCloseActInTheOrderTheyCame) {
    setUpRoom(Role::Student);
    ASSERT_FALSE(HasFatalFailure());
    const std::string q1 = kReceiversQuestion;
    const std::string q2 = R"({"type":"question","id":"q2"})";
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, std::string>> sent;
        bool slowLookup;
        std::optional<std::string> shown;  // the question the card shows at the end; none: closed
    };
    const std::vector<Case> cases = {
        {"question, then close", {{4026, q1}, {4027, ""}}, false, std::nullopt},
        {"question, then close; slow look-up", {{4026, q1}, {4027, ""}}, true, std::nullopt},
        {"close, then question", {{4027, ""}, {4026, q1}}, false, q1},
        {"close, then question; slow look-up", {{4027, ""}, {4026, q1}}, true, q1},
        {"question, close, question; slow look-ups", {{4026, q1}, {4027, ""}, {4026, q2}}, true, q2},
    };
    const auto real = OrviSDKManager::getUserManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto held = std::make_shared<HeldOwnLookup>(real);
        if (c.slowLookup) OrviSDKManager::setUserManager(held);
        for (const auto& [type, message] : c.sent) send(*teacher, type, message);
        const bool arrived = mark();
        OrviSDKManager::setUserManager(real);
        ASSERT_TRUE(arrived);
        if (c.slowLookup) {
            size_t questions = 0;
            for (const auto& sent : c.sent) questions += sent.first == 4026;
            EXPECT_EQ(held->heldCount(), questions);
            EXPECT_FALSE(card()) << "no question acted before its look-up came back";
            held->release();
        }
        // Everything the look-ups let go has acted once a second placement shows.
        ASSERT_TRUE(mark());
        platform::RunLoop::main().drain();
        auto open = card();
        EXPECT_EQ(open != nullptr, c.shown.has_value());
        EXPECT_EQ(room->answerView.lock(), open);
        if (!open) continue;
        ASSERT_TRUE(scripted(open->webView())->simulateLoadFinished());
        EXPECT_EQ(scripted(open->webView())->evaluatedScripts(),
                  std::vector<std::string>{"orviClicker(" + *c.shown + ")"});
        send(*teacher, 4027, "");
        ASSERT_TRUE(runUntil([&] { return card() == nullptr; }));
    }
    ASSERT_TRUE(leave(room));
}

// A document window's layout record is applied one second after it arrived.
TEST_P(FollowerReceivers, DocumentLayoutAppliesOneSecondLater) {
    setUpRoom(Role::Listener);
    ASSERT_FALSE(HasFatalFailure());
    orvi::loopback::VirtualClockScope virtualClock;
    const auto before = document()->frame();
    const auto size = room->interactiveView()->bounds().size;
    const Json place = {{"id", "d1"},
                        {"action", 0},
                        {"x", 40},
                        {"y", 30},
                        {"width", 300},
                        {"height", 200},
                        {"pWidth", static_cast<int32_t>(size.width)},
                        {"pHeight", static_cast<int32_t>(size.height)}};
    send(*teacher, 4031, place.dump());
    ASSERT_TRUE(mark());
    virtualClock.advance(0.9);
    EXPECT_EQ(document()->frame(), before);
    virtualClock.advance(0.1);
    EXPECT_TRUE(near(document()->frame(),
                     orvi::getNewFileFrame(*orvi::modelWithJSON<OVFileViewMoveModel>(place), size)));
    ASSERT_TRUE(leave(room));
}

// What a room refuses changes nothing: the commands of a member not entitled to them (D3), and
// messages that do not read as their record (a chat ban among them, which would otherwise lift it).
TEST_P(FollowerReceivers, RefusedRpcsChangeNothing) {
    setUpRoom(Role::Assistant);
    ASSERT_FALSE(HasFatalFailure());
    room->allBan = true;
    orvi::loopback::VirtualClockScope virtualClock;
    const auto tileFrame = room->interactiveView()->getStreamView("s2")->frame();
    const auto documentFrame = document()->frame();
    const std::string moveDocument = R"({"id":"d1","action":0,"x":1,"y":1,"width":50,"height":50,)"
                                     R"("pWidth":100,"pHeight":100})";
    OVHtmlPptModel page;
    page.ID = "d1";
    page.page = 4;
    struct Refused {
        RoomMember* from;
        int64_t type;
        std::string message;
    };
    const std::vector<Refused> refused = {
        {student.get(), 1016, R"({"room_speak":false})"},
        {student.get(), 4029, R"({"room_mute":true})"},
        {student.get(), 4011, R"({"time":60})"},
        {student.get(), 1035, kReceiversPick},
        {student.get(), 4020, tilePlacement(200).dump()},
        {student.get(), 4031, moveDocument},
        {student.get(), 4003, page.toJSONString()},
        {student.get(), 4010, R"({"id":"d1","data":"student"})"},
        {student.get(), 4026, R"({"type":"question","id":"planted"})"},
        {teacher.get(), 1016, "on"},
        {teacher.get(), 4029, "[true]"},
        {teacher.get(), 4011, "sixty"},
        {teacher.get(), 1035, "7"},
        {teacher.get(), 1036, "{"},
        {teacher.get(), 4020, "{"},
        {teacher.get(), 4031, "null"},
        {teacher.get(), 4026, "not json"},
    };
    for (const auto& r : refused) send(*r.from, r.type, r.message);
    student->call("room/rpc/unicast.do",
                  {{"type", 1015}, {"message", ""}, {"to_session_id", ownSessionId()}});
    // The teacher's stroke shows once the room has received everything before it.
    send(*teacher, 4010, R"({"id":"d1","data":"end"})");
    ASSERT_TRUE(runUntil([&] {
        auto scripts = documentScripts();
        return std::ranges::find(scripts, R"(orviAction("end"))") != scripts.end();
    }));
    virtualClock.advance(1.0);
    runUntil([] { return false; }, 0.2);

    EXPECT_TRUE(room->allBan);
    EXPECT_TRUE(systemMessages().empty());
    EXPECT_FALSE(room->audioAllBan);
    EXPECT_TRUE(ownPrivilegeSeenByTeacher().is_null());
    EXPECT_FALSE(clock());
    EXPECT_FALSE(pick());
    EXPECT_FALSE(card());
    EXPECT_EQ(room->interactiveView()->getStreamView("s2")->frame(), tileFrame);
    EXPECT_EQ(document()->frame(), documentFrame);
    EXPECT_EQ(room->rpcNums, 0);
    EXPECT_EQ(documentScripts().back(), R"(orviAction("end"))");
    for (const auto& script : documentScripts()) EXPECT_NE(script, R"(orviAction("student"))");
    EXPECT_TRUE(presented());
    ASSERT_TRUE(leave(room));
}

}  // namespace
