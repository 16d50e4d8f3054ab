// The recordings list against the loopback API: the request, rows and their texts, the empty
// pages, playing, replies that are no list, and the tools (delete, rename, shares) with the rename
// pop-up.
#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/rooms/OVModifyVideoNamePopview.h"
#include "app/rooms/OVPlayerViewController.h"
#include "app/rooms/OVRecordingManagerViewCell.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/tests/WaitRoadsSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Clock.h"
#include "platform/device/WeChat.h"
#include "platform/net/Reachability.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <unicode/timezone.h>
#include <variant>

namespace orvi::test {
namespace {

using platform::Rect;
using Api = loopback::ApiService;

// Walks the tree depth first and returns the first match in subview order. The root itself is not
// tested, and subclasses of T match too. With two views of the type in the window, the earlier one
// wins, so the tests wait for an old alert to leave before looking up the next.
template <class T>
std::shared_ptr<T> recFind(platform::View& root) {
    for (const auto& sub : root.subviews()) {
        if (auto hit = std::dynamic_pointer_cast<T>(sub)) return hit;
        if (auto deeper = recFind<T>(*sub)) return deeper;
    }
    return nullptr;
}

// Builds one recording as the list reply carries it, always 600 seconds long. A null pointer
// leaves the key out, while an empty string still writes it: "a1" in SetUp has no "_name" at all
// and "a3" has an empty one, two cases the list must title alike.
platform::Json recRecording(const std::string& id, int64_t start, const char* m3u8 = nullptr,
                            const char* name = nullptr) {
    platform::Json r{{"_id", id}, {"start_record", start}, {"stop_record", start + 600}, {"duration", 600}};
    if (m3u8) r["record_m3u8"] = m3u8;
    if (name) r["_name"] = name;
    return r;
}

// Fixture of the tests below: each starts from three recordings of room "301" and a signed-in
// session, then calls open() to push the list. The room can be changed up to that call, which
// hands it to the screen.
class RecListTest : public ::testing::Test {
protected:
    void SetUp() override {
        api.useAsApiBase();
        // Row times are expected in local time, so the zone is fixed instead of taken from the
        // machine. ICU takes ownership of the zone passed in.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
        // The expected titles, alerts and messages are compared as Chinese literals, so the
        // language is pinned as well.
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        // This manager is shared by the whole process, and one test switches it on, so each test
        // starts by switching it off.
        OVChangeLogoManager::shareInstance().setIsChange(false);
        platform::WXApi::reset();
        platform::WXApi::setWXAppInstalled(true);
        RootClass session;
        session.token = api.account().token;
        session.device = "device-1";
        session.user_id = api.account().userId;
        RootClass::adepte(session);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // saved session. TearDown still runs.
        ASSERT_TRUE(session.saveRoot());
        window = platform::Window::create();
        window->makeKeyAndVisible();
        nav = OVNavigationController::create(std::make_shared<platform::ViewController>());
        window->setRootViewController(nav);
        room.room_id = "301";
        room.room_name = "Maths";
        room.content = "Fractions";
        // Speaker and creator carry the same number, which together with role 1 is the combination
        // that gets the swipe actions.
        room.speaker_user_num = "13900000001";
        room.course_create_user_num = "13900000001";
        // The three rows differ on purpose: "a1" has an address with a space and no title, "a2" a
        // title but no address, "a3" an address and an empty title. Their starts lie 3600 seconds
        // apart, so each row shows a time one hour later than the one before.
        api.setRecordings("301", {recRecording("a1", 1500000000, "https://media.test/rec/a 1.m3u8"),
                                  recRecording("a2", 1500003600, nullptr, "Intro"),
                                  recRecording("a3", 1500007200, "https://media.test/rec/a3.m3u8", "")});
    }
    // Undoes the process-wide settings a test may have changed. The fixture's own members are
    // destroyed only after this returns.
    void TearDown() override {
        platform::Reachability::shared().clearInjection();
        OVChangeLogoManager::shareInstance().setIsChange(false);
        platform::WXApi::reset();
    }
    // The list pushed for the class with a role, once its first reply has arrived.
    std::shared_ptr<OVRecordingManagerViewController> open(int64_t role = 1) {
        list = std::make_shared<OVRecordingManagerViewController>();
        list->loginid = "77";
        list->userRole = role;
        list->room = room;
        // Counted before the push, because showing the screen sends the request. Taken afterwards,
        // the count could already include it, and waitForList would wait for a second one that
        // never comes.
        const size_t before = requests(Api::kVideoSelectPath);
        nav->pushViewController(list, false);
        window->layoutIfNeeded();
        EXPECT_TRUE(waitForList(before));
        return list;
    }
    // The count covers all requests to the path so far, not those since the last call. Callers
    // therefore note it before an action and compare against that number.
    size_t requests(const char* path) { return api.server().requestsTo(path).size(); }
    // Waits until a list request after the first `before` was answered (the progress HUD gone).
    bool waitForList(size_t before) {
        // A request that has reached the server is not yet a reply handled by the screen, so both
        // are needed: a count above `before`, and no visible HUD without text on the list's view.
        // HUDs with text are ignored, since a message such as "删除成功" may outlast the reload.
        bool ok = loopback::runUntil([&] {
            if (requests(Api::kVideoSelectPath) <= before) return false;
            for (auto& hud : platform::ProgressHUD::HUDsForView(*list->view()))
                if (hud->labelText().empty() && !hud->isHidden()) return false;
            return true;
        });
        // Lays the rows out from the new data, so that callers can read cells and frames straight
        // away.
        window->layoutIfNeeded();
        return ok;
    }
    // Gives a null Json both when nothing was sent to the path and when the last body does not
    // parse, so a comparison fails instead of crashing.
    platform::Json lastBody(const char* path) {
        auto r = api.server().requestsTo(path);
        return r.empty() ? platform::Json() : r.back().json().value_or(platform::Json());
    }
    // Null when the table gives no cell or one of another class. Only section 0 is looked at.
    std::shared_ptr<OVRecordingManagerViewCell> row(int64_t i) {
        return std::dynamic_pointer_cast<OVRecordingManagerViewCell>(list->tableView()->cellForRow({0, i}));
    }
    // Spinners have no text and are left out. Only HUDs of the given view are read, not those of
    // the window or of other screens.
    std::vector<std::string> hudTexts(platform::View& view) {
        std::vector<std::string> out;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view))
            if (!hud->labelText().empty()) out.push_back(hud->labelText());
        return out;
    }
    // Waits until the list shows the message.
    bool shows(const std::string& text) {
        // Polls, because the message appears only once the reply has been handled, some time after
        // the tap that caused it.
        return loopback::runUntil([&] {
            auto texts = hudTexts(*list->view());
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        });
    }

    // Members are destroyed in reverse order, so the fixture lets go of the list, the navigation
    // stack and the window before the service they talk to goes away.
    Api api;
    OVRoomModel room;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<OVNavigationController> nav;
    std::shared_ptr<OVRecordingManagerViewController> list;
};

TEST_F(RecListTest, AsksOnceWithItsFourKeysAndShowsTheRows) {
    // The screen gets role 4, yet the body expected next holds role 1: the role sent is not the
    // user's own. Whole objects are compared, so an extra key would fail too.
    open(4);
    EXPECT_EQ(lastBody(Api::kVideoSelectPath),
              (platform::Json{{"role", 1}, {"course_id", "301"}, {"tag", "media"}, {"login_id", "77"}}));
    EXPECT_EQ(list->title(), "录制管理");
    ASSERT_EQ(list->dataArr().size(), 3u);
    EXPECT_EQ(list->tableView()->numberOfRows(0), 3);
    // A row shows its own title, or the room's name and its zero-based index when the title is
    // missing or empty: "a1" gives "Maths-0" and "a3" gives "Maths-2". The start 1500000000 is
    // 02:40 UTC, which is 10:40 in Shanghai.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"Maths-0", "2017-07-14 10:40"}, {"Intro", "2017-07-14 11:40"}, {"Maths-2", "2017-07-14 12:40"}};
    for (int64_t i = 0; i < 3; ++i) {
        auto cell = row(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->titleL()->text(), texts[i].first);
        EXPECT_EQ(cell->timeL()->text(), texts[i].second);
        EXPECT_EQ(cell->frame().size.height, 64);
        // The white box is inset by 10 at each side and 5 above and below, so the 64 high row
        // leaves it 64 - 10 = 54.
        EXPECT_EQ(cell->whiteBag()->frame(), (Rect{10, 5, cell->frame().size.width - 20, 54}));
        EXPECT_EQ(cell->shareBtn()->frame().size, (platform::Size{44, 44}));
        EXPECT_FALSE(cell->shareBtn()->isHidden());
    }
    EXPECT_TRUE(list->navigationItem().rightBarButtonItem());
    // Text that is no number and a missing value both count as second 0, which is midnight UTC and
    // 08:00 in Shanghai.
    EXPECT_EQ(OVRecordingManagerViewController::timeText("abc"), "1970-01-01 08:00");
    EXPECT_EQ(OVRecordingManagerViewController::timeText(std::nullopt), "1970-01-01 08:00");
    ViewSnapshot shot(*window, "rec-list-rows");
    EXPECT_TRUE(shot.showsContent(*row(0)->titleL()));
    EXPECT_TRUE(shot.showsContent(*row(0)->timeL()));
}

TEST_F(RecListTest, PlaysOnlyRecordingsWithAnAddress) {
    open();
    // The row without an address is tapped first, while nothing is presented yet. After the other
    // tap a player would be there in any case and the check would prove nothing.
    list->tableView()->tapRow({0, 1});  // no address
    EXPECT_FALSE(list->presentedViewController());
    list->tableView()->tapRow({0, 0});
    auto player = std::dynamic_pointer_cast<OVPlayerViewController>(list->presentedViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->videoURL, "https://media.test/rec/a%201.m3u8");
    // A percent sign is encoded itself, so "%41" becomes "%2541" and is not taken as an existing
    // escape. The space becomes "%20" and "é" its two UTF-8 bytes, while "?", "&" and "=" stay as
    // they are.
    EXPECT_EQ(OVRecordingManagerViewController::playerURL("https://h/x.m3u8?a=1&b=%41 é"),
              "https://h/x.m3u8?a=1&b=%2541%20%C3%A9");
    // Closed before the process exits: its player's engine thread, still opening the address, is
    // joined with the player instead of running on through the exit's destructors.
    list->dismissViewController(false);
    player.reset();
}

TEST_F(RecListTest, EmptyPagesAndRepliesThatAreNoList) {
    // The empty page's text depends on reachability, so the state is injected before the list
    // opens instead of being left to the machine's network.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    api.setRecordings("301", {});
    open();
    auto page = platform::EmptyDataSet::pageOf(*list->tableView());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->detailLabel()->text(), "亲，没有录制视频哦...");
    EXPECT_EQ(page->backgroundColor(), Extend::colorWithHexString("f8f8f8"));
    {
        ViewSnapshot shot(*window, "rec-list-empty");
        EXPECT_TRUE(shot.showsContent(*page->imageView()));
        EXPECT_TRUE(shot.showsContent(*page->detailLabel()));
    }
    platform::Reachability::shared().inject(platform::ReachabilityFlags::none());
    // The reload makes the table choose its empty page content again for the new network state.
    // The same page object is read afterwards, so its label must change in place.
    list->tableView()->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(page->detailLabel()->text(), "人类社会乏味的根源是网络信号不好！");
    {
        ViewSnapshot shot(*window, "rec-list-no-network");
        EXPECT_TRUE(shot.showsContent(*page->imageView()));
    }
    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());

    // Rows are kept when the service answers something that is no list.
    api.setRecordings("301", {recRecording("b1", 1500000000)});
    // One row is loaded first, so that the replies below have something to keep or to clear.
    size_t before = requests(Api::kVideoSelectPath);
    list->videoData();
    ASSERT_TRUE(waitForList(before));
    ASSERT_EQ(list->dataArr().size(), 1u);
    // A refusal passed on shows the service's text; bytes that are no JSON "网络异常".
    const std::pair<const char*, const char*> bodies[] = {
        {R"({"errorcode": 2, "errormsg": "x"})", "x"}, {"<html>", "网络异常"}, {"[1, \"x\"]", nullptr}};
    // The order matters: the two failing replies must leave the one row in place, and the array
    // comes last because it is a valid list and empties the rows. A null `why` marks that case,
    // for which no message is checked.
    for (const auto& [body, why] : bodies) {
        api.setRecordingListBody(std::string(body));
        before = requests(Api::kVideoSelectPath);
        // Clears the previous round's messages, otherwise textShown could be satisfied by an old
        // text.
        hideEveryHUD();
        list->videoData();
        ASSERT_TRUE(waitForList(before)) << body;
        if (!why) {
            EXPECT_TRUE(list->dataArr().empty()) << body;  // a list, of nothing readable
        } else {
            EXPECT_EQ(list->dataArr().size(), 1u) << body;
            EXPECT_TRUE(loopback::runUntil([&] { return textShown(why); })) << body;
        }
    }
}

TEST_F(RecListTest, OnlyTheSpeakerWhoCreatedTheClassSwipes) {
    struct Case {
        int64_t role;
        std::optional<std::string> speaker;
        bool swipes;
    };
    // Each later case departs from the first in one point: another role, another speaker, or no
    // speaker number. The creator's number stays the same throughout.
    const std::vector<Case> cases = {{1, "13900000001", true},
                                     {0, "13900000001", false},
                                     {3, "13900000001", false},
                                     {1, "13900000002", false},
                                     {1, std::nullopt, false}};
    for (const auto& c : cases) {
        room.speaker_user_num = c.speaker;
        auto screen = open(c.role);
        EXPECT_EQ(list->canEdit(), c.swipes) << c.role;
        EXPECT_EQ(list->tableView()->swipeActionTitles({0, 0}),
                  c.swipes ? (std::vector<std::string>{"删除", "编辑"}) : std::vector<std::string>{})
            << c.role;
        // Takes the screen off again, so that the next case is pushed onto the plain root.
        nav->popViewController(false);
    }
    // The last case left the speaker empty, so the number is put back before opening a list that
    // can be edited.
    room.speaker_user_num = "13900000001";
    open();
    auto actions = list->editActionsForRow(*list->tableView(), {0, 0});
    // Delete comes at index 0 and edit at index 1. The other tests pass these same indexes to
    // tapSwipeAction.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].backgroundColor, Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(actions[1].backgroundColor, Extend::colorWithHexString("c8c8c8"));
}

TEST_F(RecListTest, DeleteCountsOnlyWhenTheServiceAccepts) {
    open();
    // Refused with a code the request layer hands over: its message, the row stays.
    api.refuseRecordingTools(2, "无权操作");  // passed on by the request layer
    // Row 1 is "a2" and action 0 is delete. The swipe action only brings up the alert; the request
    // follows from its confirm button.
    ASSERT_TRUE(list->tableView()->tapSwipeAction({0, 1}, 0));
    auto alert = recFind<OVAlertView>(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->content()->text(), "录制删除后不可恢复,\n 你确定要删除此录制吗?");
    platform::touch::tap(*alert->doneBtn());
    EXPECT_TRUE(shows("无权操作"));
    EXPECT_EQ(list->dataArr().size(), 3u);
    platform::ProgressHUD::hideAllHUDsForView(*list->view(), false);

    api.refuseRecordingTools(0);
    // The first alert must be out of the window before the next one is looked up, since recFind
    // would return the older one while it is still there.
    ASSERT_TRUE(loopback::runUntil([&] { return !alert->superview(); }));  // the alert leaves
    ASSERT_TRUE(list->tableView()->tapSwipeAction({0, 1}, 0));
    alert = recFind<OVAlertView>(*window);
    ASSERT_TRUE(alert);
    // Noted before the confirming tap, because a successful delete asks for the list again by
    // itself.
    const size_t before = requests(Api::kVideoSelectPath);
    platform::touch::tap(*alert->doneBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataArr().size() == 2; }));
    auto body = lastBody(Api::kVideoDeletePath);
    EXPECT_EQ(body["_id"], "a2");
    EXPECT_EQ(body["tag"], "media");
    EXPECT_EQ(body["user_token"], api.account().token);
    EXPECT_TRUE(body.contains("user_device"));
    // "删除成功" stays its 2 s: the reload that follows hides its own spinner only.
    ASSERT_TRUE(loopback::runUntil([&] { return textShown("删除成功"); }));
    // Timed from when the text is first seen, not from when it was put up. The 0.3 second
    // tolerance below absorbs this and the polling.
    const double shownAt = platform::Clock::shared().monotonic();
    EXPECT_TRUE(waitForList(before));
    EXPECT_TRUE(textShown("删除成功"));
    ASSERT_TRUE(loopback::runUntil([&] { return !textShown("删除成功"); }));
    EXPECT_NEAR(platform::Clock::shared().monotonic() - shownAt, 2.0, 0.3);
    ASSERT_EQ(list->dataArr().size(), 2u);
    // With "a2" gone, "a3" moves up from index 2 to 1, which shows that the right row was removed.
    EXPECT_EQ(list->dataArr()[1]._id, "a3");
    EXPECT_EQ(api.recordings("301").size(), 2u);
}

// Every road of the list's request and of a delete ends its spinner and says why; the rows stay and
// nothing is sent twice.
TEST_F(RecListTest, EveryRoadOfTheListAndOfADeleteEndsItsSpinnerAndSaysWhy) {
    open();
    // Set up only after the first load, so that the opening request still runs with the normal
    // timeout.
    ShortRequestTimeout timeout;
    for (const auto& road : waitRoads()) {
        SCOPED_TRACE(road.name);
        hideEveryHUD();
        // The canned reply takes the place of the service's own answer for this path, so each
        // round meets exactly one kind of reply or failure.
        api.server().on("POST", Api::kVideoSelectPath, road.reply);
        const size_t before = requests(Api::kVideoSelectPath);
        list->videoData();
        // Checked before the run loop turns again: the spinner has to be up as soon as the request
        // starts, not once a reply arrives.
        EXPECT_TRUE(spinnerShown());
        // Both must hold at the same moment: the spinner gone and the reason on screen. Either one
        // alone would leave the user waiting or without an explanation.
        EXPECT_TRUE(loopback::runUntil([&] { return !spinnerShown() && textShown(road.why); }))
            << shownTextLine();
        // Exactly one more request, so an automatic resend after a failure would be caught here.
        EXPECT_EQ(requests(Api::kVideoSelectPath), before + 1);
        EXPECT_EQ(list->dataArr().size(), 3u);
        if (road.name == std::string("kept -1")) {
            window->layoutIfNeeded();
            ViewSnapshot shot(*window, "rec-list-kept-reply");
            EXPECT_TRUE(shot.showsContent(*row(0)->titleL()));
        }
    }
    for (const auto& road : waitRoads()) {
        SCOPED_TRACE(road.name);
        hideEveryHUD();
        api.server().on("POST", Api::kVideoDeletePath, road.reply);
        const size_t before = requests(Api::kVideoDeletePath);
        ASSERT_TRUE(list->tableView()->tapSwipeAction({0, 1}, 0));
        auto alert = recFind<OVAlertView>(*window);
        ASSERT_TRUE(alert);
        platform::touch::tap(*alert->doneBtn());
        EXPECT_TRUE(spinnerShown());
        EXPECT_TRUE(loopback::runUntil([&] { return !spinnerShown() && textShown(road.why); }))
            << shownTextLine();
        EXPECT_EQ(requests(Api::kVideoDeletePath), before + 1);
        EXPECT_EQ(list->dataArr().size(), 3u);
        // As each round opens a new alert, the old one has to leave first, or the next lookup
        // would tap a button of the closing alert.
        ASSERT_TRUE(loopback::runUntil([&] { return !alert->superview(); }));
    }
    // The service's own store is checked too: none of the failed deletes took a recording away.
    EXPECT_EQ(api.recordings("301").size(), 3u);
}

TEST_F(RecListTest, RenameSendsTheTextAsTypedAndAsksAgain) {
    open();
    ASSERT_TRUE(list->tableView()->tapSwipeAction({0, 0}, 1));
    auto pop = recFind<OVModifyVideoNamePopview>(*window);
    ASSERT_TRUE(pop);
    // Gives the pop-up time to come to rest before its size and picture are taken.
    loopback::settle(0.4);
    window->layoutIfNeeded();
    EXPECT_EQ(pop->titleLB()->text(), "修改视频名称");
    EXPECT_EQ(pop->whiteView()->frame().size, (platform::Size{270, 140}));
    // The field starts empty, even though the row shows the title "Maths-0", so confirming at once
    // sends an empty title.
    EXPECT_EQ(pop->textInput()->text(), "");
    {
        ViewSnapshot shot(*window, "rec-rename-popup");
        EXPECT_TRUE(shot.showsContent(*pop->titleLB()));
        EXPECT_TRUE(shot.showsContent(*pop->done()));
    }
    // A tap on the dimmed area leaves it open.
    platform::touch::tap(*window, {20, 100});
    loopback::settle(0.4);
    EXPECT_TRUE(pop->isShowing());

    // The rename is followed by a new list request, so the count is noted before the tap that sets
    // both off.
    const size_t before = requests(Api::kVideoSelectPath);
    platform::touch::tap(*pop->done());  // empty: sent as it is
    ASSERT_TRUE(loopback::runUntil([&] { return requests(Api::kVideoRenamePath) == 1; }));
    auto body = lastBody(Api::kVideoRenamePath);
    EXPECT_EQ(body["_name"], "");
    // The recording goes under "id" here, while the delete request names it "_id".
    EXPECT_EQ(body["id"], "a1");
    EXPECT_TRUE(waitForList(before));
    EXPECT_EQ(row(0)->titleL()->text(), "Maths-0");  // an empty title counts as none

    // Cancel sends nothing; a refused rename still asks for the list again.
    loopback::settle(0.5);
    // The pause before this lets the first pop-up go, so that the lookup finds the new one.
    ASSERT_TRUE(list->tableView()->tapSwipeAction({0, 0}, 1));
    pop = recFind<OVModifyVideoNamePopview>(*window);
    ASSERT_TRUE(pop);
    platform::touch::tap(*pop->cancelBtn());
    // Leaves time for a request that must not come. Without the pause, the unchanged count would
    // prove little.
    loopback::settle(0.5);
    EXPECT_EQ(requests(Api::kVideoRenamePath), 1u);
    EXPECT_FALSE(pop->isShowing());
}

TEST_F(RecListTest, SharesSendOneVideoMessagePerAction) {
    open();
    // The whole list: the last recording's id, the room's title, no thumbnail.
    list->shareRecordingClass();
    auto sheet = list->shareView();
    ASSERT_TRUE(sheet);
    // The two buttons lead to scene 0 and scene 1, in this order. Both messages come from the same
    // sheet.
    sheet->weChatBtnAction();
    sheet->circleBtnAction();
    // One row: "Maths-1" even though it has its own title, the app icon.
    row(1)->shareBtnAction();
    // Sharing a row puts up a sheet of its own. Had the old one been kept, the next tap would send
    // the whole list's link again.
    ASSERT_NE(list->shareView(), sheet);
    list->shareView()->circleBtnAction();
    loopback::settle(0.4);
    {
        ViewSnapshot shot(*window, "rec-share-sheet");
        EXPECT_TRUE(shot.showsContent(*list->shareView()->viewBg()));
    }
    auto sent = platform::WXApi::sentMessages();
    ASSERT_EQ(sent.size(), 3u);
    const std::string root = OVOutdoorApiManager::shareInstance().shareRecordURL();
    // Sharing the list links to the last recording, "a3", and adds "share_whether=1". Sharing a
    // row links to that row's id without that parameter, and its title is built from the room's
    // name and the index, so "Intro" does not appear.
    const std::vector<std::tuple<int, std::string, std::string, bool>> expected = {
        {0, "Maths", root + "a3?v=5.0&room_id=301&share_whether=1", false},
        {1, "Maths", root + "a3?v=5.0&room_id=301&share_whether=1", false},
        {1, "Maths-1", root + "a2?v=5.0&room_id=301", true}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& [scene, title, link, thumb] = expected[i];
        EXPECT_FALSE(sent[i].bText);
        EXPECT_EQ(sent[i].scene, scene) << i;
        EXPECT_EQ(sent[i].message.title, title) << i;
        EXPECT_EQ(sent[i].message.description, "Fractions") << i;
        EXPECT_EQ(static_cast<bool>(sent[i].message.thumbImage), thumb) << i;
        // get_if gives null when the message carries another kind of media, so a wrong kind fails
        // the check instead of throwing.
        auto* video = std::get_if<platform::WXVideoObject>(&sent[i].message.mediaObject);
        ASSERT_TRUE(video) << i;
        EXPECT_EQ(video->videoUrl, link) << i;
    }
    EXPECT_EQ(sent[2].message.thumbImage->name(), platform::Image::named("AppIcon")->name());

    // Nothing to share.
    api.setRecordings("301", {});
    // Emptying the service alone changes nothing on screen. The list has to load again before
    // sharing finds no recording.
    const size_t before = requests(Api::kVideoSelectPath);
    list->videoData();
    ASSERT_TRUE(waitForList(before));
    list->shareRecordingClass();
    EXPECT_TRUE(shows("暂无录制可分享"));
}

TEST_F(RecListTest, TheReducedVariantSharesNothing) {
    // Set before the list opens, so that the screen is built with the switch on. TearDown switches
    // it off again.
    OVChangeLogoManager::shareInstance().setIsChange(true);
    open();
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem());
    EXPECT_TRUE(row(0)->shareBtn()->isHidden());
    // Only sharing goes away: the speaker who created the class can still delete and rename.
    EXPECT_EQ(list->tableView()->swipeActionTitles({0, 0}), (std::vector<std::string>{"删除", "编辑"}));
}

}  // namespace
}  // namespace orvi::test
