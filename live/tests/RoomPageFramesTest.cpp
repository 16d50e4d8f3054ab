// Page messages the room acts on only from the page it loaded: the main frame of a document window
// or of the whiteboard at the origin of the address the room loaded into it. A sub-frame of any
// origin, or a main frame that went to another site, posts in vain (one log line per frame), and
// what the page logs is cut to a bound before it reaches the room's log.
#include "live/board/OVWebPPTListView.h"
#include "live/board/PageMessageGate.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tests/RoleRoomTestSupport.h"
#include "live/tests/RoomTestSupport.h"
#include "live/tools/OVH5AnswerView.h"
#include "platform/core/Log.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orvi::test::recordsOf;
using orvi::test::refusedFrameLines;
using orvi::test::runUntil;
using platform::FrameInfo;
using platform::Json;

constexpr int64_t kFramesTeacherView = 0;
constexpr int64_t kFramesFollowerView = 1;
constexpr int kFramesLoggerRecord = 631;

TEST(PageOrigin, SchemeHostAndPortOfAnAddress) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://d.example/doc?x=1#y", "https://d.example"},
        {"HTTPS://D.Example:443/doc", "https://d.example"},
        {"http://d.example:80", "http://d.example"},
        {"http://d.example:8080/a", "http://d.example:8080"},
        {"https://d.example:0443/a", "https://d.example"},
        {"https://user:pw@d.example/a", "https://d.example"},
        {"https://evil.example\\@d.example/a", "https://evil.example"},
        {"https://[::1]:8443/a", "https://[::1]:8443"},
        {"file:///data/student.html", "file://"},
        {"d.example/doc", ""},
        {"https:///doc", ""},
        {"https://d.example:x/doc", ""},
        {"://d.example", ""},
        {"", ""},
    };
    for (const auto& [address, origin] : cases) EXPECT_EQ(orvi::pageOrigin(address), origin) << address;
}

TEST(PageLoggerLine, LongLinesAreCutOnACharacterAndSayTheirLength) {
    EXPECT_EQ(orvi::pageLoggerLine("short"), "short");
    const std::string exact(orvi::kPageLoggerBytes, 'a');
    EXPECT_EQ(orvi::pageLoggerLine(exact), exact);
    std::string long_ = "a";
    for (int i = 0; i < 1000; ++i) long_ += "页";  // 3 bytes each: the bound falls inside one
    const std::string cut = orvi::pageLoggerLine(long_);
    const std::string tail = "…(3001 bytes)";
    ASSERT_TRUE(cut.ends_with(tail)) << cut.substr(cut.size() - 40);
    const std::string kept = cut.substr(0, cut.size() - tail.size());
    EXPECT_EQ(kept.size(), 2047u);  // 1 + 682 whole characters
    EXPECT_EQ(kept, long_.substr(0, kept.size()));
}

// The room's pop-up pages, the teacher's document list and the answer card, hear only their
// loaded page's main frame too (an answer card's page may be a file of the resource bundle).
class PopUpPageFrames : public orvi::loopback::VirtualClockTest {};

TEST_F(PopUpPageFrames, DocumentListAndAnswerCardTakeOnlyTheirMainFrame) {
    platform::ScopedLogCapture logs;
    int picks = 0, answers = 0;
    auto list = OVWebPPTListView::create();
    list->setScriptMessageBlock([&](auto&&...) { ++picks; });
    list->setContentUrl("https://list.example/document_list.m.html?login_id=42");
    auto card = OVH5AnswerView::create();
    card->setWebBlock([&](auto&&...) { ++answers; });
    card->loadType(1);
    for (const auto& web : {list->webView(), card->webView()}) {
        platform::RunLoop::main().drain();
        ASSERT_TRUE(scripted(web)->simulateLoadFinished());
        ASSERT_TRUE(web->url());
        const std::string page = *web->url();
        for (int round = 0; round < 2; ++round)
            for (const FrameInfo& frame : {FrameInfo{false, page}, FrameInfo{false, "https://ads.example/x"},
                                           FrameInfo{true, "https://evil.example/list"}})
                ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", Json{{"clickerSend", "A"}}, frame));
    }
    platform::RunLoop::main().drain();
    EXPECT_EQ(picks + answers, 0);
    EXPECT_EQ(refusedFrameLines(logs, "document list"), 3u);
    EXPECT_EQ(refusedFrameLines(logs, "answer card"), 3u);
    for (const auto& web : {list->webView(), card->webView()})
        ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", Json{{"clickerSend", "A"}}));
    platform::RunLoop::main().drain();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(answers, 1);
}

class RoomPageFrames : public orvi::test::RoleRoomTest {
protected:
    // Frames that are not the page's main frame at its origin: sub-frames at the page's own and at
    // another origin, and a main frame gone to another site, scheme or port.
    static constexpr size_t kStrangers = 5;
    static std::vector<FrameInfo> strangers(const std::string& page) {
        const auto hostStart = page.find("://") + 3;
        const std::string scheme = page.substr(0, hostStart - 3);
        const std::string path = page.substr(page.find('/', hostStart));
        const std::string hostAndPort = page.substr(hostStart, page.find('/', hostStart) - hostStart);
        const std::string host = hostAndPort.substr(0, hostAndPort.find(':'));
        return {{false, page},
                {false, "https://ads.example/frame"},
                {true, "https://evil.example" + path},
                {true, (scheme == "https" ? "http://" : "https://") + hostAndPort + path},
                {true, scheme + "://" + host + ":9" + path}};
    }
    // Every key the room reads, as a page would post them.
    static Json everything(const std::string& id) {
        return Json{{"orviLogger", "from " + id},
                    {"pptChanged", {{"slide", "3"}, {"step", "1"}, {"lastSlideIndex", "12"}, {"id", id}}},
                    {"pptPaint", "m-" + id},
                    {"pptPaintLive", "p-" + id},
                    {"orviPrepared", "1"}};
    }
    static size_t scriptCount(const std::shared_ptr<platform::WebView>& web) {
        return scripted(web)->evaluatedScripts().size();
    }
    // Document "d1" opened and the whiteboard loaded, their pages there.
    struct Pages {
        std::shared_ptr<platform::WebView> document, board;
    };
    static Pages openPages(InteractiveViewController& room) {
        Pages pages{open(room, "d1")->webView(), room.interactiveView()->whiteBoardWebView()};
        EXPECT_TRUE(scripted(pages.board)->simulateLoadFinished());
        EXPECT_TRUE(pages.document->url() && pages.board->url());
        return pages;
    }
    // Every key from each stranger frame of both pages, three times over: refused with one line per
    // frame, and nothing acted on (no page command, no flag, no log record).
    static void expectStrangersRefused(InteractiveViewController& room, const Pages& pages,
                                       platform::ScopedLogCapture& logs) {
        const size_t documentScripts = scriptCount(pages.document), boardScripts = scriptCount(pages.board);
        for (int round = 0; round < 3; ++round) {
            for (const auto& frame : strangers(*pages.document->url()))
                ASSERT_TRUE(scripted(pages.document)->simulateScriptMessage("orvi", everything("d1"), frame));
            for (const auto& frame : strangers(*pages.board->url()))
                ASSERT_TRUE(
                    scripted(pages.board)->simulateScriptMessage("orvi", everything("whiteid"), frame));
        }
        platform::RunLoop::main().drain();
        EXPECT_EQ(refusedFrameLines(logs, "document window"), kStrangers);
        EXPECT_EQ(refusedFrameLines(logs, "whiteboard"), kStrangers);
        EXPECT_EQ(scriptCount(pages.document), documentScripts);
        EXPECT_EQ(scriptCount(pages.board), boardScripts);
        EXPECT_FALSE(room.orviPreparedH5);
        EXPECT_FALSE(room.loadingEnd);
        EXPECT_TRUE(recordsOf(kFramesLoggerRecord).empty());
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, RoomPageFrames, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(RoomPageFrames, TeacherPagesTakeOnlyTheirMainFrameAtTheLoadedOrigin) {
    auto room = enter<TeacherInteractiveViewController>(1, kFramesTeacherView);
    room->configDocumentCallBacks();
    const auto [document, board] = openPages(*room);
    platform::ScopedLogCapture logs;
    expectStrangersRefused(*room, {document, board}, logs);

    // The pages' own main frames are heard; what the class receives is theirs alone.
    post(document, Json{{"pptChanged", {{"slide", "5"}, {"lastSlideIndex", "12"}, {"id", "d1"}}},
                        {"pptPaint", "own"},
                        {"pptPaintLive", "own-live"}});
    post(board, Json{{"pptPaint", "own-board"}});
    ASSERT_TRUE(
        runUntil([&] { return rpcs(4010).size() >= 2 && rpcs(4003).size() >= 1 && packages().size() >= 1; }));
    EXPECT_EQ(rpcs(4010), (std::vector<std::string>{R"({"id":"d1","data":"own"})",
                                                    R"({"id":"whiteid","data":"own-board"})"}));
    ASSERT_EQ(rpcs(4003).size(), 1u);
    EXPECT_EQ(Json::parse(rpcs(4003)[0])["page"], 5);
    ASSERT_EQ(packages().size(), 1u);
    EXPECT_EQ(Json::parse(Json::parse(packages()[0])["message"].get<std::string>())["data"], "own-live");
    // None for the own frames.
    EXPECT_EQ(refusedFrameLines(logs, "document window") + refusedFrameLines(logs, "whiteboard"),
              2 * kStrangers);
}

TEST_P(RoomPageFrames, FollowerPagesTakeOnlyTheirMainFrameAndAPageThatLeftIsRefused) {
    auto room = enter<StudentInteractiveViewController>(2, kFramesFollowerView);
    room->grantBrush = true;
    const auto [document, board] = openPages(*room);
    const size_t boardScripts = scriptCount(board);
    platform::ScopedLogCapture logs;
    // A follower's prepared page would be paged and flipped; a refused one is not.
    expectStrangersRefused(*room, {document, board}, logs);

    // A document page that navigates itself to another site stays refused under its new address.
    scripted(document)->simulatePageNavigation("https://evil.example/d1");
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(document)->simulateLoadFinished());
    ASSERT_EQ(document->url(), "https://evil.example/d1");
    post(document, Json{{"orviPrepared", "1"}});
    EXPECT_FALSE(room->orviPreparedH5);
    EXPECT_EQ(refusedFrameLines(logs, "document window"),
              kStrangers);  // that frame was refused and logged before

    // The whiteboard's own main frame is heard.
    room->orviPreparedH5 = true;
    post(board, Json{{"orviPrepared", "1"}, {"pptPaint", "own-board"}});
    EXPECT_GT(scriptCount(board), boardScripts);
    ASSERT_TRUE(runUntil([&] { return rpcs(4010).size() >= 1; }));
    EXPECT_EQ(rpcs(4010), std::vector<std::string>{R"({"id":"whiteid","data":"own-board"})"});
}

TEST_P(RoomPageFrames, APagesLoggerLineIsCutBeforeTheLog) {
    auto room = enter<TeacherInteractiveViewController>(1, kFramesTeacherView);
    auto document = open(*room, "d1")->webView();
    std::string line = "start ";
    while (line.size() < 1024 * 1024) line += "页面日志 ";  // a megabyte, as a page may post
    post(document, Json{{"orviLogger", line}});
    ASSERT_TRUE(runUntil([] { return !recordsOf(kFramesLoggerRecord).empty(); }));
    const auto records = recordsOf(kFramesLoggerRecord);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], orvi::pageLoggerLine(line));
    EXPECT_LE(records[0].size(), orvi::kPageLoggerBytes + 32);
    EXPECT_TRUE(records[0].starts_with("start 页面日志"));
    EXPECT_TRUE(records[0].ends_with("…(" + std::to_string(line.size()) + " bytes)"))
        << records[0].substr(2000);
}

}  // namespace
