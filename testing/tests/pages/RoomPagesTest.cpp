// The live room on the web engine: a role's room controller in the loopback room with its board,
// document and answer-card pages running in chromium, and a driven member of the room who plays the
// other side with pages of its own (the teacher's document page and answer card, a follower's main
// view). What one side's page posts reaches the other side's page through the room, and each page
// is read back by evaluating in it and by the colours of its rendered view.
#include "live/board/BoardRules.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/OVBrashModel.h"
#include "live/board/OVHtmlPptModel.h"
#include "live/board/OVPPTPageView.h"
#include "live/board/OVWebPPTListView.h"
#include "live/board/PageWebView.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tests/RoleRoomTestSupport.h"
#include "live/tests/RoomTestSupport.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviSDKManager.h"
#include "testing/loopback/ApiService.h"
#include "testing/tests/pages/PageHost.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace platform;
using orvi::board::BoardPage;
using orvi::board::PageMessageEntry;
using orvi::pagetest::PageHost;
using orvi::pagetest::request;
using orvi::test::recordsOf;
using orvi::test::RoomMember;

namespace {

constexpr int64_t kTeacherView = 0;
constexpr int64_t kFollowerView = 1;
constexpr const char* kDocument = "doc-1";
constexpr int kLoggerRecord = 631;  // a page's logger line in the room's log

// The colour of a rendered pixel, as 0–255 channels.
struct Rgb {
    int r, g, b;
};
Rgb rgbAt(const Image& image, double x, double y) {
    const auto c = image.pixelAt(x, y);
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}
Rgb rgbOf(const std::string& hex) {  // "#rrggbb"
    const auto v = std::stoi(hex.substr(1), nullptr, 16);
    return {v >> 16 & 0xff, v >> 8 & 0xff, v & 0xff};
}
bool sameColour(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}
// Whether any pixel within `radius` of (x, y) has the colour: the stroke's antialiased edge and
// the rounding of scaled points move it by a pixel or two.
bool colourNear(const Image& image, double x, double y, Rgb colour, int radius = 2) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (sameColour(rgbAt(image, x + dx, y + dy), colour)) return true;
    return false;
}

// A page of the driven member's own: a board page web view of 480 × 270 in a root of its own.
struct MemberPage {
    std::shared_ptr<View> root = View::create(Rect{0, 0, orvi::pagetest::kWidth, orvi::pagetest::kHeight});
    std::shared_ptr<PageHost> host = std::make_shared<PageHost>();
    std::shared_ptr<WebView> web;
    MemberPage() {
        web = orvi::board::makePageWebView(host, "orvi", nullptr, host);
        web->setFrame(root->bounds());
        root->addSubview(web);
    }
};

class RoomPagesTest : public orvi::test::RoleRoomTest {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        RoleRoomTest::SetUp();
        // The room's API base serves the board pages and the converted documents.
        api = std::make_unique<orvi::loopback::ApiService>();
        api->useAsApiBase();
        orvi::loopback::trustServer(api->server());
    }
    void TearDown() override {
        teacher.reset();
        RoleRoomTest::TearDown();
        stopChromium();
        api.reset();
    }

    static Json eval(const std::shared_ptr<WebView>& web, const std::string& script) {
        return orvi::pagetest::evaluate(web, script);
    }
    // What a board page shows (null before its script ran).
    static Json boardState(const std::shared_ptr<WebView>& web) {
        return eval(web, "typeof orviState === 'function' ? orviState() : null");
    }
    // Waits until the board page's state passes `test`; the last state seen.
    static Json waitForState(const std::shared_ptr<WebView>& web,
                             const std::function<bool(const Json&)>& test, double seconds = 30) {
        Json seen;
        orvi::loopback::runUntil(
            [&] {
                seen = boardState(web);
                if (seen.is_object() && test(seen)) return true;
                RunLoop::main().runFor(0.05);
                return false;
            },
            seconds);
        return seen;
    }
    static bool prepared(const Json& s) { return s["prepared"] == true; }

    // A driven teacher in the room whom the client lists (so the service's role for it counts).
    RoomMember& addTeacher() {
        teacher = std::make_unique<RoomMember>(service->rooms(), kRoom, 1, "t1");
        EXPECT_TRUE(orvi::loopback::runUntil([&] {
            for (const auto& user : OrviSDKManager::getUserManager()->getUserArr())
                if (user.session_id == teacher->sessionId()) return true;
            return false;
        }));
        return *teacher;
    }
    static void send(RoomMember& from, int64_t type, const std::string& message) {
        from.call("room/rpc/broadcast.do", {{"type", type}, {"message", message}});
    }
    // The messages of classroom messages of that type a member received, in order.
    static std::vector<std::string> received(const RoomMember& member, int64_t type) {
        std::vector<std::string> out;
        for (const auto& rpc : member.received(orvi::test::kRpcPush))
            if (rpc.value("type", int64_t{0}) == type) out.push_back(rpc.value("message", ""));
        return out;
    }
    // Whether a logger line of a page holding `text` reached the room's log.
    static bool logged(const std::string& text) {
        for (const auto& line : recordsOf(kLoggerRecord))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The point of the board page's canvas (in page pixels) in `root`'s coordinates, for a point
    // drawn on a board `drawnWidth` wide.
    static Point onCanvas(const std::shared_ptr<WebView>& web, const View& root, Point drawn,
                          double drawnWidth) {
        const auto box = eval(web,
                              "(function () { var r = document.getElementById('surface')"
                              ".getBoundingClientRect(); return [r.left, r.top, r.width]; })()");
        if (!box.is_array() || box.size() != 3) return {};
        const double scale = box[2].get<double>() / drawnWidth;
        const Point origin = web->convertPointTo(Point{box[0].get<double>(), box[1].get<double>()}, &root);
        return {origin.x + drawn.x * scale, origin.y + drawn.y * scale};
    }

    // A finger's way across the middle of a board page (at 60% of its height, from 30% to 70% of its
    // width) in `root`'s points, once a finger at its start meets the page (the room's HUDs cover
    // the screen while they show); none when it never does.
    static std::optional<std::pair<Point, Point>> wayAcross(View& root, const std::shared_ptr<WebView>& web) {
        const Rect area = web->convertRectTo(web->bounds(), &root);
        const double y = area.y() + area.height() * 0.6;
        const Point from{area.x() + area.width() * 0.3, y}, to{area.x() + area.width() * 0.7, y};
        if (!orvi::loopback::runUntil([&] { return root.hitTest(from) == web; }, 10)) {
            ADD_FAILURE() << "at " << toString(from) << " the finger meets " << chainAt(root, from)
                          << "; the page's view is at " << toString(area);
            return std::nullopt;
        }
        return std::pair{from, to};
    }

    // The view a finger at `p` meets and the views it sits in, for a failure to name.
    static std::string chainAt(View& root, Point p) {
        std::string chain;
        for (auto v = root.hitTest(p); v; v = v->superview()) {
            if (!chain.empty()) chain += " in ";
            chain += v->className() + " " + toString(v->frame());
        }
        return chain.empty() ? "nothing" : chain;
    }

    // Taps the page where it shows `text`, through the view tree from `root` as a finger does;
    // false when the page shows no such text.
    static bool tapText(const std::shared_ptr<WebView>& web, View& root, const std::string& text) {
        auto at = std::make_shared<std::optional<std::optional<Point>>>();  // outlives a wait run out
        findTextInPage(*web, text, [at](std::optional<Point> p) { *at = p; });
        if (!orvi::loopback::runUntil([&] { return at->has_value(); }) || !**at) return false;
        // The room's HUDs cover the screen while they show.
        const Point p = web->convertPointTo(***at, &root);
        if (!orvi::loopback::runUntil([&] { return root.hitTest(p) == web; }, 10)) return false;
        touch::tap(root, p);
        return true;
    }

    std::unique_ptr<orvi::loopback::ApiService> api;
    std::unique_ptr<RoomMember> teacher;
};

INSTANTIATE_TEST_SUITE_P(Tcp, RoomPagesTest, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// The teacher opens the loopback's converted lesson, turns to page 3 and draws on it with a finger:
// the student's document window loads the same document, turns with it and draws the stroke
// through its page's own drawing.
TEST_P(RoomPagesTest, AStudentsDocumentFollowsTheTeachersPagesAndStroke) {
    auto room = enter<StudentInteractiveViewController>(2, kFollowerView);
    auto& from = addTeacher();
    // The class-status page covers the board until the teacher's stream plays; here it does.
    room->interactiveView()->hideRoomStatusView(true);
    room->view()->layoutIfNeeded();

    // The teacher's own page of the document, as its window loads it.
    MemberPage board;
    const std::string url = orvi::board::withPageVersion(api->baseUrl() + "/demo/lesson.pptx", "5.4");
    OVHtmlPptModel opened;
    opened.ID = kDocument;
    opened.url = url;
    opened.docName = "lesson.pptx";
    opened.view = OVHtmlPptModel::kViewOpen;
    board.web->loadRequest(request(url));
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return board.host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::OrviPrepared); }, 30))
        << (board.host->error ? board.host->error->localizedDescription() : chromiumStatus().logPath);

    // Opening gives the window's record; each turn of the teacher's page gives the record its
    // report makes, numbered in sequence, as the teacher's controller makes them.
    orvi::board::PageSequence sequence;
    std::vector<OVHtmlPptModel> records{opened};
    for (int turn = 0; turn < 2; ++turn) {
        const size_t seen = board.host->bodies.size();
        ASSERT_TRUE(FileCtrlJS::callJsNext(board.web));
        ASSERT_TRUE(orvi::loopback::runUntil([&] {
            return board.host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::PptChanged, seen);
        }));
        for (const auto& e : board.host->entries(BoardPage::TeacherDocument, seen))
            if (e.key == PageMessageEntry::Key::PptChanged && e.report)
                records.push_back(orvi::board::pageStateFromReport(*e.report, opened));
    }
    EXPECT_EQ(boardState(board.web)["page"], 3);

    // A drag on the teacher's page draws with its brush and posts the stroke.
    ASSERT_TRUE(FileCtrlJS::callJsBrushWithColorName(board.web, "cd3131", 4));
    const size_t seen = board.host->bodies.size();
    // The brush is set by a script and a finger's events go another way into the page: wait for
    // the brush before the finger comes down, as a user's tap on the pen comes long before.
    ASSERT_EQ(waitForState(board.web, [](const Json& s) { return s["tool"] == "pen"; })["tool"], "pen");
    touch::pan(*board.root, {100, 150}, {380, 150});
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return board.host->has(BoardPage::TeacherDocument, PageMessageEntry::Key::PptPaint, seen); },
        10));
    std::string stroke;
    for (const auto& e : board.host->entries(BoardPage::TeacherDocument, seen))
        if (e.key == PageMessageEntry::Key::PptPaint) stroke = e.text;

    // The room carries them in that order, one right after another.
    for (auto record : records) {
        record.rpcNums = sequence.stamp();
        send(from, 4003, record.toJSONString());
    }
    send(from, 4010, OVBrashModel{.ID = std::string(kDocument), .data = stroke}.toJSONString());

    // The student's window: the document at page 3 of 12 with the teacher's stroke, drawn by its page.
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return room->interactiveView()->searchFileView(kDocument) != nullptr; }));
    auto window = room->interactiveView()->searchFileView(kDocument);
    auto web = window->webView();
    const auto s = waitForState(
        web, [](const Json& s) { return s["page"] == 3 && s["strokes"] == 1 && s["slide"].is_string(); });
    EXPECT_EQ(s["page"], 3) << s.dump();
    EXPECT_EQ(s["pageCount"], 12) << s.dump();
    EXPECT_EQ(s["strokes"], 1) << s.dump();
    EXPECT_EQ(s["slide"], "/demo/lesson.pptx/slide/3.svg") << s.dump();
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return window->pageView()->text() == "3/12"; }))
        << window->pageView()->text();

    // What the student sees: the stroke in the teacher's colour where the teacher drew it, scaled
    // to the student's window.
    room->view()->layoutIfNeeded();
    takeFreshFrames(*room->view());
    auto image = renderView(*room->view(), 1.0);
    ASSERT_TRUE(image);
    for (double x : {150.0, 240.0, 330.0}) {
        const Point p = onCanvas(web, *room->view(), {x, 150}, orvi::pagetest::kWidth);
        EXPECT_TRUE(colourNear(*image, p.x, p.y, rgbOf("#cd3131"))) << x << " → " << p.x << "," << p.y;
    }
    orvi::ViewSnapshot shot(*room->view(), "room_student_document_follows_teacher");
}

// A drag on the teacher's whiteboard goes into its page as a finger's mouse events; the page draws
// it and posts the stroke, the teacher's controller sends it to the room, and a student's main view
// hands it to its own whiteboard page, which draws it in the teacher's colour.
TEST_P(RoomPagesTest, ADragOnTheTeachersWhiteboardIsDrawnOnAStudentsWhiteboard) {
    auto room = enter<TeacherInteractiveViewController>(1, kTeacherView);
    auto teacherBoard = room->interactiveView()->whiteBoardWebView();

    // The student's main view, with its whiteboard page loaded for the room as a student's is.
    auto studentRoot = View::create(Rect{0, 0, 640, 360});
    auto student = OVNewInteractiveView::create(studentRoot->bounds());
    student->setInteractiveUserType(kFollowerView);
    // The class-status page covers the board until the teacher's stream plays; here it does.
    student->hideRoomStatusView(true);
    studentRoot->addSubview(student);
    student->loadWhiteBoardWith(kRoom);
    studentRoot->layoutIfNeeded();
    auto studentBoard = student->whiteBoardWebView();

    EXPECT_TRUE(prepared(waitForState(teacherBoard, prepared)));
    EXPECT_TRUE(prepared(waitForState(studentBoard, prepared)));

    // The teacher takes the pen of the room's main view and drags across the middle of the board.
    room->interactiveView()->openBrush();
    room->view()->layoutIfNeeded();
    const auto pen = waitForState(teacherBoard, [](const Json& s) { return s["tool"] == "pen"; });
    ASSERT_EQ(pen["tool"], "pen") << pen.dump();
    const auto way = wayAcross(*window, teacherBoard);
    ASSERT_TRUE(way) << "a finger at the board's middle meets something else";
    const auto [from, to] = *way;
    touch::pan(*window, from, to);

    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4010).size() == 1; }, 10))
        << boardState(teacherBoard).dump();
    EXPECT_EQ(boardState(teacherBoard)["strokes"], 1);
    const auto stroke = OVBrashModel::fromMessage(rpcs(4010)[0]);
    ASSERT_EQ(stroke.ID, std::optional<std::string>("whiteid"));
    student->updateBrush(stroke);
    const auto s = waitForState(studentBoard, [](const Json& s) { return s["strokes"] == 1; });
    EXPECT_EQ(s["strokes"], 1) << s.dump();

    // Drawn where the teacher's finger went, scaled to the student's board, in the pen's colour.
    const auto drawn = parseJson(*stroke.data).valueOr(Json());
    const double drawnWidth = drawn.value("w", 0.0);
    ASSERT_GT(drawnWidth, 0) << *stroke.data;
    const Point start = teacherBoard->convertPointFrom(from, window.get());
    const Point end = teacherBoard->convertPointFrom(to, window.get());
    takeFreshFrames(*studentRoot);
    auto image = renderView(*studentRoot, 1.0);
    ASSERT_TRUE(image);
    for (double t : {0.2, 0.5, 0.8}) {
        const Point p =
            onCanvas(studentBoard, *studentRoot, {start.x + (end.x - start.x) * t, start.y}, drawnWidth);
        EXPECT_TRUE(colourNear(*image, p.x, p.y, rgbOf(pen["color"].get<std::string>())))
            << t << " → " << p.x << "," << p.y;
    }
    orvi::ViewSnapshot shot(*studentRoot, "room_student_whiteboard_teachers_drag");
}

// A finger on the teacher's document window, as it lands on the screen: with the pen of the
// board's tools on, its drag reaches the page whole (press, moves, release), which draws the line
// and posts it, and the teacher's controller sends it to the room, the window staying where it is;
// with no tool the same drag moves the window and draws nothing, and a pinch resizes it.
TEST_P(RoomPagesTest, AFingerOnTheTeachersDocumentWindowDrawsWithThePenAndMovesItWithout) {
    auto room = enter<TeacherInteractiveViewController>(1, kTeacherView);
    auto main = room->interactiveView();
    main->hideRoomStatusView(true);  // as while the teacher's stream plays
    // The document list page's pick of the converted lesson.
    room->openListFile(
        {{"orviOpenFile",
          {{"name", "lesson.pptx"}, {"type", "ppt"}, {"url", api->baseUrl() + "/demo/lesson.pptx"}}}});
    ASSERT_EQ(main->getAllFileView().size(), 1u);
    auto opened = main->getAllFileView().front();
    const std::string id = opened->pptModel()->ID.value_or("");
    auto web = opened->webView();
    window->layoutIfNeeded();
    ASSERT_TRUE(waitForState(web, [](const Json& s) { return s["slide"].is_string(); })["slide"].is_string())
        << chromiumStatus().logPath;

    // The pen, as the board's tools give it to every page.
    main->openBrush();
    const auto pen = waitForState(web, [](const Json& s) { return s["tool"] == "pen"; });
    ASSERT_EQ(pen["tool"], "pen") << pen.dump();
    window->layoutIfNeeded();
    const auto way = wayAcross(*window, web);
    ASSERT_TRUE(way) << "a finger at the board's middle meets something else";
    const auto [from, to] = *way;
    const Rect placed = opened->frame();
    touch::pan(*window, from, to);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4010).size() == 1; }, 10))
        << boardState(web).dump();
    EXPECT_EQ(boardState(web)["strokes"], 1);
    EXPECT_EQ(opened->frame(), placed) << "the pen keeps the window in place";
    const auto stroke = OVBrashModel::fromMessage(rpcs(4010)[0]);
    EXPECT_EQ(stroke.ID, std::optional<std::string>(id));
    // A line from where the finger came down to where it was lifted, not a dot.
    const auto drawn = parseJson(stroke.data.value_or("")).valueOr(Json());
    const auto points = drawn.value("points", Json::array());
    ASSERT_GE(points.size(), 2u) << stroke.data.value_or("");
    const double drawnWidth = drawn.value("w", 0.0);
    ASSERT_GT(drawnWidth, 0) << stroke.data.value_or("");
    // The finger went across 40% of the page's view; the surface is at most as wide.
    EXPECT_GT(points.back()[0].get<double>() - points.front()[0].get<double>(), drawnWidth * 0.3)
        << stroke.data.value_or("");
    // What the teacher sees: the line in the pen's colour where the page says it went.
    window->layoutIfNeeded();
    takeFreshFrames(*window);
    auto image = renderView(*window, 1.0);
    ASSERT_TRUE(image);
    const Point first{points.front()[0].get<double>(), points.front()[1].get<double>()};
    const Point last{points.back()[0].get<double>(), points.back()[1].get<double>()};
    for (double t : {0.2, 0.5, 0.8}) {
        const Point p = onCanvas(
            web, *window, {first.x + (last.x - first.x) * t, first.y + (last.y - first.y) * t}, drawnWidth);
        EXPECT_TRUE(colourNear(*image, p.x, p.y, rgbOf(pen["color"].get<std::string>())))
            << t << " → " << p.x << "," << p.y;
    }
    orvi::ViewSnapshot shot(*window, "room_teacher_document_window_pen_drag");

    // No tool: the drag moves the window by the finger's way and draws nothing.
    main->closeBrush();
    ASSERT_NE(waitForState(web, [](const Json& s) { return s["tool"] != "pen"; })["tool"], "pen");
    const Point grip = opened->convertPointTo(
        Point{opened->bounds().width() / 2, opened->bounds().height() / 2}, window.get());
    touch::pan(*window, grip, {grip.x - 40, grip.y - 20});
    EXPECT_EQ(opened->frame().origin, (Point{placed.x() - 40, placed.y() - 20}))
        << ::testing::PrintToString(opened->frame()) << " from " << ::testing::PrintToString(placed);
    EXPECT_EQ(opened->frame().size, placed.size);
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(boardState(web)["strokes"], 1);
    EXPECT_EQ(rpcs(4010).size(), 1u);

    // A pinch resizes it within the main view.
    const Rect moved = opened->frame();
    const Point middle = opened->convertPointTo(
        Point{opened->bounds().width() / 2, opened->bounds().height() / 2}, window.get());
    touch::pinch(*window, middle, 80, 120);
    EXPECT_GT(opened->frame().width(), moved.width());
    EXPECT_GT(opened->frame().height(), moved.height());
    EXPECT_LE(opened->frame().width(), main->bounds().width());
    EXPECT_LE(opened->frame().height(), main->bounds().height());
    EXPECT_EQ(boardState(web)["strokes"], 1);
}

// The answer card opens on the student as its page, the question the teacher's card put comes in
// through it, and the option the student taps there reaches the teacher's card, which counts it.
TEST_P(RoomPagesTest, AStudentsAnswerFromTheCardsPageReachesTheTeachersCard) {
    auto room = enter<StudentInteractiveViewController>(2, kFollowerView);
    auto& from = addTeacher();
    room->interactiveView()->hideRoomStatusView(true);  // as while the teacher's stream plays

    // The teacher's card: the room's card view with the teacher's page.
    auto teacherRoot = View::create(Rect{0, 0, 375, 667});
    auto teacherCard = OVH5AnswerView::create(Rect{40, 100, 290, 300});
    teacherRoot->addSubview(teacherCard);
    std::vector<Json> teacherSent;
    bool teacherLoaded = false;
    teacherCard->setWebBlock([&](OVH5AnswerView&, WebView&, UserContentController&, const ScriptMessage& m) {
        if (!m.body.is_object()) return;
        if (m.body.contains("clickerSend")) teacherSent.push_back(m.body["clickerSend"]);
        if (m.body.contains("clickerAction") && m.body["clickerAction"].value("type", "") == "loaded")
            teacherLoaded = true;
    });
    teacherCard->loadType(0);
    teacherRoot->layoutIfNeeded();
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return teacherLoaded; }, 30)) << chromiumStatus().logPath;

    // The teacher puts an A–D question from its page; the room carries it as 4026.
    ASSERT_TRUE(tapText(teacherCard->webView(), *teacherRoot, "发布 A–D 单选题"));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return teacherSent.size() == 1; }));
    const Json question = teacherSent[0];
    ASSERT_EQ(question.value("type", ""), "question");
    send(from, 4026, question.dump());

    // The student's card opens with the student's page, which shows the question's options.
    std::shared_ptr<OVH5AnswerView> card;
    ASSERT_TRUE(orvi::loopback::runUntil([&] {
        card = BusinessLogic::taggedSubview<OVH5AnswerView>(*room->view(), 2800);
        return card != nullptr;
    }));
    room->view()->layoutIfNeeded();
    const auto options = [&] {
        return eval(card->webView(),
                    "Array.from(document.querySelectorAll('#options button'))"
                    ".map(function (b) { return b.textContent; })");
    };
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] {
            return options() == Json{"A", "B", "C", "D"};
        },
        30))
        << options().dump();
    EXPECT_TRUE(card->webView()->url()->starts_with("file:///")) << *card->webView()->url();
    EXPECT_TRUE(card->webView()->url()->ends_with("/student.html")) << *card->webView()->url();

    // The student taps "B": the page sends the answer, and the room carries it to the teacher.
    ASSERT_TRUE(tapText(card->webView(), *window, "B"));
    std::string answer;
    ASSERT_TRUE(orvi::loopback::runUntil([&] {
        for (const auto& m : received(from, 4026))
            if (parseJson(m).valueOr(Json()).value("type", "") == "answer") answer = m;
        return !answer.empty();
    }));
    const Json sent = parseJson(answer).valueOr(Json());
    EXPECT_EQ(sent["option"], "B");
    EXPECT_EQ(sent["id"], question["id"]);
    EXPECT_EQ(eval(card->webView(), "document.getElementById('status').textContent"), "已提交");

    // The teacher's card takes the answer as the room hands it in, and counts it.
    ASSERT_TRUE(FileCtrlJS::callJsOrviClicker(teacherCard->webView(), answer));
    const auto tally = [&] {
        return eval(teacherCard->webView(),
                    "Array.from(document.querySelectorAll('#tally tr')).map(function (r)"
                    " { return r.cells[0].textContent + '=' + r.cells[1].textContent; })");
    };
    EXPECT_TRUE(orvi::loopback::runUntil([&] {
        return tally() == Json{"A=0", "B=1", "C=0", "D=0"};
    })) << tally().dump();

    orvi::ViewSnapshot shot(*room->view(), "room_student_answer_card_open");

    // A question whose texts try to end the script's literal or the page's markup reaches the
    // page as text: shown as it stands, and nothing of it runs.
    const std::string hostile = R"(");window.pwned=1;(" </script><img src=x onerror="window.pwned=1">)";
    send(from, 4026,
         Json{{"type", "question"}, {"id", "q2"}, {"title", hostile}, {"options", {"A", "</b>"}}}.dump());
    EXPECT_TRUE(orvi::loopback::runUntil([&] {
        return eval(card->webView(), "document.getElementById('question').textContent") == hostile;
    })) << eval(card->webView(), "document.getElementById('question').textContent").dump();
    EXPECT_EQ(options(), (Json{"A", "</b>"}));
    EXPECT_EQ(eval(card->webView(), "typeof window.pwned"), "undefined");
}

// What a misbehaving page or peer does is refused or logged, and the room goes on: a page script
// that throws, page messages of the wrong types, a document page that never says it is prepared,
// and a peer's record or stroke that tries to load or run something of its own.
TEST_P(RoomPagesTest, MisbehavingPagesAndPeersLeaveTheRoomGoingOn) {
    auto room = enter<StudentInteractiveViewController>(2, kFollowerView);
    auto& from = addTeacher();
    auto board = room->interactiveView()->whiteBoardWebView();
    ASSERT_TRUE(prepared(waitForState(board, prepared)));

    // A script of the page that throws: its line reaches the room's log.
    board->evaluateJavaScript("setTimeout(function () { no_such_function(); }, 0)", nullptr);
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return logged("no_such_function"); }));

    // Keys whose values have the wrong type, and bodies that are not objects, count for nothing: no
    // logger line, no stroke sent. A good logger line after them marks that they have all arrived.
    const size_t lines = recordsOf(kLoggerRecord).size();
    for (const Json& body :
         {Json{{"orviLogger", Json{{"x", 1}}}}, Json{{"pptPaint", 5}}, Json{{"pptPaintLive", Json::array()}},
          Json{{"orviPrepared", 1}}, Json("pptPaint"), Json::array({"orviLogger", "x"})})
        postMessageFromPage(*board, "orvi", body);
    postMessageFromPage(*board, "orvi", Json{{"orviLogger", "marker"}});
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return logged("marker"); }));
    EXPECT_EQ(recordsOf(kLoggerRecord).size(), lines + 1);

    // A document page that loads but never says it is prepared: its window opens and shows it;
    // nothing waits for it, and the next document is followed as usual.
    api->server().on("GET", "/silent.html",
                     orvi::loopback::Reply::text("<!DOCTYPE html><title>silent</title><p>silent</p>",
                                                 "text/html; charset=utf-8"));
    OVHtmlPptModel silent;
    silent.ID = "silent";
    silent.url = api->baseUrl() + "/silent.html";
    silent.view = OVHtmlPptModel::kViewOpen;
    send(from, 4003, silent.toJSONString());
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] {
            auto w = room->interactiveView()->searchFileView("silent");
            return w && w->webView()->title() == std::optional<std::string>("silent");
        },
        30));
    OVHtmlPptModel lesson;
    lesson.ID = kDocument;
    lesson.url = orvi::board::withPageVersion(api->baseUrl() + "/demo/lesson.pptx", "5.4");
    lesson.view = OVHtmlPptModel::kViewOpen;
    lesson.page = 2;
    lesson.count = 12;
    lesson.rpcNums = 1;
    send(from, 4003, lesson.toJSONString());
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return room->interactiveView()->searchFileView(kDocument) != nullptr; }));
    auto document = room->interactiveView()->searchFileView(kDocument);
    const auto s = waitForState(document->webView(), [](const Json& s) { return s["page"] == 2; });
    EXPECT_EQ(s["page"], 2) << s.dump();
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return document->pageView()->text() == "2/12"; }))
        << document->pageView()->text();

    // A peer's records with addresses that are not web pages open nothing; strokes written to break
    // out of their quotes reach the page whole, as text it refuses, and nothing of them runs.
    for (const char* url : {"file:///etc/passwd", "javascript:window.pwned=1", "chrome://version"}) {
        OVHtmlPptModel record;
        record.ID = std::string("peer-") + url;
        record.url = url;
        record.view = OVHtmlPptModel::kViewOpen;
        send(from, 4003, record.toJSONString());
    }
    for (const char* data : {R"(");window.pwned=1;(")", R"(');window.pwned=1;(')",
                             "</script><script>window.pwned=1</script>", "`${window.pwned=1}`"})
        send(from, 4010,
             OVBrashModel{.ID = std::string("whiteid"), .data = std::string(data)}.toJSONString());
    // A good stroke after them marks that they have all arrived.
    send(from, 4010,
         OVBrashModel{.ID = std::string("whiteid"), .data = std::string(R"({"points":[[10,10],[60,10]]})")}
             .toJSONString());
    const auto after = waitForState(board, [](const Json& s) { return s["strokes"] == 1; });
    EXPECT_EQ(after["strokes"], 1) << after.dump();
    EXPECT_EQ(eval(board, "typeof window.pwned"), "undefined");
    EXPECT_TRUE(logged("stroke is not JSON"));
    for (const char* url : {"file:///etc/passwd", "javascript:window.pwned=1", "chrome://version"})
        EXPECT_EQ(room->interactiveView()->searchFileView(std::string("peer-") + url), nullptr) << url;
}

// The teacher's document list pop-up loads the room's list page, which shows the loopback's
// documents. A tap on a document that cannot be converted shows the conversion's message as the
// page's alert and opens nothing, the list staying open; a tap on "lesson.pptx" (a finger on the
// page, as a user taps it) converts it, closes the list and opens its window at page 1 of 12.
TEST_P(RoomPagesTest, TheTeachersDocumentListOpensTheDocumentTappedOnIt) {
    auto room = enter<TeacherInteractiveViewController>(1, kTeacherView);
    room->showView();
    std::shared_ptr<OVWebPPTListView> list;
    for (const auto& sub : room->view()->subviews())
        if (auto l = std::dynamic_pointer_cast<OVWebPPTListView>(sub)) list = l;
    ASSERT_TRUE(list);
    window->layoutIfNeeded();
    auto web = list->webView();
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return eval(web, "document.body && document.body.dataset.ready === 'true'") == true; }, 30))
        << web->url().value_or("") << " " << chromiumStatus().logPath;
    EXPECT_EQ(
        web->url().value_or("").rfind(api->baseUrl() + "/client_cdn/h5/document_list.m.html?login_id=", 0),
        0u)
        << web->url().value_or("");
    EXPECT_EQ(
        eval(web, "Array.from(document.querySelectorAll('.name'), function (n) { return n.textContent; })"),
        (Json{"lesson.pptx", "welcome.pptx", "damaged.pptx", "picture.png", "tone.mp3", "pattern.mp4"}));

    ASSERT_TRUE(tapText(web, *window, "damaged.pptx"));
    ASSERT_TRUE(orvi::loopback::runUntil([&] {
        auto hud = ProgressHUD::HUDForView(*window);
        return hud && hud->labelText() == "alert message 文档转换失败";
    }));
    EXPECT_TRUE(list->isShowing());
    EXPECT_TRUE(room->interactiveView()->getAllFileView().empty());
    EXPECT_EQ(eval(web, "document.querySelector('li.failed .name').textContent"), "damaged.pptx");
    // What the teacher sees: the list over the board, the failed row marked in red.
    window->layoutIfNeeded();
    takeFreshFrames(*window);
    auto image = renderView(*window, 1.0);
    ASSERT_TRUE(image);
    const auto box = eval(web,
                          "(function () { var r = document.querySelector('li.failed .state')"
                          ".getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()");
    ASSERT_TRUE(box.is_array() && box.size() == 4) << box.dump();
    const Point topLeft =
        web->convertPointTo(Point{box[0].get<double>(), box[1].get<double>()}, window.get());
    const Point bottomRight =
        web->convertPointTo(Point{box[2].get<double>(), box[3].get<double>()}, window.get());
    int red = 0;  // the message in the list's red (#cd3131)
    for (double y = topLeft.y; y < bottomRight.y; y += 1)
        for (double x = topLeft.x; x < bottomRight.x; x += 1)
            if (const auto c = rgbAt(*image, x, y); c.r > 150 && c.g < 120 && c.b < 120) ++red;
    EXPECT_GT(red, 10) << box.dump();
    orvi::ViewSnapshot shot(*window, "room_teacher_document_list");
    if (auto hud = ProgressHUD::HUDForView(*window)) hud->hideAnimated(false);  // gone by itself after 2 s

    ASSERT_TRUE(tapText(web, *window, "lesson.pptx"));
    ASSERT_TRUE(
        orvi::loopback::runUntil([&] { return !room->interactiveView()->getAllFileView().empty(); }, 15));
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return list->superview() == nullptr; }));
    auto opened = room->interactiveView()->getAllFileView().front();
    ASSERT_TRUE(opened->pptModel());
    EXPECT_EQ(opened->pptModel()->docName, "lesson.pptx");
    EXPECT_EQ(opened->pptModel()->url.value_or("").rfind(api->baseUrl() + "/demo/lesson.pptx?", 0), 0u)
        << opened->pptModel()->url.value_or("");
    EXPECT_NE(opened->pptModel()->url.value_or("").find("ptv="), std::string::npos)
        << opened->pptModel()->url.value_or("");
    const auto s = waitForState(opened->webView(), [](const Json& s) { return s["slide"].is_string(); });
    EXPECT_EQ(s["page"], 1) << s.dump();
    EXPECT_EQ(s["pageCount"], 12) << s.dump();
    // Its page buttons turn it, and the window says where it is.
    opened->nextAction();
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return opened->pageView()->text() == "2/12"; }))
        << opened->pageView()->text();
}

// ---- A new document and the board's operations, through the room ----------------------------------

// A follower's main view of its own, as a student's device shows the room: its whiteboard page
// loaded for the room (when the test looks at it), its document windows opened by the page
// records it is handed.
struct FollowerView {
    std::shared_ptr<View> root = View::create(Rect{0, 0, 640, 360});
    std::shared_ptr<OVNewInteractiveView> view = OVNewInteractiveView::create(root->bounds());
    explicit FollowerView(const std::optional<std::string>& whiteboardRoom) {
        view->setInteractiveUserType(kFollowerView);
        view->hideRoomStatusView(true);  // as while the teacher's stream plays
        root->addSubview(view);
        if (whiteboardRoom) view->loadWhiteBoardWith(*whiteboardRoom);
        root->layoutIfNeeded();
    }
};

// The picture of `root` once `shows` finds in it what it looks for (the browser's frame of a page
// can come a moment after the page's state has changed), or the last one taken (10 s).
std::shared_ptr<Image> renderedShowing(View& root, const std::function<bool(const Image&)>& shows) {
    std::shared_ptr<Image> image;
    orvi::loopback::runUntil(
        [&] {
            root.layoutIfNeeded();
            takeFreshFrames(root);
            image = renderView(root, 1.0);
            if (image && shows(*image)) return true;
            RunLoop::main().runFor(0.05);
            return false;
        },
        10);
    return image;
}

// The teacher's document list open in the room, its page ready; null when it is not.
std::shared_ptr<OVWebPPTListView> openList(TeacherInteractiveViewController& room, View& window) {
    room.showView();
    std::shared_ptr<OVWebPPTListView> list;
    for (const auto& sub : room.view()->subviews())
        if (auto l = std::dynamic_pointer_cast<OVWebPPTListView>(sub)) list = l;
    if (!list) return nullptr;
    window.layoutIfNeeded();
    if (!orvi::loopback::runUntil(
            [&] {
                return orvi::pagetest::evaluate(list->webView(),
                                                "document.body && document.body.dataset.ready === 'true'") ==
                       true;
            },
            30))
        return nullptr;
    return list;
}

// The teacher opens the lesson from its list: once the document's page is ready it is at page 1
// of 12 on the teacher's window and the room hears it (4003) at once, so the stroke the teacher
// then draws on page 1 reaches a student's window; a student who comes later opens the document
// from that record alone and finds the stroke there, kept for the document in the room.
TEST_P(RoomPagesTest, ATeachersNewDocumentReachesTheRoomFromItsFirstPage) {
    auto room = enter<TeacherInteractiveViewController>(1, kTeacherView);
    auto list = openList(*room, *window);
    ASSERT_TRUE(list) << chromiumStatus().logPath;
    ASSERT_TRUE(tapText(list->webView(), *window, "lesson.pptx"));
    ASSERT_TRUE(
        orvi::loopback::runUntil([&] { return !room->interactiveView()->getAllFileView().empty(); }, 15));
    auto opened = room->interactiveView()->getAllFileView().front();
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return opened->pageView()->text() == "1/12"; }, 30))
        << opened->pageView()->text();

    // The record the room heard: page 1 of 12 of the document at its address, without the ids the
    // teacher's own page has.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !rpcs(4003).empty(); }, 10));
    const auto record = OVHtmlPptModel::fromMessage(rpcs(4003).front());
    EXPECT_EQ(record.ID, opened->pptModel()->ID);
    EXPECT_EQ(record.view, OVHtmlPptModel::kViewOpen);
    EXPECT_EQ(record.page, 1);
    EXPECT_EQ(record.count, 12);
    EXPECT_EQ(record.url, opened->pptModel()->url);
    EXPECT_EQ(record.url.value_or("").find("room_id="), std::string::npos) << record.url.value_or("");
    EXPECT_EQ(rpcs(4003).size(), 1u);  // the page told back its own report reports nothing more

    // A student's window opens on that record.
    FollowerView student(std::nullopt);
    student.view->updateFilePage(record);
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return student.view->searchFileView(record.ID.value_or("")) != nullptr; }));

    // The teacher takes the pen and drags across page 1 of the document's window. (The window's
    // own move recogniser is held off for the drag: it takes a drag over the window after its
    // first point, pen or not, and the page would draw only a dot.)
    auto teacherPage = opened->webView();
    room->interactiveView()->openBrush();
    ASSERT_EQ(waitForState(teacherPage, [](const Json& s) { return s["tool"] == "pen"; })["tool"], "pen");
    window->layoutIfNeeded();
    const Rect area = teacherPage->convertRectTo(teacherPage->bounds(), window.get());
    const Point from{area.x() + area.width() * 0.25, area.y() + area.height() * 0.8};
    const Point to{area.x() + area.width() * 0.75, from.y};
    orvi::loopback::runUntil([&] { return window->hitTest(from) == teacherPage; }, 10);
    ASSERT_EQ(window->hitTest(from), teacherPage);
    for (const auto& g : opened->gestureRecognizers()) g->setEnabled(false);
    touch::pan(*window, from, to);
    for (const auto& g : opened->gestureRecognizers()) g->setEnabled(true);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4010).size() == 1; }, 10))
        << boardState(teacherPage).dump();
    const auto stroke = OVBrashModel::fromMessage(rpcs(4010)[0]);
    EXPECT_EQ(stroke.ID, record.ID);
    EXPECT_EQ(parseJson(stroke.data.value_or("")).valueOr(Json())["page"], 1);
    const auto points = parseJson(stroke.data.value_or("")).valueOr(Json())["points"];
    ASSERT_GE(points.size(), 2u) << *stroke.data;  // moves the browser has coalesced count once
    EXPECT_GT(points.back()[0].get<double>() - points.front()[0].get<double>(), 100) << *stroke.data;

    // The student's window draws it on page 1.
    student.view->updateBrush(stroke);
    auto studentPage = student.view->searchFileView(record.ID.value_or(""))->webView();
    auto s = waitForState(studentPage, [](const Json& s) { return s["strokes"] == 1; });
    EXPECT_EQ(s["page"], 1) << s.dump();
    EXPECT_EQ(s["strokes"], 1) << s.dump();

    // A student who comes later is handed the record only (the room keeps no strokes): its page
    // draws the stroke the service kept for the document.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return boardState(teacherPage)["keeping"] == 0; }, 10));
    FollowerView late(std::nullopt);
    late.view->updateFilePage(record);
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return late.view->searchFileView(record.ID.value_or("")) != nullptr; }));
    auto latePage = late.view->searchFileView(record.ID.value_or(""))->webView();
    s = waitForState(latePage, [](const Json& s) { return s["kept"] == true && s["slide"].is_string(); });
    EXPECT_EQ(s["strokes"], 1) << s.dump();
    EXPECT_EQ(s["strokeColor"], "#cd3131") << s.dump();
    const auto at = s["strokeAt"];
    ASSERT_TRUE(at.is_array()) << s.dump();
    const Point p =
        latePage->convertPointTo(Point{at[0].get<double>(), at[1].get<double>()}, late.root.get());
    const auto image = renderedShowing(
        *late.root, [&](const Image& i) { return colourNear(i, p.x, p.y, rgbOf("#cd3131")); });
    ASSERT_TRUE(image);
    EXPECT_TRUE(colourNear(*image, p.x, p.y, rgbOf("#cd3131"))) << p.x << "," << p.y;
    orvi::ViewSnapshot shot(*late.root, "room_late_student_document_first_page_stroke");
}

// The teacher draws on the whiteboard, presses the clear button and puts the list's picture on
// the board: each goes to the room as the whiteboard page's stroke message (4010), and a student's
// whiteboard, and one loaded later, end with the picture and without the cleared stroke. The list's
// sound opens a courseware window and is announced to the room.
TEST_P(RoomPagesTest, ATeachersClearAndPictureReachTheRoomAndLaterStudents) {
    auto room = enter<TeacherInteractiveViewController>(1, kTeacherView);
    auto teacherBoard = room->interactiveView()->whiteBoardWebView();
    FollowerView student(kRoom);
    ASSERT_TRUE(prepared(waitForState(teacherBoard, prepared)));
    ASSERT_TRUE(prepared(waitForState(student.view->whiteBoardWebView(), prepared)));

    // A stroke across the top of the teacher's board.
    room->interactiveView()->openBrush();
    ASSERT_EQ(waitForState(teacherBoard, [](const Json& s) { return s["tool"] == "pen"; })["tool"], "pen");
    const Rect area = teacherBoard->convertRectTo(teacherBoard->bounds(), window.get());
    const Point from{area.x() + area.width() * 0.3, area.y() + area.height() * 0.1};
    const Point to{area.x() + area.width() * 0.7, from.y};
    orvi::loopback::runUntil([&] { return window->hitTest(from) == teacherBoard; }, 10);
    ASSERT_EQ(window->hitTest(from), teacherBoard);
    touch::pan(*window, from, to);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4010).size() == 1; }, 10));

    // The clear button, then the picture from the list.
    room->interactiveView()->deleteBtnAction();
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4010).size() == 2; }, 10));
    auto list = openList(*room, *window);
    ASSERT_TRUE(list);
    ASSERT_TRUE(tapText(list->webView(), *window, "picture.png"));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4010).size() == 3; }, 10));
    EXPECT_TRUE(room->interactiveView()->getAllFileView().empty());  // a picture opens no window
    EXPECT_TRUE(rpcs(4003).empty());

    std::vector<OVBrashModel> sent;
    for (const auto& m : rpcs(4010)) sent.push_back(OVBrashModel::fromMessage(m));
    for (const auto& op : sent) EXPECT_EQ(op.ID, std::optional<std::string>("whiteid"));
    EXPECT_TRUE(sent[1].data.value_or("").starts_with("orvi-clear?")) << sent[1].data.value_or("");
    EXPECT_TRUE(sent[2].data.value_or("").starts_with("orvi-image?")) << sent[2].data.value_or("");

    // The student's whiteboard takes them in order.
    for (const auto& op : sent) student.view->updateBrush(op);
    // A student who comes later: its whiteboard reads what the service kept.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return boardState(teacherBoard)["keeping"] == 0; }, 10));
    FollowerView late(kRoom);
    for (auto* member : {&student, &late}) {
        auto board = member->view->whiteBoardWebView();
        const auto s =
            waitForState(board, [](const Json& s) { return s["kept"] == true && s["imagesShown"] == 1; });
        EXPECT_EQ(s["strokes"], 0) << s.dump();
        EXPECT_EQ(s["images"], 1) << s.dump();
        // The picture's red bar left of the board's middle; no stroke where the teacher drew.
        const Rect shown = board->convertRectTo(board->bounds(), member->root.get());
        const Point bar{shown.x() + shown.width() / 2 - 130, shown.y() + shown.height() / 2 + 60};
        const auto stroked = [&](const Image& i, double t) {
            const auto c = rgbAt(i, shown.x() + shown.width() * t, shown.y() + shown.height() * 0.1);
            return c.r > 150 && c.g < 100 && c.b < 100;
        };
        const auto looks = [&](const Image& i) {
            const auto red = rgbAt(i, bar.x, bar.y);
            return red.r > 200 && red.g < 60 && red.b < 60 && !stroked(i, 0.3) && !stroked(i, 0.5) &&
                   !stroked(i, 0.7);
        };
        const auto image = renderedShowing(*member->root, looks);
        ASSERT_TRUE(image);
        const auto red = rgbAt(*image, bar.x, bar.y);
        EXPECT_TRUE(red.r > 200 && red.g < 60 && red.b < 60) << red.r << "," << red.g << "," << red.b;
        for (double t : {0.3, 0.5, 0.7}) EXPECT_FALSE(stroked(*image, t)) << "the cleared stroke at " << t;
    }
    orvi::ViewSnapshot shotStudent(*student.root, "room_student_whiteboard_cleared_picture");
    orvi::ViewSnapshot shotLate(*late.root, "room_late_student_whiteboard_cleared_picture");

    // The list's sound: a courseware window (audio), announced to the room as view 3.
    list = openList(*room, *window);
    ASSERT_TRUE(list);
    ASSERT_TRUE(tapText(list->webView(), *window, "tone.mp3"));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return rpcs(4003).size() == 1; }, 10));
    const auto media = OVHtmlPptModel::fromMessage(rpcs(4003)[0]);
    EXPECT_EQ(media.view, OVHtmlPptModel::kViewMedia);
    ASSERT_TRUE(media.media);
    EXPECT_TRUE(media.media->isAudio);
    EXPECT_EQ(media.url, api->baseUrl() + "/courseware/tone.mp3");
    ASSERT_EQ(room->interactiveView()->getAllFileView().size(), 1u);
    EXPECT_EQ(room->interactiveView()->getAllFileView().front()->viewType(), 5);
}

// ---- Embedded frames ---------------------------------------------------------------------------

// A document that embeds a page of another site (the same server as 127.0.0.1) and one of its own
// site in the teacher's window: each embedded page posts a stroke and a log line, twice, and none
// of it reaches the class or the room's log; each frame is logged once. The document's own stroke,
// drawn once everything has loaded, is sent as usual.
TEST_P(RoomPagesTest, StrokesOfEmbeddedFramesNeverReachTheClass) {
    ScopedLogCapture logs;
    auto room = enter<TeacherInteractiveViewController>(1, kTeacherView);
    const std::string foreign = "https://127.0.0.1:" + std::to_string(api->server().port()) + "/embedded";
    const auto html = [](const std::string& body) {
        return orvi::loopback::Reply::text("<!doctype html><meta charset=utf-8>" + body, "text/html");
    };
    api->server().on("GET", "/embedded",
                     html("<script>for (var i = 0; i < 2; ++i) webkit.messageHandlers.orvi.postMessage("
                          "{pptPaint: 'from ' + location.host, orviLogger: 'embedded ' + location.host});"
                          "</script>"));
    api->server().on("GET", "/framed",
                     html("<iframe src=\"" + foreign +
                          "\"></iframe><iframe src=/embedded></iframe><script>"
                          "addEventListener('load', function () {"
                          "webkit.messageHandlers.orvi.postMessage({pptPaint: 'own'}); });</script>"));
    OVHtmlPptModel record;
    record.ID = kDocument;
    record.url = api->baseUrl() + "/framed";
    record.view = OVHtmlPptModel::kViewOpen;
    record.docName = "framed";
    room->interactiveView()->addFile(record);
    ASSERT_TRUE(room->interactiveView()->searchFileView(kDocument));

    const auto refused = [&] { return orvi::test::refusedFrameLines(logs, "document window"); };
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return refused() >= 2 && !rpcs(4010).empty(); }, 30))
        << chromiumStatus().logPath;
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(refused(), 2u);
    EXPECT_EQ(rpcs(4010), std::vector<std::string>{R"({"id":"doc-1","data":"own"})"});
    EXPECT_TRUE(logs.contains("a sub-frame at https://127.0.0.1:"));
    EXPECT_TRUE(logs.contains("a sub-frame at https://localhost:"));
    for (const auto& line : recordsOf(kLoggerRecord))
        EXPECT_EQ(line.find("embedded"), std::string::npos) << line;
}

}  // namespace
