/*
 * Exercises a document window placed in a 1024 × 576 parent and checks what can be seen from
 * outside: frames, alphas, the scripts evaluated in its page, and the blocks and notifications it
 * fires. Tests act through setters, simulated touches on the parent, or a scripted web view
 * standing in for the page. Three things happen only on request: layout through layoutIfNeeded,
 * timed work such as fades through advance, and main-queue work through drain. A check placed
 * before the matching call sees the earlier state, and several tests rely on that.
 */
#include "live/board/OVGestureWebView.h"
#include "platform/av/FakePlayer.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Matches by prefix, so "orviWinResize" counts the calls for every size. The list of scripts grows
// over the whole test, so callers compare with a count taken earlier instead of expecting a small
// absolute number.
int countScripts(platform::WebView& web, const std::string& prefix) {
    auto scripts = scripted(web)->evaluatedScripts();
    return static_cast<int>(std::count_if(scripts.begin(), scripts.end(),
                                          [&](const std::string& s) { return s.starts_with(prefix); }));
}

// Fills just the two fields these tests read back: the ID in the close notification and the name
// as the overlay's title.
OVHtmlPptModel record(std::string id, std::string name) {
    OVHtmlPptModel m;
    m.ID = std::move(id);
    m.docName = std::move(name);
    return m;
}

// A parent that writes down the touch calls coming up from the page of its window, one letter a
// call: B began, M moved, E ended, C cancelled.
class TouchCalls : public platform::View {
public:
    using platform::View::View;
    // Grows until a test clears it, so it has to be emptied between gestures. The touch lists are
    // ignored: a letter stands for a call, not for a finger.
    std::string calls;
    void touchesBegan(const platform::TouchList&) override { calls += 'B'; }
    void touchesMoved(const platform::TouchList&) override { calls += 'M'; }
    void touchesEnded(const platform::TouchList&) override { calls += 'E'; }
    void touchesCancelled(const platform::TouchList&) override { calls += 'C'; }
};

class DocumentWindowTest : public orvi::loopback::VirtualClockTest {
protected:
    // The base fixture goes first so that the rest runs on its virtual clock. The 640 × 360 frame
    // is exactly 0.625 of the parent, the smallest size a pinch allows, and user type 0 with view
    // type 0 is the starting state every test builds on.
    void SetUp() override {
        VirtualClockTest::SetUp();
        parent->setBackgroundColor(Color::rgb255(0x30, 0x30, 0x30));
        parent->addSubview(window);
        window->setFrame({100, 100, 640, 360});
        window->setUserType(0);
        window->setViewType(0);
        parent->layoutIfNeeded();
    }
    // Drops the views while the base fixture is still set up; as plain members they would live on
    // until after its TearDown. The parent also owns the window as a subview, so both references
    // have to go.
    void TearDown() override {
        window.reset();
        parent.reset();
        VirtualClockTest::TearDown();
    }
    platform::WebView& web() { return *window->webView(); }
    // Starts a load and lets the queued main-loop work run, but does not finish it: the page
    // counts as loading until the test calls simulateLoadFinished.
    void load(const std::string& url) {
        platform::UrlRequest request;
        request.url = url;
        web().loadRequest(request);
        platform::RunLoop::main().drain();
    }

    // Declared ahead of the views on purpose: members are built in order and destroyed in reverse,
    // so the fake item maker is there before the window is created and outlives it.
    platform::FakePlayerItemMaker fakes;
    std::shared_ptr<platform::View> parent = platform::View::create({0, 0, 1024, 576});
    std::shared_ptr<OVGestureWebView> window = OVGestureWebView::create();
};

TEST_F(DocumentWindowTest, PartsAreBuiltInOrderWithTheirLook) {
    EXPECT_EQ(window->backgroundColor(), Color::rgb255(0xf7, 0xf7, 0xf7));
    EXPECT_EQ(window->layer().shadowOpacity, 0.5);
    EXPECT_EQ(window->layer().shadowOffset, (platform::Size{1, 1}));
    // Subview order is also stacking order, later ones on top, so a part inserted elsewhere fails
    // here even if its frame is right.
    const std::vector<std::shared_ptr<platform::View>> order = {
        window->webView(),         window->contentType3VideoView(),
        window->playerAudioView(), window->playerVideoView(),
        window->nextBtn(),         window->previousBtn(),
        window->pageView(),        window->closeBtn(),
        window->titleLB()};
    EXPECT_EQ(window->subviews(), order);
    // Centred vertically: (360 − 47) / 2 = 156.5. The next button mirrors it from the right edge:
    // 640 − 10 − 47 = 583.
    EXPECT_EQ(window->previousBtn()->frame(), (Rect{10, 156.5, 47, 47}));
    EXPECT_EQ(window->nextBtn()->frame(), (Rect{583, 156.5, 47, 47}));
    EXPECT_EQ(window->pageView()->frame(), (Rect{12, 337, 32, 12}));
    EXPECT_EQ(window->pageView()->text(), "0/0");
    EXPECT_EQ(window->closeBtn()->frame(), (Rect{596, 0, 44, 44}));
    // The negative y puts the title just above the window's top edge, outside its bounds, so it
    // takes no room from the page.
    EXPECT_EQ(window->titleLB()->frame(), (Rect{0, -16, 640, 16}));
    EXPECT_EQ(window->titleLB()->text(), "移动白板");
    EXPECT_EQ(window->grayLine()->frame(), (Rect{0, 15, 640, 1}));
    EXPECT_EQ(window->playerVideoView()->frame(), (Rect{0, 0, 640, 360}));
    EXPECT_EQ(window->webView()->backgroundColor(), Color::black());
    EXPECT_FALSE(window->webView()->scrollView().adjustsContentInsets);
    EXPECT_EQ(window->previousBtn()->imageForState(platform::ControlStateNormal)->name(),
              "resources.bundle/image/翻上页");
    EXPECT_EQ(window->nextBtn()->imageForState(platform::ControlStateNormal)->name(),
              "resources.bundle/image/翻下页");

    platform::touch::tap(*window->previousBtn());
    platform::touch::tap(*window->nextBtn());
    EXPECT_EQ(countScripts(web(), "orviPrevious()"), 1);
    EXPECT_EQ(countScripts(web(), "orviNext()"), 1);
}

// 1 shown, 0 hidden: web, stream, video, audio, next, previous, page label, close, title.
TEST_F(DocumentWindowTest, VisiblePartsByUserAndViewType) {
    struct Case {
        int64_t user, view;
        std::string shown;
    };
    // Reading one row: {0, 6} gives "100011011", so the page, both page buttons, the close button
    // and the title show, while the page label stays hidden. For user type 1 the same view type
    // leaves just the page and the title.
    const std::vector<Case> cases = {
        {0, 0, "100011110"}, {0, 1, "100011110"}, {0, 2, "010000000"}, {0, 3, "010000000"},
        {0, 4, "001000010"}, {0, 5, "000100010"}, {0, 6, "100011011"}, {1, 0, "100000100"},
        {1, 1, "100000100"}, {1, 2, "010000000"}, {1, 3, "010000000"}, {1, 4, "001000000"},
        {1, 5, "000100000"}, {1, 6, "100000001"},
    };
    // Lists video before audio, unlike the subview order checked above, so the letters must be
    // read by the legend over this test. An alpha other than exactly 1 reads as hidden. The gray
    // line has no letter of its own: it is compared with the last one, the title's.
    auto state = [&] {
        std::string s;
        for (auto& v : std::vector<std::shared_ptr<platform::View>>{
                 window->webView(), window->contentType3VideoView(), window->playerVideoView(),
                 window->playerAudioView(), window->nextBtn(), window->previousBtn(), window->pageView(),
                 window->closeBtn(), window->titleLB()}) {
            s += v->alpha() == 1 ? '1' : '0';
        }
        EXPECT_EQ(window->grayLine()->alpha(), s.back() == '1' ? 1 : 0);
        return s;
    };
    // All rows run on one window without a reset, so each also proves that the parts shown by the
    // row before are hidden again.
    for (auto& c : cases) {
        window->setUserType(c.user);
        window->setViewType(c.view);
        EXPECT_EQ(state(), c.shown) << c.user << ", " << c.view;
        // Player controls depend on the user type alone, even in view types where the players are
        // hidden.
        EXPECT_EQ(window->playerVideoView()->playButton()->isEnabled(), c.user == 0);
        EXPECT_EQ(window->playerAudioView()->progressSlider()->isEnabled(), c.user == 0);
    }

    // A view type outside 0–6 changes no part, yet the players follow the user type.
    window->setUserType(0);
    window->setViewType(4);
    const std::string before = state();
    for (int64_t type : {-1, 7, 1000}) {
        window->setViewType(type);
        EXPECT_EQ(state(), before) << type;
    }
    // The view type is still 1000 here, so no part changes, but the play button is switched off
    // all the same.
    window->setUserType(1);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(window->playerVideoView()->playButton()->isEnabled());
    // A user type other than 0 and 1 changes nothing at all.
    window->setUserType(0);
    window->setViewType(0);
    const std::string document = state();
    // Even the valid view type 5 has no effect while the user type is unknown, and the play button
    // keeps the enabled state it got from user type 0.
    for (int64_t type : {2, -1, 99}) {
        window->setUserType(type);
        window->setViewType(5);
        EXPECT_EQ(state(), document) << type;
        EXPECT_TRUE(window->playerVideoView()->playButton()->isEnabled());
    }
}

TEST_F(DocumentWindowTest, FitsThePageAt16To9AndTellsItsSizeOncePerLayoutPass) {
    struct Case {
        Rect frame;
        Rect web;
        std::string told;
    };
    // The largest 16:9 rectangle, centred. For 320 × 240 the width decides: 320 × 9 / 16 = 180,
    // leaving (240 − 180) / 2 = 30 above. For 400 × 180 the height decides: 180 × 16 / 9 = 320,
    // leaving 40 at each side.
    const std::vector<Case> cases = {
        {{0, 0, 320, 240}, {0, 30, 320, 180}, "orviWinResize(320,180)"},
        {{0, 0, 400, 180}, {40, 0, 320, 180}, "orviWinResize(320,180)"},
        {{0, 0, 641, 360}, {0.5, 0, 640, 360}, "orviWinResize(640,360)"},
    };
    for (auto& c : cases) {
        window->setFrame(c.frame);
        parent->layoutIfNeeded();
        EXPECT_EQ(window->webView()->frame(), c.web);
        EXPECT_EQ(window->contentType3VideoView()->frame(), c.web);
        // Stops the test on an empty list, since calling back() on it in the next check would be
        // undefined.
        ASSERT_FALSE(scripted(web())->evaluatedScripts().empty());
        EXPECT_EQ(scripted(web())->evaluatedScripts().back(), c.told);
    }

    // Three size changes in a row must cost one script, sent at the next layout pass with the last
    // size. The web view's own frame does not wait for that pass: it is already 560 × 315 before
    // it.
    const int told = countScripts(web(), "orviWinResize");
    window->setFrame({0, 0, 500, 300});
    window->setBounds({0, 0, 480, 270});
    window->setFrame({10, 10, 560, 315});
    EXPECT_EQ(countScripts(web(), "orviWinResize"), told);  // bounds changes alone tell nothing
    EXPECT_EQ(window->webView()->frame(), (Rect{0, 0, 560, 315}));
    parent->layoutIfNeeded();
    EXPECT_EQ(countScripts(web(), "orviWinResize"), told + 1);
    EXPECT_EQ(scripted(web())->evaluatedScripts().back(), "orviWinResize(560,315)");
}

TEST_F(DocumentWindowTest, PageButtonsMoveInWhenTheWindowNearlyFillsItsParent) {
    // Brackets the switch in a parent 1024 wide: a window 9 narrower (1015) still gets the inset
    // of 40, one 10 narrower (1014) gets 10. At full width the next button lands at 1024 − 40 − 47
    // = 937.
    const std::vector<std::pair<double, double>> cases = {{1024, 40}, {1015, 40}, {1014, 10}, {640, 10}};
    for (auto& [width, inset] : cases) {
        window->setFrame({0, 0, width, 400});
        parent->layoutIfNeeded();
        EXPECT_EQ(window->previousBtn()->frame().x(), inset) << width;
        EXPECT_EQ(window->nextBtn()->frame().x(), width - inset - 47) << width;
        EXPECT_EQ(window->previousBtn()->frame().size, (platform::Size{47, 47}));
        EXPECT_EQ(window->previousBtn()->frame().midY(), 200);
    }
}

TEST_F(DocumentWindowTest, PanMovesWithinTheParentAndReportsTheEnd) {
    std::vector<std::pair<Rect, Rect>> ends;
    window->setMoveEndBlock([&](OVGestureWebView&, Rect f, Rect p) { ends.emplace_back(f, p); });
    // The finger travels (500, −50). Unclamped, x would be 600, but the window may go no further
    // than 1024 − 640 = 384; y has room and becomes 50.
    platform::touch::pan(*parent, {400, 300}, {900, 250});
    EXPECT_EQ(window->frame(), (Rect{384, 50, 640, 360}));  // right edge on the parent's
    // The start point must lie on the window where the first pan left it. Moving by (−600, 500)
    // from (384, 50) overshoots both ways, so x stops at 0 and y at 576 − 360 = 216.
    platform::touch::pan(*parent, {700, 300}, {100, 800});
    EXPECT_EQ(window->frame(), (Rect{0, 216, 640, 360}));
    ASSERT_FALSE(ends.empty());
    // The block gets the window's final frame and the parent's rectangle. Only the last report is
    // checked, so the test leaves open how many there were.
    EXPECT_EQ(ends.back(), (std::pair<Rect, Rect>{{0, 216, 640, 360}, {0, 0, 1024, 576}}));
}

TEST_F(DocumentWindowTest, PinchResizesBetweenFiveEighthsAndTheParent) {
    // A shape other than 16:9 is used so that the two axes meet their limits separately: after ×
    // 0.8 the width of 700 is above its minimum of 640, while the height of 300 is below 360 and
    // is held there. The page fitted into 700 × 360 is then 640 × 360.
    window->setFrame({100, 100, 875, 375});
    parent->layoutIfNeeded();
    platform::touch::pinch(*parent, {512, 288}, 200, 160);  // × 0.8 → 700 × 300
    EXPECT_NEAR(window->bounds().width(), 700, 0.5);
    EXPECT_EQ(window->bounds().height(), 360);  // the height stops at 0.625 of the parent's
    parent->layoutIfNeeded();
    EXPECT_EQ(scripted(web())->evaluatedScripts().back(), "orviWinResize(640,360)");

    // Factors of 0.1 and 20 go far past both ends, so each pinch must stop at the limit on both
    // axes.
    platform::touch::pinch(*parent, {512, 288}, 200, 20);
    EXPECT_EQ(window->bounds().size, (platform::Size{640, 360}));
    platform::touch::pinch(*parent, {512, 288}, 20, 400);
    EXPECT_EQ(window->bounds().size, (platform::Size{1024, 576}));
}

TEST_F(DocumentWindowTest, CanMoveOffStopsPanAndPinchButNotTaps) {
    int ends = 0, taps = 0;
    window->setMoveEndBlock([&](OVGestureWebView&, Rect, Rect) { ++ends; });
    window->setTapBlock([&](OVGestureWebView& w, platform::GestureRecognizer&) {
        EXPECT_EQ(&w, window.get());
        ++taps;
    });
    window->canMove(false);
    platform::touch::pan(*parent, {400, 300}, {900, 250});
    platform::touch::pinch(*parent, {400, 280}, 200, 100);
    EXPECT_EQ(window->frame(), (Rect{100, 100, 640, 360}));
    EXPECT_EQ(ends, 0);
    platform::touch::tap(*parent, {420, 280});
    // Lets virtual time pass before counting, so that a wait for a possible second tap can run
    // out.
    advance(0.4);
    EXPECT_EQ(taps, 1);
}

// The page under a finger gets the whole touch beside the window's recognisers: a drag with moving
// off (the pen on) or on, a pinch and a tap reach it as press, moves and release, never cancelled
// (a drag cancelled after its first move was drawn by the page as a dot).
TEST_F(DocumentWindowTest, ThePageGetsTheWholeTouchBesideTheWindowsRecognisers) {
    auto calls = std::make_shared<TouchCalls>(Rect{0, 0, 1024, 576});
    // Takes the window out of the fixture's parent and puts it under the recording one, keeping
    // its frame. Touches must therefore be sent to this view from here on.
    calls->addSubview(window);
    calls->layoutIfNeeded();
    // Guards the rest of the test: if another part lay under the finger, the letters would say
    // nothing about the page.
    ASSERT_EQ(calls->hitTest({400, 300}), window->webView());
    window->canMove(false);
    platform::touch::pan(*calls, {400, 300}, {600, 320});
    EXPECT_EQ(calls->calls, "BMMMMMMMMMME") << "moving off: the window stays, the page draws";
    EXPECT_EQ(window->frame(), (Rect{100, 100, 640, 360}));

    calls->calls.clear();
    window->canMove(true);
    // A drag of (−100, −50) takes the window from (100, 100) to (0, 50), inside the limits, so the
    // move is not cut short. The tap and pinch below are aimed at this new place.
    platform::touch::pan(*calls, {400, 300}, {300, 250});
    EXPECT_EQ(calls->calls, "BMMMMMMMMMME") << "moving on: the window moves, the page sees the drag";
    EXPECT_EQ(window->frame(), (Rect{0, 50, 640, 360}));

    calls->calls.clear();
    platform::touch::tap(*calls, {300, 250});
    advance(0.4);
    EXPECT_EQ(calls->calls, "BE");
    calls->calls.clear();
    platform::touch::pinch(*calls, {320, 230}, 100, 160);
    EXPECT_EQ(calls->calls.find('C'), std::string::npos) << calls->calls;
    // Two fingers give two presses and two releases. Moves are left uncounted, as their number is
    // not the point here.
    EXPECT_EQ(std::count(calls->calls.begin(), calls->calls.end(), 'B'), 2) << calls->calls;
    EXPECT_EQ(std::count(calls->calls.begin(), calls->calls.end(), 'E'), 2) << calls->calls;
}

TEST_F(DocumentWindowTest, EditOverlayShowsTheTitleFadesAndCloses) {
    window->setPptModel(record("doc-1", "第一课.pptx"));
    std::vector<bool> edits;
    window->setEditBlock([&](bool shown, OVGestureWebView&) { edits.push_back(shown); });
    window->doubleTapAction();
    // This strong reference keeps the overlay alive after it leaves the window, so that its alpha
    // and superview can still be read during and after the fade.
    auto overlay = window->gestureTempView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->titleLB()->text(), "第一课.pptx");
    EXPECT_EQ(overlay->frame(), window->bounds());
    EXPECT_EQ(window->subviews().back(), overlay);
    EXPECT_EQ(overlay->alpha(), 1);
    parent->layoutIfNeeded();
    orvi::ViewSnapshot editing(*parent, "document-window-editing");
    EXPECT_TRUE(editing.showsContent(*overlay->titleLB()));

    window->setFrame({100, 100, 700, 400});
    parent->layoutIfNeeded();
    EXPECT_EQ(overlay->frame(), (Rect{0, 0, 700, 400}));
    window->setViewType(1);  // the overlay closes: fades out, then leaves
    // The flag and the alpha change at once, but the overlay stays in the tree until the fade's
    // time has passed, which is why superview is checked on both sides of advance.
    EXPECT_FALSE(window->gestureViewIsShow());
    EXPECT_EQ(overlay->alpha(), 0);
    EXPECT_TRUE(overlay->superview());
    advance(0.3);
    EXPECT_FALSE(overlay->superview());
    overlay.reset();
    EXPECT_FALSE(window->gestureTempView());  // held weakly: gone with the view tree

    // The title now comes from the status, although a record was set earlier in the test.
    window->setStatus(std::make_shared<OrviStatus>());
    window->doubleTapAction();
    EXPECT_EQ(window->gestureTempView()->titleLB()->text(), "视频");
    window->doubleTapAction();
    // The three entries are the first opening, the second opening and the closing by double tap.
    // The closing caused by setViewType did not call the block.
    EXPECT_EQ(edits, (std::vector<bool>{true, true, false}));
    window->setCanDoubleTap(false);
    window->doubleTapAction();
    EXPECT_EQ(edits.size(), 3u);

    // Without a record or a status, the title is empty.
    auto bare = OVGestureWebView::create();
    bare->showEdit();
    EXPECT_EQ(bare->gestureTempView()->titleLB()->text(), "");
}

TEST_F(DocumentWindowTest, ClosingPostsTheRecordResetsThePlayersAndLeaves) {
    window->setPptModel(record("doc-7", "视频课件"));
    window->setViewType(4);
    window->playerVideoView()->setFileURL("https://media.test/v.mp4");
    window->playerAudioView()->setFileURL("https://media.test/a.mp3");
    // Kept here because closing removes the player views from the window, and the players are
    // inspected afterwards.
    auto videoPlayer = window->playerVideoView()->player();
    auto audioPlayer = window->playerAudioView()->player();
    // Makes sure there is an observer to remove; without it the zero expected after closing would
    // prove nothing.
    ASSERT_EQ(videoPlayer->timeObserverCount(), 1u);

    std::vector<std::string> closed;
    // Listens for any sender, and the lambda refers to a local vector, so the observer has to be
    // removed from the shared centre before the test returns.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "closeWebView", {}, nullptr, [&](const platform::Notification& n) {
            auto* m = n.object.as<OVHtmlPptModel>();
            closed.push_back(m ? m->ID.value_or("?") : "none");
        });
    window->showEdit();
    // The overlay needs its layout before its close button can be tapped.
    parent->layoutIfNeeded();
    platform::touch::tap(*window->gestureTempView()->closeBtn());
    EXPECT_EQ(closed, (std::vector<std::string>{"doc-7"}));
    EXPECT_FALSE(window->superview());
    EXPECT_EQ(videoPlayer->timeObserverCount(), 0u);
    EXPECT_EQ(audioPlayer->timeObserverCount(), 0u);
    EXPECT_FALSE(videoPlayer->currentItem());
    const std::vector<std::shared_ptr<platform::View>> left = {window->webView(),
                                                               window->contentType3VideoView()};
    EXPECT_EQ(std::vector<std::shared_ptr<platform::View>>(window->subviews().begin(),
                                                           window->subviews().begin() + 2),
              left);
    EXPECT_EQ(std::count_if(window->subviews().begin(), window->subviews().end(),
                            [](auto& v) { return v->className().starts_with("OVPlayer"); }),
              0);

    // A window without a record closes without posting anything the room would look up.
    auto bare = OVGestureWebView::create();
    parent->addSubview(bare);
    bare->closeFile();
    EXPECT_FALSE(bare->superview());
    // A post without a record would have added "none", so an unchanged size means nothing was
    // posted.
    EXPECT_EQ(closed.size(), 1u);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(DocumentWindowTest, PageMessagesAlertsAndTheLoadingSpinner) {
    std::vector<std::string> messages;
    window->setReceiveScriptMessageBlock(
        [&](OVGestureWebView& w, const std::shared_ptr<platform::WebView>& webView,
            platform::UserContentController&, const platform::ScriptMessage& m) {
            EXPECT_EQ(&w, window.get());
            EXPECT_EQ(webView, window->webView());
            messages.push_back(m.name + " " + m.body.dump());
        });
    EXPECT_EQ(web().configuration()->userContentController->handlerNames(),
              (std::vector<std::string>{"orvi"}));
    load("https://board.test/doc.html");
    EXPECT_TRUE(window->activity()->isAnimating());
    scripted(web())->simulateLoadFinished();
    platform::RunLoop::main().drain();
    EXPECT_FALSE(window->activity());  // gone after the first load
    // The spinner belongs to the first load alone; a later one must not bring it back.
    load("https://board.test/doc2.html");
    EXPECT_FALSE(window->activity());
    scripted(web())->simulateLoadFinished();
    EXPECT_TRUE(scripted(web())->simulateScriptMessage("orvi", {{"pptChanged", "loadingEnd"}}));
    platform::RunLoop::main().drain();
    EXPECT_EQ(messages, (std::vector<std::string>{R"(orvi {"pptChanged":"loadingEnd"})"}));

    // The HUD for the alert is looked up on the key window below, so one must exist before the
    // alert is raised.
    auto key = platform::Window::create();
    key->makeKeyAndVisible();
    int blockCalls = 0;
    window->setRunJavaScriptAlertPanelWithMessageBlock([&](platform::WebView&, const std::string& message,
                                                           const platform::FrameInfo&,
                                                           const std::function<void()>& completion) {
        EXPECT_EQ(message, "hello");
        ++blockCalls;
        completion();  // the page's handler has run already: this one does nothing
    });
    platform::ScopedLogCapture log;
    // The page waits until its completion runs, so the flag must be set and no alert left open.
    // The block's second call of the completion must neither fail nor log.
    auto done = scripted(web())->simulateAlert("hello");
    EXPECT_TRUE(*done);
    EXPECT_EQ(blockCalls, 1);
    EXPECT_FALSE(log.contains("called twice"));
    EXPECT_EQ(scripted(web())->uncompletedAlerts(), 0);
    auto hud = platform::ProgressHUD::HUDForView(*key);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "alert message hello");
}

TEST_F(DocumentWindowTest, ReleasedWindowIsFreedAndLaterMessagesAreDropped) {
    // Holding the web view lets it outlive the window, so the test can still send a message from
    // the page once nobody should be listening.
    auto webView = window->webView();
    int received = 0;
    window->setReceiveScriptMessageBlock([&](auto&, auto&, auto&, auto&) { ++received; });
    std::weak_ptr<OVGestureWebView> weak = window;
    // The parent owns its subviews, so resetting the fixture's pointer alone would not free the
    // window.
    window->removeFromSuperview();
    window.reset();
    EXPECT_TRUE(weak.expired());  // the page's handler does not keep it
    EXPECT_FALSE(webView->configuration()->userContentController->hasHandler("orvi"));
    EXPECT_FALSE(scripted(webView)->simulateScriptMessage("orvi", {{"orviPrepared", "1"}}));
    // Gives a delivery that was queued by mistake the chance to run before the count is checked.
    platform::RunLoop::main().drain();
    EXPECT_EQ(received, 0);
}

TEST_F(DocumentWindowTest, SnapshotsOfDocumentWhiteboardVideoAndAudioWindows) {
    struct Case {
        const char* name;
        int64_t user, view;
    };
    for (auto c : {Case{"document-window-teacher", 0, 0}, Case{"document-window-follower", 1, 0},
                   Case{"document-window-whiteboard-mover", 0, 6}, Case{"document-window-video", 0, 4},
                   Case{"document-window-audio", 0, 5}}) {
        window->setUserType(c.user);
        window->setViewType(c.view);
        // Set again for each case, along with the titles, so every picture holds the same texts
        // whichever parts the types show.
        window->pageView()->setPageCurrent("3", "12");
        window->playerAudioView()->setTitleText("  听力.mp3");
        window->playerVideoView()->setTitleText("  课件.mp4");
        parent->layoutIfNeeded();
        orvi::ViewSnapshot shot(*parent, c.name);
        EXPECT_EQ(shot.showsContent(*window->closeBtn()), c.user == 0 && c.view != 2) << c.name;
        // Both of these view types show the page, but only type 0 shows the page label with it, as
        // in the table of visible parts.
        if (c.view == 0 || c.view == 6) {
            EXPECT_EQ(shot.showsContent(*window->pageView()), c.view == 0) << c.name;
        }
    }
}

}  // namespace
