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
#include "platform/web/WebViewTesting.h"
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
    takeFreshFrames(*root);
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
    takeFreshFrames(*root);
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

    // Clear empties the page shown and goes out as the page's own operation, without a double quote.
    seen = host->bodies.size();
    ASSERT_TRUE(FileCtrlJS::callJsClear(web));
    EXPECT_EQ(state()["strokes"], 0);
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::PptPaint, seen); }, 10));
    const std::string cleared = host->entries(BoardPage::Whiteboard, seen).front().text;
    EXPECT_TRUE(cleared.starts_with("orvi-clear?")) << cleared;
    EXPECT_EQ(cleared.find('"'), std::string::npos) << cleared;

    // The service keeps the strokes drawn here and the clear: the page loaded again (a member who
    // comes later) reads them in order, and the cleared stroke stays gone.
    ASSERT_TRUE(runUntil([&] { return state()["keeping"] == 0; }, 10));
    seen = host->bodies.size();
    web->loadRequest(request(url));
    ASSERT_TRUE(runUntil(
        [&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::OrviPrepared, seen); }, 30));
    ASSERT_TRUE(FileCtrlJS::callJsPageWithPage(web, "3"));
    EXPECT_TRUE(runUntil([&] { return state()["kept"] == true; }, 10)) << state().dump();
    EXPECT_EQ(state()["strokes"], 0) << state().dump();
}

// What the page cannot use is refused with one line through the logger; the page goes on.
TEST_F(WhiteboardPageTest, RefusesWhatItCannotDrawAndSaysSo) {
    web->loadRequest(request(OVApiRoomInManager::sharedInstance().whiteBoardH5URL()));
    ASSERT_TRUE(
        runUntil([&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::OrviPrepared); }, 30));
    // A picture and a stroke the board holds, which nothing below may take away.
    ASSERT_TRUE(FileCtrlJS::callJsAddImage(web, api.baseUrl() + "/courseware/picture.png"));
    ASSERT_TRUE(FileCtrlJS::callJsAction(web, R"({"points":[[10,10],[60,10]]})"));
    ASSERT_TRUE(runUntil([&] { return state()["imagesShown"] == 1; }, 10)) << state().dump();
    const std::string board = "%2Fkiptu_cdn%2Fhb%2FWhiteboard.html";
    const auto operation = [&](const std::string& text) {
        return [this, text] { return FileCtrlJS::callJsAction(web, text); };
    };
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    const std::vector<Case> cases{
        {"stroke not JSON", [&] { return FileCtrlJS::callJsAction(web, "not a stroke"); }},
        {"stroke without points", [&] { return FileCtrlJS::callJsAction(web, R"({"tool":"pen"})"); }},
        {"stroke point not numbers",
         [&] { return FileCtrlJS::callJsAction(web, R"({"points":[["a",1]]})"); }},
        {"clear for another document", operation("orvi-clear?doc=%2Fdemo%2Flesson.pptx&page=1&id=c1")},
        {"picture for another document",
         operation("orvi-image?doc=%2Fdemo%2Flesson.pptx&page=1&id=i1&url=https%3A%2F%2Fx.example%2Fa.png")},
        {"clear without a page", operation("orvi-clear?doc=" + board + "&id=c2")},
        {"clear without an id", operation("orvi-clear?doc=" + board + "&page=1")},
        {"picture that is not a web address",
         operation("orvi-image?doc=" + board + "&page=1&id=i2&url=javascript%3Aalert(1)")},
        {"operation of no known kind", operation("orvi-erase?doc=" + board + "&page=1&id=e1")},
        {"colour", [&] { return FileCtrlJS::callJsColorWithColorName(web, "red');alert('x"); }},
        {"answer card", [&] { return FileCtrlJS::callJsOrviClicker(web, R"({"type":1})"); }},
        {"a script of the page throws",
         [&] {
             web->evaluateJavaScript("setTimeout(function () { no_such_function(); }, 0)", nullptr);
             return true;
         }},
    };
    const auto lines = [&](size_t from) {
        size_t n = 0;
        for (const auto& e : host->entries(BoardPage::Whiteboard, from))
            if (e.key == PageMessageEntry::Key::OrviLogger) ++n;
        return n;
    };
    for (const auto& c : cases) {
        const size_t seen = host->bodies.size();
        ASSERT_TRUE(c.call()) << c.what;
        EXPECT_TRUE(runUntil([&] { return lines(seen) >= 1; })) << c.what;
        settle(0.1);
        EXPECT_EQ(lines(seen), 1u) << c.what;
    }
    const auto s = state();
    EXPECT_EQ(s["strokes"], 1);
    EXPECT_EQ(s["images"], 1);
    EXPECT_EQ(s["color"], "#000000");
    EXPECT_EQ(s["page"], 1);
}

// A clear and a picture made on one member's board reach another member's board as the room
// hands them over (the operations the page posted as "pptPaint", into orviAction), and a board
// loaded later finds them kept; another room's board holds none of it.
TEST_F(WhiteboardPageTest, AClearAndAPictureReachTheOtherBoardsAndLaterOnes) {
    const std::string room = OVApiRoomInManager::sharedInstance().whiteBoardH5URL() + "&room_id=";
    const std::string url = room + "r1&document_id=whiteid";
    // Another member's board, and one that comes later, each a web view of its own.
    struct Board {
        std::shared_ptr<View> root = View::create(Rect{0, 0, kWidth, kHeight});
        std::shared_ptr<PageHost> host = std::make_shared<PageHost>();
        std::shared_ptr<WebView> web = orvi::board::makePageWebView(host, "orvi", nullptr, host);
        explicit Board(const std::string& url) {
            web->setFrame(root->bounds());
            root->addSubview(web);
            web->loadRequest(request(url));
        }
        Json state() const { return evaluate(web, "typeof orviState === 'function' ? orviState() : null"); }
        bool ready() const {
            const auto s = state();
            return s.is_object() && s["kept"] == true;
        }
    };
    web->loadRequest(request(url));
    Board other(url);
    ASSERT_TRUE(
        runUntil([&] { return eval("typeof orviState === 'function' && orviState().kept") == true; }, 30))
        << chromiumStatus().logPath;
    ASSERT_TRUE(runUntil([&] { return other.ready(); }, 30));

    // A stroke drawn on the first board and handed over, then the board cleared and a picture put
    // on it: what the first board posts, the room hands to the other in order.
    ASSERT_TRUE(FileCtrlJS::callJsBrushWithColorName(web, "1f6fd0", 5));
    ASSERT_TRUE(runUntil([&] { return state()["tool"] == "pen"; }));
    size_t seen = host->bodies.size();
    touch::pan(*root, {60, 25}, {420, 25});
    // The user sees the line drawn before tapping the clear.
    ASSERT_TRUE(
        runUntil([&] { return host->has(BoardPage::Whiteboard, PageMessageEntry::Key::PptPaint, seen); }));
    ASSERT_TRUE(FileCtrlJS::callJsClear(web));
    const std::string picture = api.baseUrl() + "/courseware/picture.png";
    ASSERT_TRUE(FileCtrlJS::callJsAddImage(web, picture));
    std::vector<std::string> posted;
    ASSERT_TRUE(runUntil(
        [&] {
            posted.clear();
            for (const auto& e : host->entries(BoardPage::Whiteboard, seen))
                if (e.key == PageMessageEntry::Key::PptPaint) posted.push_back(e.text);
            return posted.size() == 3;
        },
        10))
        << posted.size();
    EXPECT_TRUE(posted[0].starts_with("{")) << posted[0];
    EXPECT_TRUE(posted[1].starts_with("orvi-clear?")) << posted[1];
    EXPECT_TRUE(posted[2].starts_with("orvi-image?")) << posted[2];
    for (const auto& text : {posted[1], posted[2]}) EXPECT_EQ(text.find('"'), std::string::npos) << text;
    for (const auto& text : posted) ASSERT_TRUE(FileCtrlJS::callJsAction(other.web, text));
    // The room may hand the same operation twice: it is taken once.
    ASSERT_TRUE(FileCtrlJS::callJsAction(other.web, posted[2]));

    // The other board, and a board loaded later: no stroke, the picture shown, as on the first.
    ASSERT_TRUE(runUntil([&] { return state()["keeping"] == 0; }, 10));
    Board later(url);
    ASSERT_TRUE(runUntil([&] { return later.ready(); }, 30));
    for (const Board* b : {&other, &later}) {
        const auto s = [&] {
            Json seenState;
            runUntil([&] { return (seenState = b->state())["imagesShown"] == 1; }, 10);
            return seenState;
        }();
        EXPECT_EQ(s["strokes"], 0) << s.dump();
        EXPECT_EQ(s["images"], 1) << s.dump();
        EXPECT_EQ(s["imagesShown"], 1) << s.dump();
        // What the member sees: the picture's colour bars in the middle of the board (320 × 180,
        // centred in 480 × 270: red at its left, blue in its fourth sixth), and no stroke above it.
        // (The browser's frame can come a moment after the page's state has changed.)
        std::shared_ptr<Image> image;
        runUntil(
            [&] {
                takeFreshFrames(*b->root);
                image = renderView(*b->root, 1.0);
                return image && image->pixelAt(102, 205).r > 0.8 && image->pixelAt(240, 25).b > 0.9;
            },
            10);
        ASSERT_TRUE(image);
        const auto red = image->pixelAt(102, 205), blue = image->pixelAt(260, 205);
        EXPECT_GT(red.r, 0.8);
        EXPECT_LT(red.g, 0.3);
        EXPECT_GT(blue.b, 0.8);
        EXPECT_LT(blue.r, 0.3);
        const auto top = image->pixelAt(240, 25);
        EXPECT_GT(top.r, 0.9) << "the cleared stroke";
        EXPECT_GT(top.b, 0.9) << "the cleared stroke";
    }
    orvi::ViewSnapshot shotOther(*other.root, "loopback_whiteboard_cleared_picture_other");
    orvi::ViewSnapshot shotLater(*later.root, "loopback_whiteboard_cleared_picture_later");

    // Another room's board holds none of it.
    Board elsewhere(room + "r2&document_id=whiteid");
    ASSERT_TRUE(runUntil([&] { return elsewhere.ready(); }, 30));
    EXPECT_EQ(elsewhere.state()["images"], 0);
    EXPECT_EQ(elsewhere.state()["strokes"], 0);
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
