// Entering a class against the loopback service API over HTTPS with the real login manager: the
// requests as the server recorded them, the texts shown and where, the notifications, the room
// controller presented, and the app-URL record never left behind.
#include "foundation/session/RootClass.h"
#include "live/room/OVPasswordView.h"
#include "live/room/RoomControllerRegistry.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "sdk/OrviLoginManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::Reply;
using platform::Json;

// run() saves this device in the session, and the expected role and login bodies must carry the
// same value.
constexpr const char* kDevice = "dev-entry-1";
constexpr const char* kClassPassword = "class-pw-77";
// The last URL test spells this value out inside its URL, so a change here has to be made there
// too.
constexpr const char* kUrlToken = "url-tok-5";

// Room controllers as the registry makes them: they keep what they were given.
class RecordingRoom : public platform::ViewController {
public:
    RecordingRoom(std::string name, RoomControllerStart start)
        : start(std::move(start)), name_(std::move(name)) {}
    // Returns the name the room was registered under, so run() can tell which of the four
    // controllers was presented although they share this one class.
    std::string className() const override { return name_; }
    // Holds the start data as it was at creation, so later changes to the screen's own records
    // cannot alter what the tests compare.
    const RoomControllerStart start;

private:
    std::string name_;
};

// One account per relation to the rooms below.
ApiService::Account account(const std::string& who, const std::string& userId) {
    // The token is built from the name in the same way as in run() and in the expected bodies, so
    // "teacher" is "tok-teacher" everywhere. Changing the pattern in one place breaks the others.
    ApiService::Account a;
    a.phone = "1390000" + userId;
    a.password = "pw-" + who;
    a.token = "tok-" + who;
    a.userId = userId;
    a.nickname = who;
    return a;
}

ApiService::Room room(const std::string& alias, int64_t id, int64_t encryption) {
    // The encryption number is the room type that decides how a student logs in. The cases below
    // use 0 for open, 1 for a class password, 2 for the white list, 3 for app-URL entry and 4 for
    // paid.
    ApiService::Room r;
    r.alias = alias;
    r.chapterId = id;
    r.title = "class " + alias;
    r.encryption = encryption;
    return r;
}

// Request bodies of the login manager's calls.
Json info(const std::string& alias, int64_t type = 2) {
    // Device and token are expected empty even when somebody is signed in. Type 2 is an ordinary
    // lookup, and type 1 is used when the screen holds an app-URL record.
    return {{"course_chapter_alias", alias}, {"request_type", type}, {"user_device", ""}, {"user_token", ""}};
}
Json role(int64_t id, const std::string& who) {
    // The chapter id travels as text here but as a number in the login bodies below.
    return {
        {"course_chapter_id", std::to_string(id)}, {"user_device", kDevice}, {"user_token", "tok-" + who}};
}
Json login(int64_t id, int64_t encryption, const std::string& who) {
    // The encryption is the type actually used for the login, which can differ from the room's
    // own: a teacher entering pwd-1, a room of type 1, sends 0.
    return {{"course_chapter_id", id},
            {"encryption", encryption},
            {"user_token", "tok-" + who},
            {"user_device", kDevice}};
}
Json passwordLogin(int64_t id, const std::string& who, const std::string& pwd) {
    // An empty password is still sent as an empty pwd field rather than left out, as the "empty
    // password" case expects.
    return {{"course_chapter_id", id},
            {"encryption", 1},
            {"pwd", pwd},
            {"user_token", "tok-" + who},
            {"user_device", kDevice}};
}

struct Expected {
    // The fields are filled by position in the case tables, so their order must not change.
    // Whatever a case leaves out must not happen: an empty Expected means no request, no text, no
    // notification and no presented room.
    std::vector<std::pair<std::string, Json>> requests = {};  // path after "/orvi/api/course/", body
    std::vector<std::string> viewTexts = {};
    std::vector<std::string> windowTexts = {};
    std::vector<std::string> posted = {};  // name, and ":" + the room record's room_id when it carries one
    std::string presented = {};            // class name, "" for none
    int64_t presentedRole = 0;
};

struct Case {
    const char* name;
    const char* who;  // the signed-in account, nullptr for nobody
    // Receives the fresh screen that run() has just put in its window, and begins the entry from
    // it.
    std::function<void(platform::ViewController&)> start;
    Expected expected = {};
    // With a class-password pop-up: the text confirmed, or nothing to cancel it.
    std::optional<std::optional<std::string>> password = std::nullopt;
};

class RoomEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before any entry starts, so that the requests go to the loopback server.
        api.useAsApiBase();
        for (auto [who, id] : {std::pair{"student", "101"},
                               {"teacher", "102"},
                               {"assistant", "103"},
                               {"listener", "104"},
                               {"white", "105"},
                               {"stranger", "106"}})
            api.addAccount(account(who, id));
        // Paid and password-protected at once: even the right password is refused while the
        // chapter is not bought, which the "password room not bought" case relies on.
        auto pwdPaid = room("pwd-paid", 1006, 1);
        pwdPaid.paid = true;
        pwdPaid.password = kClassPassword;
        auto pwd = room("pwd-1", 1005, 1);
        pwd.password = kClassPassword;
        // With isSeries set, the same room ends in a list notification from a search result but is
        // entered normally from a class row.
        auto series = room("series-1", 1002, 0);
        series.isSeries = 1;
        auto paid = room("paid-1", 1003, 4);
        paid.paid = true;
        auto bought = room("paid-2", 1004, 4);
        bought.paid = true;
        // The type 0 would let anybody in, so it is the course type alone that stops the entry,
        // for students and teachers alike.
        auto refusedKind = room("type3-1", 1009, 0);
        refusedKind.courseType = "3";
        // The alias equals the chapter id because a URL's room_id is used as the alias for the
        // lookup. The room's own type is 3, but its entry for role 1 says 0, so a teacher coming
        // from a URL logs in with encryption 0.
        auto url = room("20481", 20481, 3);
        url.roleEncryption = Json::array({{{"room_encryption_role_id", "1"}, {"room_encryption_value", 0}}});
        for (const auto& r :
             {room("open-1", 1001, 0), series, paid, bought, pwd, pwdPaid, room("white-1", 1007, 2),
              refusedKind, url, room("cb-1", 1010, 3), room("odd-1", 1011, 7)})
            api.addRoom(r);
        // The student gets relation 2 and the teacher relation 1 in these rooms. The stranger is
        // given no relation anywhere, which is what the "relation 0" case depends on.
        for (const char* alias : {"open-1", "series-1", "paid-1", "paid-2", "pwd-1", "pwd-paid", "type3-1",
                                  "20481", "cb-1", "odd-1"}) {
            api.setRelation("101", alias, 2);
            api.setRelation("102", alias, 1);
        }
        api.setRelation("103", "open-1", 3);
        api.setRelation("104", "open-1", 4);
        api.setRelation("105", "white-1", 5);
        // Only paid-2 is marked as bought, so paid-1 and pwd-paid stay refused for the same
        // student.
        api.setBought("101", "paid-2");

        // The registry is shared by the whole process, so registering again before each test also
        // restores the teacher's controller after the test that replaces it with null.
        for (const char* name : {"TeacherInteractiveViewController", "StudentInteractiveViewController",
                                 "AssitantInteractiveViewController", "ListenerInteractiveViewController"}) {
            // The name is captured by value because the factory outlives this loop and is called
            // when a room is presented.
            RoomControllerRegistry::shared().registerClass(name, [name](const RoomControllerStart& start) {
                return std::make_shared<RecordingRoom>(name, start);
            });
        }
        observer = platform::NotificationCenter::defaultCenter().addObserverForName(
            "", {}, nullptr, [this](const platform::Notification& n) {
                // Other notifications may pass through the default centre as well, so only these
                // four names are recorded, in the order they were posted.
                for (const char* name : {BusinessLogic::kCloseSearchVC, BusinessLogic::kCourseLiset,
                                         BusinessLogic::kOrderVC, BusinessLogic::kOtherRoomRefesh}) {
                    if (n.name != name) continue;
                    // The cast gives null when a notification carries no room record, and then the
                    // name is stored alone. "CloseSearchVC" is such a case, while "OrderVC:1003"
                    // carries a record.
                    auto* model = n.object.as<OVRoomModel>();
                    posted.push_back(n.name + (model ? ":" + model->room_id.value_or("?") : ""));
                }
            });
    }
    // The observer's callback captures this fixture while the centre outlives it, so leaving it
    // registered would let a later notification write into a destroyed object.
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(observer); }

    // Filtering by mode separates messages from progress spinners. The view is a parameter because
    // the cases distinguish a text shown on the screen's view from one shown on the window.
    static std::vector<std::string> texts(platform::View& view, platform::ProgressHUDMode mode) {
        std::vector<std::string> out;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view))
            if (hud->mode() == mode) out.push_back(hud->labelText());
        return out;
    }
    // Searches only the window's direct subviews and skips a pop-up that is no longer showing, so
    // the result is null both before it appears and after it has closed.
    static std::shared_ptr<OVPasswordView> passwordPopUp(platform::Window& window) {
        for (auto& v : window.subviews())
            if (auto pop = std::dynamic_pointer_cast<OVPasswordView>(v); pop && pop->isShowing()) return pop;
        return nullptr;
    }

    // Runs one entry from a new screen in a new key window and checks what it did.
    void run(const Case& c) {
        SCOPED_TRACE(c.name);
        // The server and the notification list are shared by the cases of one test, so leftovers
        // from the previous case would otherwise count as this one's.
        api.server().clearRequests();
        posted.clear();
        // The session is stored outside the fixture, so each case either overwrites it or deletes
        // it; otherwise a "nobody signed in" case would inherit the previous account.
        if (c.who) {
            RootClass session;
            session.token = std::string("tok-") + c.who;
            session.device = kDevice;
            session.user = OVUser{};
            session.user->phoneNum = "13900000000";
            // A failed ASSERT leaves only run(), so the calling loop still goes on with its next
            // case.
            ASSERT_TRUE(session.saveRoot());
        } else {
            RootClass::deleteRoot();
        }
        auto window = platform::Window::create();
        window->makeKeyAndVisible();
        auto screen = std::make_shared<platform::ViewController>();
        window->setRootViewController(screen);

        const auto& e = c.expected;
        // Checks both places, since a progress indicator can sit on the screen's view or on the
        // window.
        auto busy = [&] {
            return !texts(*screen->view(), platform::ProgressHUDMode::Indeterminate).empty() ||
                   !texts(*window, platform::ProgressHUDMode::Indeterminate).empty();
        };
        c.start(*screen);
        // The outer optional says whether a pop-up is expected at all, the inner one whether to
        // confirm or cancel. An inner "" therefore confirms an empty password, while an inner
        // empty optional taps cancel.
        if (c.password) {
            // The pop-up appears only after the lookup and role replies have arrived, so it has to
            // be waited for before anything is typed.
            ASSERT_TRUE(orvi::loopback::runUntil([&] { return passwordPopUp(*window) != nullptr; }));
            auto pop = passwordPopUp(*window);
            if (*c.password) {
                pop->textInput()->typeText(**c.password);
                platform::touch::tap(*pop->done());
            } else {
                platform::touch::tap(*pop->cancelBtn());
            }
        }
        // Using >= lets the wait end even when too many requests were sent, and the exact
        // comparison below then reports them. With no requests expected the condition can hold at
        // once, so the pause that follows is what gives unwanted activity time to show.
        EXPECT_TRUE(orvi::loopback::runUntil(
            [&] { return api.server().requestCount() >= e.requests.size() && !busy(); }));
        // The condition never holds, so this simply keeps the run loop going for 0.15 seconds.
        orvi::loopback::runUntil([] { return false; }, 0.15);  // anything further would show now

        // Paths are cut to the part after the common prefix, for example "list/info.do". A body
        // that is not JSON becomes a null Json, so it shows up as a mismatch instead of stopping
        // the test.
        std::vector<std::pair<std::string, Json>> requests;
        for (const auto& r : api.server().requests())
            requests.emplace_back(r.path.substr(std::string("/orvi/api/course/").size()),
                                  r.json().value_or(Json()));
        EXPECT_EQ(requests, e.requests);
        EXPECT_EQ(texts(*screen->view(), platform::ProgressHUDMode::Text), e.viewTexts);
        EXPECT_EQ(texts(*window, platform::ProgressHUDMode::Text), e.windowTexts);
        EXPECT_FALSE(busy());
        EXPECT_EQ(posted, e.posted);
        // The cast yields null when nothing was presented, which the next check turns into an
        // empty class name.
        auto presented = std::dynamic_pointer_cast<RecordingRoom>(screen->presentedViewController());
        EXPECT_EQ(presented ? presented->className() : "", e.presented);
        if (presented) {
            EXPECT_EQ(presented->start.role, e.presentedRole);
            // The presented room must have been given the same room record the screen keeps. The
            // screen's record is dereferenced without a check, so it has to exist whenever a room
            // is presented.
            EXPECT_EQ(presented->start.roomModel.room_id, BusinessLogic::roomM(*screen)->room_id);
            EXPECT_TRUE(presented->start.roomModel.room_name.has_value());
            // Kept for tests that look further than the table does. It is not cleared between
            // cases, so it always belongs to the latest case that presented a room.
            lastPresented = presented->start;
        }
        // Holds for every case, including refused and failed entries: a record left behind would
        // turn the screen's next ordinary entry into a URL entry.
        EXPECT_FALSE(BusinessLogic::tempRoomM(*screen));
        lastScreen = screen;
        // Windows stay alive until the fixture goes, so no case's screen is torn down while a
        // later case runs.
        windows.push_back(window);
    }

    // D1: no token and no class password in any log line (the requests carrying them are logged).
    void expectNoSecretsLogged(std::initializer_list<const char*> secrets) {
        // Proves that the login requests were logged at all; without it an empty log would pass
        // the search below.
        EXPECT_TRUE(logs.contains("chaptervalidate.do"));
        for (const auto& line : logs.sink().lines())
            for (const char* secret : secrets)
                EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }

    // Declared before the server so that capturing starts before it is created and ends after it
    // is destroyed.
    platform::ScopedLogCapture logs;
    ApiService api;
    std::vector<std::string> posted;
    platform::NotificationCenter::Token observer = 0;
    std::optional<RoomControllerStart> lastPresented;
    std::shared_ptr<platform::ViewController> lastScreen;
    std::vector<std::shared_ptr<platform::Window>> windows;
};

auto searchFor(std::string alias, bool isSeries = true) {
    // The alias is copied into the closure because the case tables run it long after this call has
    // returned. isSeries is true for a search result and false for a class row; it changes the
    // outcome only for a series room such as series-1.
    return [alias, isSeries](platform::ViewController& vc) { BusinessLogic::search(vc, alias, isSeries); };
}

TEST_F(RoomEntryTest, RolesSeriesAndRoomKinds) {
    // A full entry makes three requests: lookup, role, login. Where a case's list stops is where
    // the entry must stop, so "relation 0" ends after the role reply. The white-list login is the
    // odd one out, with course_id in place of course_chapter_id and its values sent as text.
    // "gone" has a saved session but no account on the server, which makes the role lookup fail.
    // Students also post otherRoomRefesh once they get to the login step, teachers do not.
    const Case cases[] = {
        {"series search result",
         "student",
         searchFor("series-1"),
         {{{"list/info.do", info("series-1")}}, {}, {}, {"CloseSearchVC", "CourseLiset :1002"}}},
        {"series from a class row",
         "student",
         searchFor("series-1", false),
         {{{"list/info.do", info("series-1")},
           {"courseuser/role.do", role(1002, "student")},
           {"chaptervalidate.do", login(1002, 0, "student")}},
          {},
          {},
          {"otherRoomRefesh:1002"},
          "StudentInteractiveViewController",
          2}},
        {"relation 0",
         "stranger",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")}, {"courseuser/role.do", role(1001, "stranger")}}}},
        {"teacher",
         "teacher",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "teacher")},
           {"chaptervalidate.do", login(1001, 0, "teacher")}},
          {},
          {},
          {},
          "TeacherInteractiveViewController",
          1}},
        {"assistant",
         "assistant",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "assistant")},
           {"chaptervalidate.do", login(1001, 0, "assistant")}},
          {},
          {},
          {},
          "AssitantInteractiveViewController",
          3}},
        {"listener",
         "listener",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "listener")},
           {"chaptervalidate.do", login(1001, 0, "listener")}},
          {},
          {},
          {},
          "ListenerInteractiveViewController",
          4}},
        {"white list",
         "white",
         searchFor("white-1"),
         {{{"list/info.do", info("white-1")},
           {"courseuser/role.do", role(1007, "white")},
           {"chaptervalidate.do",
            {{"course_id", "1007"},
             {"encryption", "2"},
             {"user_token", "tok-white"},
             {"user_device", kDevice}}}},
          {},
          {},
          {},
          "StudentInteractiveViewController",
          2}},
        {"role lookup refused",
         "gone",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")}, {"courseuser/role.do", role(1001, "gone")}},
          {},
          {"账号不存在"}}},
        {"unknown chapter",
         "student",
         searchFor("missing"),
         {{{"list/info.do", info("missing")}}, {}, {"课程不存在"}}},
        {"nobody signed in",
         nullptr,
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")}}, {"请先登录欧维系统"}}},
        {"course type 3",
         "student",
         searchFor("type3-1"),
         {{{"list/info.do", info("type3-1")}, {"courseuser/role.do", role(1009, "student")}},
          {"目前只支持互动房间"}}},
        {"course type 3, teacher",
         "teacher",
         searchFor("type3-1"),
         {{{"list/info.do", info("type3-1")}, {"courseuser/role.do", role(1009, "teacher")}},
          {"目前只支持互动房间"}}},
        {"room type 3 without URL parameters",
         "student",
         searchFor("cb-1"),
         {{{"list/info.do", info("cb-1")}, {"courseuser/role.do", role(1010, "student")}},
          {"回调验证房间缺少参数"}}},
        {"room type outside 0-4, student",
         "student",
         searchFor("odd-1"),
         {{{"list/info.do", info("odd-1")}, {"courseuser/role.do", role(1011, "student")}},
          {},
          {},
          {"otherRoomRefesh:1011"}}},
        {"room type outside 0-4, teacher",
         "teacher",
         searchFor("odd-1"),
         {{{"list/info.do", info("odd-1")}, {"courseuser/role.do", role(1011, "teacher")}}}},
        {"empty alias", "student", searchFor(""), {}},
    };
    for (const auto& c : cases) run(c);
}

TEST_F(RoomEntryTest, PaidChaptersAndClassPasswords) {
    // The type 4 login also serves as the purchase check: for paid-1 it ends in the order
    // notification, while for paid-2 it succeeds and is sent a second time before the room opens.
    // In password rooms a student's login waits for the pop-up, so cancelling leaves just two
    // requests and no notification, whereas a wrong password still posts otherRoomRefesh. Teachers
    // skip the pop-up and log in with encryption 0.
    const Case cases[] = {
        {"paid chapter not bought",
         "student",
         searchFor("paid-1"),
         {{{"list/info.do", info("paid-1")},
           {"courseuser/role.do", role(1003, "student")},
           {"chaptervalidate.do", login(1003, 4, "student")}},
          {},
          {},
          {"CloseSearchVC", "OrderVC:1003"}}},
        {"paid chapter bought: the paid login once more",
         "student",
         searchFor("paid-2"),
         {{{"list/info.do", info("paid-2")},
           {"courseuser/role.do", role(1004, "student")},
           {"chaptervalidate.do", login(1004, 4, "student")},
           {"chaptervalidate.do", login(1004, 4, "student")}},
          {},
          {},
          {"otherRoomRefesh:1004"},
          "StudentInteractiveViewController",
          2}},
        {"wrong password",
         "student",
         searchFor("pwd-1"),
         {{{"list/info.do", info("pwd-1")},
           {"courseuser/role.do", role(1005, "student")},
           {"chaptervalidate.do", passwordLogin(1005, "student", "nope")}},
          {},
          {"密码有误"},
          {"otherRoomRefesh:1005"}},
         std::optional<std::string>("nope")},
        {"empty password",
         "student",
         searchFor("pwd-1"),
         {{{"list/info.do", info("pwd-1")},
           {"courseuser/role.do", role(1005, "student")},
           {"chaptervalidate.do", passwordLogin(1005, "student", "")}},
          {},
          {"密码有误"},
          {"otherRoomRefesh:1005"}},
         std::optional<std::string>("")},
        {"right password",
         "student",
         searchFor("pwd-1"),
         {{{"list/info.do", info("pwd-1")},
           {"courseuser/role.do", role(1005, "student")},
           {"chaptervalidate.do", passwordLogin(1005, "student", kClassPassword)}},
          {},
          {},
          {"otherRoomRefesh:1005"},
          "StudentInteractiveViewController",
          2},
         std::optional<std::string>(kClassPassword)},
        {"password room not bought",
         "student",
         searchFor("pwd-paid"),
         {{{"list/info.do", info("pwd-paid")},
           {"courseuser/role.do", role(1006, "student")},
           {"chaptervalidate.do", passwordLogin(1006, "student", kClassPassword)}},
          {},
          {"课程未购买，请购买"},
          {"otherRoomRefesh:1006"}},
         std::optional<std::string>(kClassPassword)},
        {"password cancelled",
         "student",
         searchFor("pwd-1"),
         {{{"list/info.do", info("pwd-1")}, {"courseuser/role.do", role(1005, "student")}}},
         std::optional<std::string>()},
        {"teacher in a password room: no password",
         "teacher",
         searchFor("pwd-1"),
         {{{"list/info.do", info("pwd-1")},
           {"courseuser/role.do", role(1005, "teacher")},
           {"chaptervalidate.do", login(1005, 0, "teacher")}},
          {},
          {},
          {},
          "TeacherInteractiveViewController",
          1}},
        {"teacher refused -100 sees the reply's text",
         "teacher",
         searchFor("pwd-paid"),
         {{{"list/info.do", info("pwd-paid")},
           {"courseuser/role.do", role(1006, "teacher")},
           {"chaptervalidate.do", login(1006, 0, "teacher")}},
          {},
          {"课程未购买"}}},
    };
    for (const auto& c : cases) run(c);
    // Runs after all the cases, so it covers the accepted, refused and cancelled entries together.
    expectNoSecretsLogged({kClassPassword, "tok-student", "tok-teacher"});
}

TEST_F(RoomEntryTest, AppURLEntries) {
    // The login for a URL entry carries the URL's own identity instead of the session's. The
    // nickname arrives percent-decoded, the role becomes a number while room_id stays text, and
    // the URL's pwd is not passed on.
    const Json callBack = {{"encryption", 3},    {"room_id", "20481"}, {"login_id", "77"},
                           {"nickname", "小明"}, {"token", kUrlToken}, {"role", 2}};
    auto enter = [](std::string url) {
        // The URL is copied into the closure, since the strings built in the table are gone by the
        // time the case runs.
        return [url](platform::ViewController& vc) { BusinessLogic::intoCallBackRoom(vc, url); };
    };
    // A URL that fails its checks must not cause a single request, even with a student signed in.
    // A valid one skips the role lookup, because the role comes from the URL: the lookup is
    // followed directly by the login.
    const Case cases[] = {
        {"student from a URL, nobody signed in",
         nullptr,
         enter(std::string("orviclient://?room_id=20481&role=2&nickname=%E5%B0%8F%E6%98%8E&token=") +
               kUrlToken + "&login_id=77&pwd=" + kClassPassword),
         {{{"list/info.do", info("20481", 1)}, {"chaptervalidate.do", callBack}},
          {},
          {},
          {"otherRoomRefesh:20481"},
          "StudentInteractiveViewController",
          2}},
        {"teacher from a URL: the room's entry for role 1",
         "teacher",
         enter("orviclient://?room_id=20481&role=1&login_id=78"),
         {{{"list/info.do", info("20481", 1)}, {"chaptervalidate.do", login(20481, 0, "teacher")}},
          {},
          {},
          {},
          "TeacherInteractiveViewController",
          1}},
        {"refused: not a number", "student", enter("orviclient://?room_id=abc&role=2"), {}},
        {"refused: role", "student", enter("orviclient://?room_id=20481&role=x"), {}},
        {"refused: bad escape", "student", enter("orviclient://?room_id=20481&nickname=%zz"), {}},
        {"refused: empty room", "student", enter("orviclient://?room_id=&role=2"), {}},
        {"refused: other scheme", "student", enter("http://?room_id=20481&role=2"), {}},
        {"no room id", "student", enter("orviclient://?role=2"), {}},
        {"unknown room",
         nullptr,
         enter("orviclient://?room_id=99999&role=2&login_id=1"),
         {{{"list/info.do", info("99999", 1)}}, {}, {"课程不存在"}}},
        {"record set by the caller with a role that is not a number",
         nullptr,
         [](platform::ViewController& vc) {
             // Bypasses the URL parser, which would have rejected such a role, to reach the later
             // check: the lookup still goes out as type 1, but "2x" is not a number, so no login
             // follows.
             OVURLRoomInfoModel record;
             record.room_id = "20481";
             record.role = "2x";
             record.login_id = "77";
             // Must precede the search, because the record on the screen is what makes the lookup
             // a type 1 request.
             BusinessLogic::setTempRoomM(vc, record);
             BusinessLogic::search(vc, "20481");
         },
         {{{"list/info.do", info("20481", 1)}}}},
    };
    for (const auto& c : cases) run(c);
    // The URL's token and password are included because they enter through the URL text, not
    // through the session.
    expectNoSecretsLogged({kClassPassword, kUrlToken, "tok-teacher"});
}

TEST_F(RoomEntryTest, PresentedControllerGetsTheURLRecordAndTheScreenForgetsIt) {
    // The URL has no nickname, and the login is expected to send it as an empty text rather than
    // drop the field.
    run({"student from a URL",
         nullptr,
         [](platform::ViewController& vc) {
             BusinessLogic::intoCallBackRoom(
                 vc, "orviclient://?room_id=20481&role=2&login_id=77&token=url-tok-5");
         },
         {{{"list/info.do", info("20481", 1)},
           {"chaptervalidate.do",
            {{"encryption", 3},
             {"room_id", "20481"},
             {"login_id", "77"},
             {"nickname", ""},
             {"token", kUrlToken},
             {"role", 2}}}},
          {},
          {},
          {"otherRoomRefesh:20481"},
          "StudentInteractiveViewController",
          2}});
    // run() has already checked that the screen lost its record, so the copy handed to the room is
    // the only one left to inspect.
    ASSERT_TRUE(lastPresented && lastPresented->tempRoomModel);
    EXPECT_EQ(lastPresented->tempRoomModel->login_id, "77");
    EXPECT_EQ(lastPresented->tempRoomModel->token, kUrlToken);
    EXPECT_EQ(lastPresented->roomModel.room_id, "20481");
    EXPECT_EQ(lastPresented->roomModel.room_name, "class 20481");

    // An entry from a URL that ends early leaves no record behind: the next entry from the same
    // screen is an ordinary one (lookup type 2, then the role lookup with the session's token).
    auto screen = std::make_shared<platform::ViewController>();
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    window->setRootViewController(screen);
    // The case above ran with nobody signed in and deleted the session, so a new one is needed for
    // the ordinary entry to pass.
    RootClass session;
    session.token = "tok-student";
    session.device = kDevice;
    ASSERT_TRUE(session.saveRoot());
    api.server().clearRequests();
    BusinessLogic::intoCallBackRoom(*screen,
                                    "orviclient://?room_id=99999&role=2&login_id=1&token=old-url-token");
    // The server counts a request on arrival, before the client has handled the reply. The short
    // wait after this lets the failed lookup finish and clear the record.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return api.server().requestCount() == 1; }));
    orvi::loopback::runUntil([] { return false; }, 0.15);
    EXPECT_FALSE(BusinessLogic::tempRoomM(*screen));
    BusinessLogic::search(*screen, "open-1", false);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return screen->presentedViewController() != nullptr; }));
    auto requests = api.server().requests();
    // One lookup from the failed URL entry plus three from the ordinary one, so the ordinary entry
    // starts at index 1.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].json(), info("open-1"));
    EXPECT_EQ(requests[2].json(), role(1001, "student"));
    EXPECT_EQ(requests[3].json(), login(1001, 0, "student"));
    auto room = std::dynamic_pointer_cast<RecordingRoom>(screen->presentedViewController());
    ASSERT_TRUE(room);
    // The room must not receive the earlier URL's record, whose token would otherwise go along
    // into an unrelated class.
    EXPECT_FALSE(room->start.tempRoomModel);
}

TEST_F(RoomEntryTest, TransportErrorsAndUnregisteredControllers) {
    // The body says errorcode 0, but the connection drops partway through it, so the login has to
    // count as failed despite the success code.
    auto cut = Reply::json({{"errorcode", 0}, {"room_id", "1001"}});
    cut.dropMidBody = true;
    // A reply set here stays in force for the following runs until it is replaced, so the order of
    // the steps in this test matters.
    api.server().on("POST", "/orvi/api/course/chaptervalidate.do", cut);
    run({"room login transport error",
         "teacher",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "teacher")},
           {"chaptervalidate.do", login(1001, 0, "teacher")}},
          {},
          {"网络连接丢失"}}});
    // A 502 shows a different text from a dropped connection, and the student's run also expects
    // the refresh notification that the teacher's does not.
    api.server().on("POST", "/orvi/api/course/chaptervalidate.do", Reply::withStatus(502));
    run({"student room login transport error",
         "student",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "student")},
           {"chaptervalidate.do", login(1001, 0, "student")}},
          {},
          {"连接错误"},
          {"otherRoomRefesh:1001"}}});

    // With the lookup failing, the entry ends before the role request, and unlike a failed login
    // it shows no message.
    api.server().on("POST", "/orvi/api/course/list/info.do", Reply::withStatus(502));
    run({"room lookup transport error: nothing shown",
         "student",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")}}}});

    // A reply that is not a success never presents a room (errorcode as a text counts too).
    api.server().on("POST", "/orvi/api/course/list/info.do",
                    Reply::json({{"errorcode", 0}, {"course_chapter_id", 1001}}));
    // The code is the text "200002" instead of a number. Reading it only as a number could make it
    // look like 0, a success, and open the room.
    api.server().on("POST", "/orvi/api/course/chaptervalidate.do",
                    Reply::json({{"errorcode", "200002"}, {"errormsg", "稍后再试"}}));
    run({"errorcode as text",
         "teacher",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "teacher")},
           {"chaptervalidate.do", login(1001, 0, "teacher")}},
          {},
          {"稍后再试"}}});

    // Restores a successful login, so that the missing controller is the only reason left for
    // nothing being presented.
    api.server().on("POST", "/orvi/api/course/chaptervalidate.do", Reply::json({{"errorcode", 0}}));
    // A null factory stands for a controller nobody registered. The requests run to the end, then
    // no room and no message appear.
    RoomControllerRegistry::shared().registerClass("TeacherInteractiveViewController", nullptr);
    run({"no controller registered",
         "teacher",
         searchFor("open-1"),
         {{{"list/info.do", info("open-1")},
           {"courseuser/role.do", role(1001, "teacher")},
           {"chaptervalidate.do", login(1001, 0, "teacher")}}}});
}

// Needs no server or session: the type is worked out from the room record and the URL record on
// the screen alone.
TEST(RoomEntry, RoomTypeFollowsTheURLRole) {
    auto screen = std::make_shared<platform::ViewController>();
    OVRoomModel model;
    // The room's own type, used when there is no URL record or when its role has no entry in the
    // list below. The list mixes numbers and texts for both ids and values, and has role 2 twice,
    // to show that both forms are read and the first match wins.
    model.room_encryption = "1";
    model.room_role_encryption =
        Json::array({{{"room_encryption_role_id", 2}, {"room_encryption_value", "4"}},
                     {{"room_encryption_role_id", "3"}, {"room_encryption_value", 2}},
                     {{"room_encryption_role_id", 2}, {"room_encryption_value", 0}}});
    struct TypeCase {
        std::optional<OVURLRoomInfoModel> temp;
        int64_t type;
    };
    // noRole leaves its role unset, which must give the same type as role 2.
    OVURLRoomInfoModel noRole, assistant, teacher;
    assistant.role = "3";
    teacher.role = "1";
    // No record gives the room's own 1. An unset role finds the first entry for 2, so 4 and not
    // the later 0. Role 3 finds 2, and role 1 has no entry, so it falls back to 1.
    for (const auto& c :
         {TypeCase{std::nullopt, 1}, TypeCase{noRole, 4}, TypeCase{assistant, 2}, TypeCase{teacher, 1}}) {
        BusinessLogic::setTempRoomM(*screen, c.temp);
        EXPECT_EQ(BusinessLogic::roomType(*screen, model), c.type) << c.temp.has_value();
    }
    // With neither an own type nor a URL record the result is 0, the open type. The record is
    // cleared too, so that the list cannot supply a value.
    model.room_encryption.reset();
    BusinessLogic::clearCallBackInfo(*screen);
    EXPECT_EQ(BusinessLogic::roomType(*screen, model), 0);
}

}  // namespace
