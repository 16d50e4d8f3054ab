// The whiteboard page the loopback API hosts, loaded at the address the room builds and run by the
// chromium engine: driven through the room's own command bridge, read back through the room's own
// page-message reader, and looked at in the rendered view.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/board/BoardPageMessage.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/PageWebView.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "testing/tests/pages/PageHost.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

using namespace platform;
using orvi::board::BoardPage;
using orvi::board::PageMessageEntry;
using orvi::loopback::runUntil;
using orvi::loopback::settle;
using namespace orvi::pagetest;

namespace {

class WhiteboardPageTest : public HostedPageTest {
protected:
    // What the page shows after the calls made so far (they are evaluated in order).
    Json state() { return eval("orviState()"); }
};

TEST_F(WhiteboardPageTest, RunsAtTheRoomsAddressAnswersTheBridgeAndDrawsStrokes) {
    const std::string url = OVApiRoomInManager::sharedInstance().whiteBoardH5URL();
    ASSERT_EQ(url.rfind(api.baseUrl() + "/kiptu_cdn/hb/Whiteboard.html?", 0), 0u) << url;
    web->loadRequest(request(url));

    // Ready: the page says it finished loading and is prepared, as the readers take them.
    ASSERT_TRUE(
        runUntil([&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::OrviPrepared); }, 30))
        << (host->error ? host->error->localizedDescription() : chromiumStatus().logPath);
    const auto loading = host->entries(BoardPage::TeacherDocument);
    ASSERT_FALSE(loading.empty());
    EXPECT_EQ(loading.front().key, PageMessageEntry::Key::PptChanged);
    EXPECT_EQ(loading.front().report, std::nullopt);  // "loadingEnd"
    EXPECT_TRUE(runUntil([&] { return web->title() == std::optional<std::string>("白板"); }, 10))
        << web->title().value_or("(none)");
    auto s = state();
    EXPECT_EQ(s["page"], 1);
    EXPECT_EQ(s["pageCount"], 20);  // single_page=20 in the address
    EXPECT_EQ(s["strokes"], 0);
    EXPECT_EQ(s["prepared"], true);

    // The room's brush: pen, colour, width.
    ASSERT_TRUE(FileCtrlJS::callJsBrushWithColorName(web, "cd3131", 3));
    s = state();
    EXPECT_EQ(s["tool"], "pen");
    EXPECT_EQ(s["color"], "#cd3131");
    EXPECT_EQ(s["width"], 3);

    // A follower's jump: the page turns and reports its position as a document page's reader takes it.
    size_t seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsJump(web, "3", "0"));
    EXPECT_EQ(state()["page"], 3);
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::PptChanged, seen); }));
    const auto turned = host->entries(BoardPage::TeacherDocument, seen);
    ASSERT_TRUE(turned.front().report);
    EXPECT_EQ(turned.front().report->slide, "3");
    EXPECT_EQ(turned.front().report->step, "0");
    EXPECT_EQ(turned.front().report->lastSlideIndex, "20");

    // A peer's stroke, drawn on a board half as wide, with a quote and "</" in a field the page
    // does not read: the encoder hands it over whole, the page scales it to this board.
    const std::string stroke =
        R"({"tool":"pen","color":"1f6fd0","width":4,"points":[[20,20],[120,20]],"w":240,"note":"a \"q\" </script>"})";
    ASSERT_TRUE(FileCtrlJS::callJsAction(web, stroke));
    s = state();
    EXPECT_EQ(s["strokes"], 1);

    // orviPage / orviPageCount (the room's echo of a report) turn without reporting; strokes stay
    // on their page.
    seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "1"));
    EXPECT_EQ(state()["strokes"], 0);
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPageCount(web, "5"));
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "3"));
    s = state();
    EXPECT_EQ(s["page"], 3);
    EXPECT_EQ(s["pageCount"], 5);
    EXPECT_EQ(s["strokes"], 1);
    settle(0.2);
    EXPECT_FALSE(host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::PptChanged, seen));

    // What the user sees: the stroke in its colour, across the board (y 40, x 40…240), white around.
    auto image = renderView(*root, 1.0);
    ASSERT_TRUE(image);
    for (double x : {60.0, 140.0, 220.0}) {
        const auto c = image->pixelAt(x, 40);
        EXPECT_NEAR(c.r, 0x1f / 255.0, 0.03) << x;
        EXPECT_NEAR(c.g, 0x6f / 255.0, 0.03) << x;
        EXPECT_NEAR(c.b, 0xd0 / 255.0, 0.03) << x;
    }
    EXPECT_GT(image->pixelAt(140, 120).r, 0.9);  // the surface (bg f4f4f4)

    // A drag on the board draws with the room's brush and posts the stroke as "pptPaint".
    seen = host->bodies.size();
    touch::pan(*root, {60, 200}, {300, 200});
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::PptPaint, seen); }, 10));
    const auto painted = host->entries(BoardPage::Whiteboard, seen);
    const auto drawn = parseJson(painted.front().text).valueOr(Json());
    EXPECT_EQ(drawn["tool"], "pen");
    EXPECT_EQ(drawn["color"], "#cd3131");
    EXPECT_EQ(drawn["page"], 3);
    EXPECT_EQ(drawn["w"], kWidth);
    ASSERT_TRUE(drawn["points"].is_array());
    EXPECT_GE(drawn["points"].size(), 2u);
    EXPECT_EQ(state()["strokes"], 2);
    image = renderView(*root, 1.0);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixelAt(180, 200).r, 0xcd / 255.0, 0.03);
    EXPECT_NEAR(image->pixelAt(180, 200).g, 0x31 / 255.0, 0.03);
    orvi::ViewSnapshot shot(*root, "loopback_whiteboard_strokes");

    // The drawn stroke, handed to another page as the room hands it, is drawn there the same way.
    ASSERT_TRUE(FileCtrlJS::callJsBack(web));
    EXPECT_EQ(state()["strokes"], 1);
    ASSERT_TRUE(FileCtrlJS::callJsAction(web, painted.front().text));
    EXPECT_EQ(state()["strokes"], 2);

    // Clear empties the page shown.
    ASSERT_TRUE(FileCtrlJS::callJsClear(web));
    EXPECT_EQ(state()["strokes"], 0);

    // The service keeps the stroke drawn here for the room's board: the page loaded again (a
    // member who comes later) draws it, once, even when the room hands it the same stroke.
    seen = host->bodies.size();
    web->loadRequest(request(url));
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::OrviPrepared, seen); }, 30));
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "3"));
    EXPECT_TRUE(runUntil([&] { return state()["strokes"] == 1; }, 10)) << state().dump();
    EXPECT_EQ(state()["strokeColor"], "#cd3131");
    ASSERT_TRUE(FileCtrlJS::callJsAction(web, painted.front().text));
    EXPECT_EQ(state()["strokes"], 1);
}

// What the page cannot use is refused with a line through the logger; the page goes on.
TEST_F(WhiteboardPageTest, RefusesWhatItCannotDrawAndSaysSo) {
    web->loadRequest(request(OVApiRoomInManager::sharedInstance().whiteBoardH5URL()));
    ASSERT_TRUE(
        runUntil([&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::OrviPrepared); }, 30));
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    const std::vector<Case> cases{
        {"stroke not JSON", [&] { return FileCtrlJS::callJsAction(web, "not a stroke"); }},
        {"stroke without points", [&] { return FileCtrlJS::callJsAction(web, R"({"tool":"pen"})"); }},
        {"stroke point not numbers",
         [&] { return FileCtrlJS::callJsAction(web, R"({"points":[["a",1]]})"); }},
        {"colour", [&] { return FileCtrlJS::callJsColorWithColorName(web, "red');alert('x"); }},
        {"answer card", [&] { return FileCtrlJS::callJsOrviClicker(web, R"({"type":1})"); }},
        {"a script of the page throws",
         [&] {
             web->evaluateJavaScript("setTimeout(function () { no_such_function(); }, 0)", nullptr);
             return true;
         }},
    };
    for (const auto& c : cases) {
        const size_t seen = host->bodies.size();
        ASSERT_TRUE(c.call()) << c.what;
        EXPECT_TRUE(runUntil([&] {
            return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::OrviLogger, seen);
        })) << c.what;
    }
    const auto s = state();
    EXPECT_EQ(s["strokes"], 0);
    EXPECT_EQ(s["color"], "#000000");
    EXPECT_EQ(s["page"], 1);
}

// The files the page is made of are served from the API origin; what is not there is a 404.
TEST_F(WhiteboardPageTest, ServesItsFilesOverTheApiOrigin) {
    struct Case {
        const char* path;
        int status;
        const char* contentType;
    };
    for (const auto& c : {Case{"/kiptu_cdn/hb/Whiteboard.html", 200, "text/html; charset=utf-8"},
                          Case{"/kiptu_cdn/hb/whiteboard.css", 200, "text/css; charset=utf-8"},
                          Case{"/kiptu_cdn/hb/whiteboard.js", 200, "text/javascript; charset=utf-8"},
                          Case{"/kiptu_cdn/hb/other.js", 404, ""}}) {
        HttpClient client;
        std::optional<HttpResult> got;
        client.get(api.baseUrl() + c.path, [&](HttpResult r) { got = std::move(r); });
        ASSERT_TRUE(runUntil([&] { return got.has_value(); })) << c.path;
        // A reply outside 2xx arrives as a failure that keeps its status.
        EXPECT_EQ(got->ok() ? got->value().status : got->error().status, c.status) << c.path;
        if (got->ok()) {
            EXPECT_EQ(got->value().headers.get("Content-Type"), c.contentType) << c.path;
        }
    }
}

}  // namespace
