// The teacher's layout records in the loopback room: the gestures on tiles and document windows
// (reported by the main view's blocks) become classroom messages that another member receives and
// the room stores under their names, for a member who logs in later; and the replay of the stored
// records at the teacher's room login opens the documents and places their windows.
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/LayoutRecords.h"
#include "live/tests/RoleRoomTestSupport.h"
#include "live/tests/RoomTestSupport.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/v3/manager/Room.h"
#include "testing/loopback/HttpServer.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using orvi::test::member;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Teacher = TeacherInteractiveViewController;
using Tile = OVNewInteractiveView::Tile;
using Window = OVNewInteractiveView::Window;

constexpr int64_t kVideoRecord = 4020, kWindowRecord = 4031;

// One record as the room received it: its message type, the name it is stored under, the record.
// Records compare by their keys and values, in any order of the keys.
struct Sent {
    int64_t type;
    std::string name;
    Json record;
    bool operator==(const Sent& o) const {
        return type == o.type && name == o.name &&
               nlohmann::json::parse(record.dump()) == nlohmann::json::parse(o.record.dump());
    }
};
void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.type << " " << s.name << " " << s.record.dump();
}

std::vector<Sent> byName(std::vector<Sent> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Sent& a, const Sent& b) { return a.name < b.name; });
    return records;
}

std::string keyOf(const Tile& tile) {
    return OVNewInteractiveView::streamKey(*tile);
}

// An order list entry.
Json entry(const std::string& id, Json z) {
    return Json{{"id", id}, {"z", std::move(z)}};
}

class TeacherLayout : public orvi::test::RoleRoomTest {
protected:
    void SetUp() override {
        RoleRoomTest::SetUp();
        collector->setMode(orvi::loopback::LogCollector::Mode::Accept);
        // The room status the teacher reads at set-up: no bans.
        platform::Settings::shared().set("app", "apiBaseProduction", service->http(0)->baseUrl());
        service->http(0)->on(
            "POST", "/orvi/api/course/select.do",
            orvi::loopback::Reply::json(
                {{"errorcode", 0}, {"courseproperty", Json::array()}, {"userproperty", Json::array()}}));
    }
    // The teacher in the room, its own tile in the strip (the publish at the login is done).
    std::shared_ptr<Teacher> enterAsTeacher() {
        auto room = enter<Teacher>(1, 0);
        EXPECT_TRUE(runUntil([&] { return room->interactiveView()->getStreamView("42") != nullptr; }));
        room->view()->layoutIfNeeded();
        return room;
    }

    // The layout records the watcher received since the last call, each with the name the room
    // stored it under, by name (the records of one gesture travel as separate requests, so they
    // may reach the room in any order); waits for `count` of them.
    std::vector<Sent> sent(size_t count) {
        auto layout = [&] {
            std::vector<Json> out;
            for (const auto& rpc : watcher->received(orvi::test::kRpcPush)) {
                const auto type = rpc.value("type", int64_t{0});
                if (type == kVideoRecord || type == kWindowRecord) out.push_back(rpc);
            }
            return out;
        };
        EXPECT_TRUE(runUntil([&] { return layout().size() >= seen_ + count; }));
        const auto all = layout();
        const auto stored = service->rooms().snapshots(kRoom).value_or(Json::object());
        std::vector<Sent> out;
        for (size_t i = seen_; i < all.size(); ++i) {
            Sent s{all[i]["type"].get<int64_t>(), "", Json::parse(all[i]["message"].get<std::string>())};
            for (const auto& [name, snapshot] : stored.items())
                if (snapshot["add_time"] == all[i]["add_time"]) s.name = name;
            out.push_back(std::move(s));
        }
        seen_ = all.size();
        return byName(std::move(out));
    }

    // Stores a record under the name as an earlier teacher would have sent it (and left since).
    void store(int64_t type, const std::string& name, const std::string& message) {
        RoomMember earlier(service->rooms(), kRoom, 1, "earlier-teacher");
        auto reply =
            earlier.call("room/rpc/broadcast.do", {{"type", type}, {"message", message}, {"snapshot", name}});
        EXPECT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
    }
    static std::string page(const std::string& id) {
        return Json{{"id", id}, {"url", "https://d.example/" + id}, {"view", 1}, {"docName", id}, {"page", 1}}
            .dump();
    }
    static std::vector<std::string> ids(const std::vector<Window>& windows) {
        std::vector<std::string> out;
        for (const auto& w : windows) out.push_back(w->pptModel() ? w->pptModel()->ID.value_or("") : "");
        return out;
    }

    size_t seen_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Tcp, TeacherLayout, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(TeacherLayout, GesturesSendTheirRecordsUnderTheirNames) {
    auto room = enterAsTeacher();
    auto& view = *room->interactiveView();
    view.addStream(member("s1", 2, 11, 21));
    view.addStream(member("s2", 2, 12, 22));
    const Tile own = view.getStreamView("42"), s1 = view.getStreamView("s1"), s2 = view.getStreamView("s2");
    ASSERT_TRUE(own && s1 && s2);
    const Json parentW = static_cast<int32_t>(view.bounds().width());
    const Json parentH = static_cast<int32_t>(view.bounds().height());
    const auto pan = platform::PanGestureRecognizer::create();
    const auto tap = platform::TapGestureRecognizer::create();

    const Window d1 = open(*room, "d1");
    // A shared-media window (named by its status) and a window with neither record nor status.
    auto shared = member("s3", 2, 13, 23);
    shared->status_id = "status-9";
    view.addFileWithContentType3(shared);
    const Window bare = OVGestureWebView::create();
    view.fileViewArr().push_back(bare);
    view.insertSubviewBelow(bare, d1.get());
    ASSERT_EQ(view.getFileViewZS().size(), 3u);

    // A tile record of the free placement with the tile's frame, as sent after any tile move.
    auto placed = [&](const Tile& tile) {
        const auto f = tile->frame();
        return Sent{kVideoRecord,
                    "videopos_" + keyOf(tile),
                    {{"id", keyOf(tile)},
                     {"type", 1},
                     {"x", static_cast<int32_t>(f.x())},
                     {"y", static_cast<int32_t>(f.y())},
                     {"width", static_cast<int32_t>(f.width())},
                     {"height", static_cast<int32_t>(f.height())},
                     {"pWidth", parentW},
                     {"pHeight", parentH},
                     {"valid", true}}};
    };
    // A tile back in the strip after a double tap: no frame of its own, the parent's size.
    auto inStrip = [&](const Tile& tile) {
        return Sent{kVideoRecord,
                    "videopos_" + keyOf(tile),
                    {{"id", keyOf(tile)},
                     {"type", 0},
                     {"x", 0},
                     {"y", 0},
                     {"width", 0},
                     {"height", 0},
                     {"pWidth", parentW},
                     {"pHeight", parentH},
                     {"valid", true}}};
    };
    auto set = [&](const char* name, int type, const Json& order) {
        return Sent{
            kVideoRecord, name, {{"id", "0"}, {"type", type}, {"zs", order.dump()}, {"lastLayout", 0}}};
    };
    auto window = [&](const char* name, Json record) {
        for (const char* flag : {"min", "partial"}) record[flag] = false;
        for (const char* zero : {"x", "y", "width", "height", "pWidth", "pHeight"})
            if (!record.contains(zero)) record[zero] = 0;
        return Sent{kWindowRecord, name, std::move(record)};
    };

    struct Case {
        const char* gesture;
        std::function<void()> act;
        // Built after the gesture, from the tiles' frames and sets as the gesture left them.
        std::function<std::vector<Sent>()> expected;
    };
    const Case cases[] = {
        {"moving one of three tiles writes the place of each (fractions cut)",
         [&] {
             s1->setFrame({100.7, 120.2, 160.9, 90.5});
             view.videoMoveEndBlock(*s1, s1->frame(), {0, 0, 812, 456.75});
         },
         [&] {
             return std::vector<Sent>{placed(own), placed(s1), placed(s2)};
         }},
        {"a tile tap raises it and writes the order under videopos_0, z as text",
         [&] { view.moveViewTapBlock(*s2); },
         [&] {
             Sent order =
                 set("videopos_0", 1,
                     Json::array({entry(keyOf(s2), "0"), entry(keyOf(s1), "1"), entry(keyOf(own), "2")}));
             for (const char* zero : {"x", "y", "width", "height", "pWidth", "pHeight"})
                 order.record[zero] = 0;
             order.record["valid"] = true;
             return std::vector<Sent>{order};
         }},
        {"double tap 0: a strip tile goes full screen", [&] { view.doubleHandle(own, *pan); },
         [&] { return std::vector<Sent>{set("videomain_full", 5, Json::array({entry(keyOf(own), 0)}))}; }},
        {"double tap 1: back from full screen", [&] { view.doubleHandle(own, *pan); },
         [&] {
             return std::vector<Sent>{inStrip(own), set("videomain_full", 5, Json::array())};
         }},
        {"double tap 2: a free tile back to the strip, the other free tile's order as videomain",
         [&] {
             for (const Tile& t : {s1, s2}) {
                 platform::NotificationCenter::defaultCenter().post(OVLiveSubView::kMovedOutNotification, t);
                 t->setFrame({200, 150, 160, 90});
             }
             view.doubleHandle(s1, *pan);
         },
         [&] {
             return std::vector<Sent>{inStrip(s1), set("videomain", 1, Json::array({entry(keyOf(s2), 0)}))};
         }},
        {"a window move writes docpos_ + its document id with the frame and the reference size",
         [&] {
             view.fileMoveEndBlock(*d1, {10.5, 20.9, 300.2, 200.7}, {0, 0, 812, 456.75});
         },
         [&] {
             return std::vector<Sent>{window("docpos_d1", {{"id", "d1"},
                                                           {"action", 0},
                                                           {"x", 10},
                                                           {"y", 20},
                                                           {"width", 300},
                                                           {"height", 200},
                                                           {"pWidth", 812},
                                                           {"pHeight", 456},
                                                           {"full", false}})};
         }},
        {"a window tap raises it and writes docsmain without id, z as text",
         [&] { view.fileTapBlock(*d1, *tap); },
         [&] {
             return std::vector<Sent>{window(
                 "docsmain",
                 {{"action", 1},
                  {"full", false},
                  {"zs", Json::array({entry("d1", "0"), entry("status-9", "1"), entry("", "2")}).dump()}})};
         }},
        {"a window double tap writes docsmain full, z as numbers", [&] { view.largeOrShrinkBlock(*d1); },
         [&] {
             return std::vector<Sent>{
                 window("docsmain",
                        {{"id", "0"},
                         {"action", 1},
                         {"full", true},
                         {"zs", Json::array({entry("d1", 0), entry("status-9", 1), entry("", 2)}).dump()}})};
         }},
        {"the video reset: every tile back along the top, one record each at (0, 0) with its size",
         [&] { room->videoReset(); },
         [&] {
             std::vector<Sent> out;
             for (const Tile& t : view.getStreamViewArr()) {
                 Sent s = inStrip(t);
                 s.record["lastLayout"] = 0;
                 s.record["width"] = static_cast<int32_t>(t->frame().width());
                 s.record["height"] = static_cast<int32_t>(t->frame().height());
                 out.push_back(s);
             }
             return out;
         }},
    };
    std::map<std::string, Json> lastSent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        c.act();
        const auto expected = byName(c.expected());
        const auto got = sent(expected.size());
        EXPECT_EQ(got, expected);
        for (const auto& s : got) lastSent[s.name] = s.record;
    }

    // Each tile keeps the record that last placed it; the tap's order record went to the tapped tile.
    EXPECT_EQ(s1->moveModel()->type, 0);
    EXPECT_EQ(s1->moveModel()->width, static_cast<int32_t>(s1->frame().width()));
    EXPECT_TRUE(s1->moveModel()->valid);
    // The reset raised a HUD and put the strip along the top.
    bool shown = false;
    for (const auto& hud : platform::ProgressHUD::HUDsForView(*room->view()))
        shown = shown || hud->labelText() == Teacher::kVideoResetText;
    EXPECT_TRUE(shown);
    for (const Tile& t : view.getStreamViewArr()) EXPECT_EQ(t->frame().y(), 0);

    // Double taps of other kinds and gestures on other views send nothing and change nothing: only
    // the marker (a window move) that follows them arrives.
    const auto kept = s2->moveModel();
    for (int64_t kind : {3, 4, -1}) room->subVideoViewDoubleTapHandleWithType(kind, *s2, *pan);
    platform::View plain({0, 0, 50, 50});
    room->subViewEndHandle(plain, {0, 0, 10, 10}, {0, 0, 812, 456});
    room->subViewTapHandle(plain);
    EXPECT_EQ(s2->moveModel(), kept);
    view.fileMoveEndBlock(*d1, {1, 2, 3, 4}, {0, 0, 812, 456});
    const auto marker = sent(1);
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0].name, "docpos_d1");

    // A member logging in later finds the last record of every name in its room login.
    auto late = service->rooms().addMember([](uint8_t, const std::string&) {});
    const auto login =
        service->rooms().call("room/user/add.do", {{"room_sdk_id", kRoom},
                                                   {"user_extend", orvi::test::userExtend(2, "late")},
                                                   {"session_token", late.token}});
    ASSERT_EQ(login.value("errorcode", -1), 0) << login.dump();
    lastSent["docpos_d1"] = marker[0].record;
    for (const auto& [name, record] : lastSent) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(login["snapshot_map"].contains(name));
        EXPECT_EQ(Json::parse(login["snapshot_map"][name]["message"].get<std::string>()), record);
    }
}

// Stored documents, their windows' order and places, a tile arrangement and names the teacher does
// not replay, as an earlier teacher session left them; the documents are stored d1 first.
class TeacherLayoutReplay : public TeacherLayout {
protected:
    void storeRoom(bool withOrder) {
        store(4003, "docpage_d1", page("d1"));
        store(4003, "docpage_d2", page("d2"));
        store(kWindowRecord, "docpos_d1",
              Json{{"id", "d1"},
                   {"action", 0},
                   {"x", 40},
                   {"y", 60},
                   {"width", 200},
                   {"height", 100},
                   {"pWidth", 400},
                   {"pHeight", 225}}
                  .dump());
        if (withOrder) {
            // Every window full, d1 on top; the window's own place comes after it.
            store(kWindowRecord, "docsmain",
                  Json{{"id", "0"},
                       {"action", 1},
                       {"full", true},
                       {"zs", Json::array({entry("d1", 0), entry("d2", 1)}).dump()}}
                      .dump());
        }
        store(kVideoRecord, "videomain_full",
              Json{{"id", "0"}, {"type", 5}, {"zs", "[]"}, {"lastLayout", 0}}.dump());
        store(kVideoRecord, "videopos_1_2", Json{{"id", "1_2"}, {"type", 1}, {"valid", true}}.dump());
        store(4011, "timeCount", Json{{"time", 60}}.dump());
        store(1040, "startSpeak_42", Json{{"user_id", "42"}}.dump());
    }
    // d1's stored place in this room's main view.
    static platform::Rect storedPlace(OVNewInteractiveView& view) {
        const auto size = view.bounds().size;
        return {size.width * 40 / 400, size.height * 60 / 225, size.width * 200 / 400,
                size.height * 100 / 225};
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, TeacherLayoutReplay, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(TeacherLayoutReplay, WithAWindowOrderTheStackingComesBeforeTheWindowPlaces) {
    storeRoom(true);
    auto room = enterAsTeacher();
    auto& view = *room->interactiveView();

    // The five stores hold their names; the count-down and the stage are left alone.
    EXPECT_EQ(room->docPagesArr.size(), 2u);
    EXPECT_EQ(room->docPosArr.size(), 1u);
    EXPECT_EQ(room->docsmainArr.size(), 1u);
    EXPECT_EQ(room->videoFrameArr.size(), 1u);
    EXPECT_EQ(room->videomainFrameArr.size(), 1u);
    EXPECT_EQ(view.topLeftBottomCenterType(), 0);

    // Both documents open with the room's alias; d1 is on top as ordered, d2 fills the room, and
    // d1 stands at its own place, applied last.
    ASSERT_EQ(view.getAllFileView().size(), 2u);
    const Window d1 = view.searchFileView("d1"), d2 = view.searchFileView("d2");
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(scripted(d1->webView())->loads().back(), "https://d.example/d1&room_id=A7&document_id=d1");
    EXPECT_EQ(ids(view.getFileViewZS()), (std::vector<std::string>{"d1", "d2"}));
    EXPECT_TRUE(view.isFullFile());
    orvi::test::expectNear(d2->frame(), {0, 0, view.bounds().width(), view.bounds().height()});
    orvi::test::expectNear(d1->frame(), storedPlace(view));

    for (const Window& w : {d1, d2}) EXPECT_TRUE(scripted(w->webView())->simulateLoadFinished());
    platform::RunLoop::main().drain();
    room->view()->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "teacher-layout-replay");
    EXPECT_TRUE(shot.showsContent(*view.getStreamView("42")));
}

TEST_P(TeacherLayoutReplay, WithoutAWindowOrderTheNewestDocumentOpensFirst) {
    storeRoom(false);
    auto room = enterAsTeacher();
    auto& view = *room->interactiveView();
    // d2 was stored last, so it opens first and d1 comes on top of it.
    EXPECT_EQ(ids(view.getAllFileView()), (std::vector<std::string>{"d2", "d1"}));
    EXPECT_EQ(ids(view.getFileViewZS()), (std::vector<std::string>{"d1", "d2"}));
    orvi::test::expectNear(view.searchFileView("d1")->frame(), storedPlace(view));
}

TEST_P(TeacherLayoutReplay, RecordsApplyOnlyWhereTheyRead) {
    auto room = enterAsTeacher();
    auto& view = *room->interactiveView();
    const Window d1 = open(*room, "d1"), d2 = open(*room, "d2");
    const platform::Rect d2Frame = d2->frame();
    // Written by the teacher's own session, which is in the room.
    auto snapshot = [own = ownSessionId()](const std::string& message, double added = 0,
                                           int64_t type = 4031) {
        return Json{{"type", type}, {"message", message}, {"add_time", added}, {"send_session_id", own}};
    };
    const std::string full =
        Json{{"id", "0"}, {"action", 1}, {"full", true}, {"zs", Json::array({entry("d2", 0)}).dump()}}.dump();
    const std::string place = Json{{"id", "d1"},  {"action", 0},  {"x", 4},       {"y", 6},
                                   {"width", 20}, {"height", 10}, {"pWidth", 40}, {"pHeight", 22}}
                                  .dump();

    // Without stored documents the window order is not applied, the windows' places are.
    room->synSnapShot(Room{Json{{"docsmain", snapshot(full)}, {"docpos_d1", snapshot(place)}}});
    EXPECT_EQ(room->docsmainArr.size(), 1u);
    EXPECT_EQ(d2->frame(), d2Frame);
    const auto size = view.bounds().size;
    orvi::test::expectNear(d1->frame(), {size.width * 4 / 40, size.height * 6 / 22, size.width * 20 / 40,
                                         size.height * 10 / 22});

    // Records that do not read open and move nothing; an unknown name is ignored.
    view.setVideoLayout(3);
    const platform::Rect d1Frame = d1->frame();
    room->synSnapShot(Room{Json{{"docpage_x", snapshot("not json", 0, 4003)},
                                {"docpage_y", snapshot("[1]", 0, 4003)},
                                {"docsmain", snapshot("5")},
                                {"docpos_d1", snapshot("{\"id\":")},
                                {"videopos_1_2", snapshot("[]", 0, 4020)},
                                {"other", snapshot(place)}}});
    EXPECT_EQ(view.getAllFileView().size(), 2u);
    EXPECT_EQ(d1->frame(), d1Frame);
    EXPECT_EQ(d2->frame(), d2Frame);
    EXPECT_EQ(view.topLeftBottomCenterType(), 3);  // no tile arrangement stored
    EXPECT_EQ(room->docPagesArr.size(), 2u);

    // A login without stored records empties the stores.
    room->synSnapShot(Room{});
    EXPECT_TRUE(room->docPagesArr.empty() && room->docPosArr.empty() && room->docsmainArr.empty() &&
                room->videoFrameArr.empty() && room->videomainFrameArr.empty());
}

}  // namespace
