// The teacher's documents in the loopback room: picks on the document list page open documents,
// images and courseware; page reports, closes and the courseware players' play, pause and seek
// become page records that another member receives and the room stores under "docpage_" + id.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/board/OVWebPPTListView.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tests/RoleRoomTestSupport.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OVApiManager.h"
#include "testing/loopback/HttpServer.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using orvi::test::recordsOf;
using orvi::test::runUntil;
using platform::Json;
using Window = OVNewInteractiveView::Window;

class TeacherDocuments : public orvi::test::RoleRoomTest {
protected:
    std::shared_ptr<TeacherInteractiveViewController> enterAsTeacher() {
        auto room = enter<TeacherInteractiveViewController>(1, 0);
        room->configDocumentCallBacks();
        return room;
    }
    // The document list page shown over the room, or none.
    static std::shared_ptr<OVWebPPTListView> listOf(TeacherInteractiveViewController& room) {
        for (const auto& view : room.view()->subviews())
            if (auto list = std::dynamic_pointer_cast<OVWebPPTListView>(view)) return list;
        return nullptr;
    }
    // Opens the list (the teacher's list of the room) and posts one message of its page.
    static void pick(TeacherInteractiveViewController& room, const Json& body) {
        room.showView();
        auto list = listOf(room);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->contentUrl(),
                  OVApiRoomInManager::sharedInstance().pptListH5URLWithLoginID("42", kRoom));
        platform::RunLoop::main().drain();
        ASSERT_TRUE(scripted(list->webView())->simulateLoadFinished());
        post(list->webView(), body);
        // Every message closes the list.
        EXPECT_TRUE(runUntil([&] { return !listOf(room); }));
    }
    static Json file(const std::string& type, const std::string& url, const std::string& name = "讲义") {
        return Json{{"orviOpenFile", {{"name", name}, {"type", type}, {"url", url}}}};
    }
    // The page records the watcher received, parsed.
    std::vector<Json> pageRecords() const {
        std::vector<Json> out;
        for (const auto& message : rpcs(4003)) out.push_back(Json::parse(message));
        return out;
    }
    bool waitForPageRecords(size_t count) {
        return runUntil([&] { return rpcs(4003).size() >= count; });
    }
    // The room's stored record of a document.
    std::optional<Json> stored(const std::string& id) const {
        auto snapshots = service->rooms().snapshots(kRoom);
        if (!snapshots || !snapshots->contains("docpage_" + id)) return std::nullopt;
        return Json::parse((*snapshots)["docpage_" + id]["message"].get<std::string>());
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, TeacherDocuments, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(TeacherDocuments, ListPicksOpenByType) {
    auto room = enterAsTeacher();
    auto& view = *room->interactiveView();

    // Messages without a usable file change nothing; each one closes the list.
    for (const Json& ignored :
         {Json{{"other", 1}}, Json("text"), Json{{"orviOpenFile", 7}}, file("ppt", "javascript:alert(1)"),
          file("img", "file:///etc/passwd"), file("mp3", "ftp://m.example/a.mp3")}) {
        SCOPED_TRACE(ignored.dump());
        pick(*room, ignored);
    }
    EXPECT_TRUE(view.getAllFileView().empty());
    for (int code : {584, 586, 587}) EXPECT_TRUE(recordsOf(code).empty()) << code;

    // Documents open with the page-script version, raised, and send nothing before their first
    // page report.
    struct Doc {
        const char* type;
        const char* url;
        std::optional<std::string> version;
        const char* opened;
    } docs[] = {
        {"ppt", "https://d.example/a.html", std::nullopt, "https://d.example/a.html?ptv=5.4"},
        {"doc", "https://d.example/b?x=1", "6.1", "https://d.example/b?x=1&ptv=6.1"},
        {"pdf", "https://d.example/c?ptv=3", std::nullopt, "https://d.example/c?ptv=3"},
        {"xls", "https://d.example/d", std::nullopt, "https://d.example/d?ptv=5.4"},
    };
    std::vector<std::string> logged;
    for (const auto& d : docs) {
        SCOPED_TRACE(d.type);
        OVApiRoomInManager::sharedInstance().setPtvVersion(d.version);
        pick(*room, file(d.type, d.url, d.type));
        ASSERT_FALSE(view.getAllFileView().empty());
        const Window window = view.getAllFileView().front();  // raised
        const auto& record = *window->pptModel();
        EXPECT_EQ(record.url, d.opened);
        EXPECT_EQ(record.view, OVHtmlPptModel::kViewOpen);
        EXPECT_EQ(record.docName, d.type);
        ASSERT_TRUE(record.ID);
        EXPECT_EQ(record.ID->size(), 36u);  // a UUID
        // The page loads with the room's alias.
        EXPECT_EQ(scripted(window->webView())->loads().back(),
                  std::string(d.opened) + "&room_id=A7&document_id=" + *record.ID);
        logged.push_back(Json{{"url", d.opened}, {"name", d.type}}.dump());
    }
    EXPECT_EQ(recordsOf(584), logged);

    // An image goes on the whiteboard only.
    pick(*room, file("img", "https://i.example/a.png", "图"));
    EXPECT_EQ(scripted(view.whiteBoardWebView())->evaluatedScripts().back(),
              R"(javascript:orviAddImg("https://i.example/a.png"))");
    EXPECT_EQ(recordsOf(586), std::vector<std::string>{R"({"url":"https://i.example/a.png","name":"图"})"});
    EXPECT_EQ(view.getAllFileView().size(), 4u);

    // Any other type is courseware, audio only for "audio"; its record is sent at once.
    struct Media {
        const char* type;
        bool isAudio;
        int viewType;  // the window's player
    } media[] = {{"audio", true, 5}, {"mp3", false, 4}, {"video", false, 4}};
    for (const auto& m : media) {
        SCOPED_TRACE(m.type);
        const std::string url = std::string("https://m.example/") + m.type;
        pick(*room, file(m.type, url, m.type));
        ASSERT_TRUE(waitForPageRecords(&m - media + 1));
        const Window window = view.getAllFileView().front();
        EXPECT_EQ(window->viewType(), m.viewType);
        const auto& record = *window->pptModel();
        EXPECT_EQ(record.view, OVHtmlPptModel::kViewMedia);
        EXPECT_EQ(record.media, (OVMediaJsonModel{.isAudio = m.isAudio, .isPlay = false, .pos = 0}));
        EXPECT_EQ(record.url, url);
    }
    EXPECT_EQ(recordsOf(587).size(), 3u);
    const auto sent = pageRecords();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["view"], 3);
        EXPECT_EQ(sent[i]["media"]["isAudio"], i == 0);
        EXPECT_EQ(sent[i]["rpcNums"], sent[0]["rpcNums"].get<int>() + static_cast<int>(i));
        EXPECT_EQ(stored(sent[i]["id"].get<std::string>()), sent[i]);
    }
    // Each is written down when the room answers it; requests in flight together may be answered
    // in either order.
    ASSERT_TRUE(runUntil([] { return recordsOf(634).size() == 3; }));
    std::vector<Json> answered;
    for (const auto& text : recordsOf(634)) answered.push_back(Json::parse(text));
    EXPECT_TRUE(std::ranges::is_permutation(answered, sent)) << Json(answered).dump();
}

TEST_P(TeacherDocuments, PageReportsAndCloseSendRecordsUnderTheDocumentsName) {
    auto room = enterAsTeacher();
    auto window = open(*room, "d1");
    auto web = window->webView();

    const Json report = {
        {"slide", "3"}, {"step", "1"}, {"lastSlideIndex", "12"}, {"id", "d1"}, {"stepCount", "2"}};
    // Each record is its own request: the next page waits for it, as a person turning pages does,
    // and for the room's answer, which writes it down (two requests in flight together may be
    // answered in either order).
    post(web, Json{{"pptChanged", report}});
    ASSERT_TRUE(waitForPageRecords(1));
    ASSERT_TRUE(runUntil([] { return recordsOf(634).size() == 1; }));
    Json next = report;
    next["slide"] = 4;  // numbers are read as their text
    next["step"] = "0";
    post(web, Json{{"pptChanged", next}});
    const auto scripts = scripted(web)->evaluatedScripts();
    const std::vector<std::string> expected = {"orviPageCount(12)", "orviPage(3)", "orviPageCount(12)",
                                               "orviPage(4)"};
    ASSERT_GE(scripts.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(scripts.end() - 4, scripts.end()), expected);
    EXPECT_EQ(window->pageView()->text(), "4/12");

    // Refused reports and windows without a record send nothing.
    room->h5PageChange("not json", web, *window);
    room->h5PageChange("[3]", web, *window);
    auto bare = OVGestureWebView::create();
    room->h5PageChange(report.dump(), bare->webView(), *bare);
    room->sendHtml(std::nullopt);

    ASSERT_TRUE(waitForPageRecords(2));
    auto sent = pageRecords();
    ASSERT_EQ(sent.size(), 2u);
    const int first = sent[0]["rpcNums"].get<int>();
    EXPECT_EQ(sent[0], (Json{{"mode", "1"},
                             {"page", 3},
                             {"step", 1},
                             {"count", 12},
                             {"url", "https://d.example/d1"},
                             {"ppt", true},
                             {"view", 1},
                             {"id", "d1"},
                             {"docName", "讲义"},
                             {"rpcNums", first}}));
    EXPECT_EQ(sent[1]["page"], 4);
    EXPECT_EQ(sent[1]["rpcNums"], first + 1);
    EXPECT_EQ(room->rpcNums, first + 2);
    EXPECT_EQ(stored("d1"), sent[1]);
    ASSERT_TRUE(runUntil([] { return recordsOf(634).size() == 2; }));
    EXPECT_EQ(recordsOf(634)[1], sent[1].dump());

    // A refused record is written down with the error and the log uploaded; the window stays.
    collector->setMode(orvi::loopback::LogCollector::Mode::Accept);
    service->rooms().answerNextCall("room/rpc/broadcast.do", {{"errorcode", 3}, {"errormsg", "refused"}});
    post(web, Json{{"pptChanged", report}});
    ASSERT_TRUE(runUntil([&] { return uploadedRecordsOf(634).size() == 3; }));
    EXPECT_NE(uploadedRecordsOf(634)[2].find("refused"), std::string::npos) << uploadedRecordsOf(634)[2];
    EXPECT_EQ(stored("d1"), sent[1]);
    EXPECT_EQ(window->pageView()->text(), "3/12");

    // The close button: the window goes and its record is stored closed under the same name.
    window->closeFile();
    ASSERT_TRUE(waitForPageRecords(3));
    const Json closed = pageRecords().back();
    EXPECT_EQ(closed["view"], 2);
    EXPECT_EQ(closed["id"], "d1");
    EXPECT_EQ(closed["rpcNums"], first + 3);
    EXPECT_EQ(stored("d1"), closed);
    EXPECT_TRUE(runUntil([&] { return room->interactiveView()->getAllFileView().empty(); }));
}

TEST_P(TeacherDocuments, CoursewarePlaybackStartMutesTheRoomAndSeeksNever) {
    orvi::loopback::HttpServer api;
    api.on("POST", "/orvi/api/course/action.do", orvi::loopback::Reply::json({{"errorcode", 0}}));
    OVApiManager::sharedInstance().setPrivateCloudURL(api.baseUrl());
    auto room = enterAsTeacher();
    auto& view = *room->interactiveView();
    pick(*room, file("audio", "https://m.example/a.mp3", "歌"));
    const Window window = view.getAllFileView().front();
    // The player's blocks report on the record the window was opened with.
    const OVHtmlPptModel opened = *window->pptModel();

    struct Step {
        const char* what;
        OVNewInteractiveView::MediaBlock OVNewInteractiveView::*block;
        float seconds;
        bool playing;
        std::optional<Json> media;  // the record's media sent, none when nothing is sent
    } steps[] = {
        {"play", &OVNewInteractiveView::audioBlock, 12.5f, true,
         Json{{"isAudio", true}, {"isPlay", true}, {"pos", 12500}}},
        {"tick", &OVNewInteractiveView::audioBlock, 13.9f, true, std::nullopt},
        {"pause", &OVNewInteractiveView::audioBlock, 20.25f, false,
         Json{{"isAudio", true}, {"isPlay", false}, {"pos", 20250}}},
        {"seek paused", &OVNewInteractiveView::progressAudioTimeBlock, 50, false,
         Json{{"isAudio", true}, {"isPlay", false}, {"pos", 50000}}},
        {"seek playing", &OVNewInteractiveView::progressAudioTimeBlock, 60, true,
         Json{{"isAudio", true}, {"isPlay", true}, {"pos", 60000}}},
        {"tick after the seek", &OVNewInteractiveView::audioBlock, 61, true, std::nullopt},
    };
    size_t records = 1;  // the pick's
    ASSERT_TRUE(waitForPageRecords(records));
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        (view.*s.block)(opened, s.seconds, 200, s.playing);
        if (s.media) {
            ASSERT_TRUE(waitForPageRecords(++records));
            const Json sent = pageRecords().back();
            EXPECT_EQ(sent["view"], 3);
            EXPECT_EQ(sent["id"], *opened.ID);
            EXPECT_EQ(sent["media"], *s.media);
        }
    }
    // One mute, by the start: the course is changed, then the room told.
    ASSERT_TRUE(runUntil([&] { return rpcs(4029).size() == 1; }));
    EXPECT_EQ(rpcs(4029), std::vector<std::string>{R"({"room_mute":1})"});
    const auto actions = api.requestsTo("/orvi/api/course/action.do");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].json(), (Json{{"course_id", kRoom},
                                       {"flag_user", 0},
                                       {"key", Json::array({"room_mute"})},
                                       {"value", Json::array({1})},
                                       {"login_id", "42"}}));
    EXPECT_EQ(pageRecords().size(), records);
    EXPECT_EQ(stored(*opened.ID), pageRecords().back());

    // A video start mutes the room again.
    pick(*room, file("video", "https://m.example/v.mp4", "片"));
    ASSERT_TRUE(waitForPageRecords(++records));
    const OVHtmlPptModel video = *view.getAllFileView().front()->pptModel();
    view.videoBlock(video, 1, 90, true);
    ASSERT_TRUE(runUntil([&] { return rpcs(4029).size() == 2; }));
    EXPECT_EQ(api.requestsTo("/orvi/api/course/action.do").size(), 2u);
}

}  // namespace
