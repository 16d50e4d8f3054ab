// The room main view's board side: the whiteboard page and its reloads, document windows opened,
// paged, raised and closed from page-state records, strokes, shared-media windows, and the layout
// records applied to tiles and windows.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/UIView+InteractiveLayout.h"
#include "live/tests/RoomTestSupport.h"
#include "platform/av/FakePlayer.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Json;
using platform::Rect;
using Window = OVNewInteractiveView::Window;
using Tile = OVNewInteractiveView::Tile;

using orvi::test::member;

OVHtmlPptModel boardDoc(const std::string& id, const std::string& url, int64_t view = 1) {
    OVHtmlPptModel r;
    r.ID = id;
    r.url = url;
    r.view = view;
    r.docName = "讲义" + id;
    return r;
}

OVHtmlPptModel media(const std::string& id, bool audio, bool play, int32_t posMs) {
    auto r =
        boardDoc(id, "https://media.example/" + id + (audio ? ".mp3" : ".mp4"), OVHtmlPptModel::kViewMedia);
    r.media = OVMediaJsonModel{audio, play, posMs};
    return r;
}

using orvi::test::depth;
using orvi::test::expectNear;

// A move record of the frame (512, 384, 256, 144) on a sender's main view of 1024 × 768: on a
// receiver of W × H it lands at (W/2, H/2, W/4, 144·H/768).
template <class Record>
Record writtenOn1024x768() {
    Record r;
    r.x = 512;
    r.y = 384;
    r.width = 256;
    r.height = 144;
    r.pWidth = 1024;
    r.pHeight = 768;
    return r;
}

// Player items that are ready at once (a 201 s medium), so seeks are carried out.
class ReadyMedia {
public:
    ReadyMedia() {
        previous_ = platform::setPlayerItemMaker([this](const std::string& url) {
            auto item = platform::FakePlayerItem::create(url);
            item->becomeReady(201);
            items.push_back(item);
            return std::shared_ptr<platform::PlayerItem>(item);
        });
    }
    ~ReadyMedia() { platform::setPlayerItemMaker(std::move(previous_)); }
    std::vector<std::shared_ptr<platform::FakePlayerItem>> items;

private:
    platform::PlayerItemMaker previous_;
};

class RoomBoardTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        room = OVNewInteractiveView::create({0, 0, 667, 375});
        room->layoutIfNeeded();
    }
    void TearDown() override {
        room.reset();
        orvi::RoomTimings::reset();
        VirtualClockTest::TearDown();
    }
    // Lets delayed tasks and animations of this instant run.
    void settle() {
        advance(0);
        platform::RunLoop::main().drain();
    }
    Window open(const OVHtmlPptModel& record, const std::optional<std::string>& roomId = std::nullopt) {
        room->addFile(record, roomId);
        return room->searchFileView(record.ID.value_or(""));
    }
    Tile addTile(const std::string& userId, int64_t aid, int64_t vid) {
        room->addStream(member(userId, 2, aid, vid));
        return room->getStreamView(userId);
    }
    static std::vector<std::string> scripts(const Window& w) {
        return scripted(w->webView())->evaluatedScripts();
    }
    double W() const { return room->bounds().width(); }
    double H() const { return room->bounds().height(); }

    std::shared_ptr<OVNewInteractiveView> room;
};

// ---- Whiteboard -------------------------------------------------------------------------------

TEST_F(RoomBoardTest, WhiteboardLoadsTheRoomsAddressAfterClearingTheCacheSinceNow) {
    auto store = platform::WebsiteDataStore::defaultDataStore();
    const size_t before = store->removals().size();
    room->loadWhiteBoardWith("room 7&x=1");
    const std::string expected = OVApiRoomInManager::sharedInstance().whiteBoardH5URL() +
                                 "&room_id=room%207%26x%3D1&document_id=whiteid";
    EXPECT_EQ(room->tempWhiteBoardUrl(), expected);
    EXPECT_EQ(scripted(room->whiteBoardWebView())->loads(), std::vector<std::string>{expected});
    ASSERT_EQ(store->removals().size(), before + 1);
    // Only what is stored from now on goes: the removal starts at the present, not the distant past.
    EXPECT_EQ(store->removals().back().modifiedSinceMs, platform::Clock::shared().wallMs());
    EXPECT_EQ(store->removals().back().types, platform::WebsiteDataStore::allWebsiteDataTypes());
}

TEST_F(RoomBoardTest, WhiteboardSpinnerAlertsAndBoundedReloads) {
    orvi::RoomTimings timings;
    timings.whiteBoardReloadFirstWaitSeconds = 0.1;
    timings.whiteBoardReloadMaxWaitSeconds = 0.25;
    timings.whiteBoardReloadLimit = 4;
    orvi::RoomTimings::set(timings);
    room = OVNewInteractiveView::create({0, 0, 667, 375});
    auto web = room->whiteBoardWebView();

    // The first load turns the spinner; alerts complete at once.
    room->loadWhiteBoardWith("88");
    const std::string address = *room->tempWhiteBoardUrl();
    settle();
    EXPECT_TRUE(room->activity()->isAnimating());
    auto completed = scripted(web)->simulateAlert("hello");
    settle();
    EXPECT_TRUE(*completed);

    // A start that fails with no address yet loads the last whiteboard address; the reloads wait
    // 0, 0.1, 0.2, 0.25 s and stop after four. The spinner left with the first failure.
    std::vector<double> reloadTimes;
    const double t0 = platform::Clock::shared().monotonic();
    const auto failed = platform::WebError::url(-1004, "cannot connect", address);
    for (int i = 0; i < 6; ++i) {
        const size_t loads = scripted(web)->loads().size();
        ASSERT_TRUE(scripted(web)->simulateFailProvisional(failed));
        for (int step = 0; step < 50 && scripted(web)->loads().size() == loads; ++step) {
            settle();
            if (scripted(web)->loads().size() == loads) advance(0.01);
        }
        if (scripted(web)->loads().size() == loads) break;
        EXPECT_EQ(scripted(web)->loads().back(), address);
        reloadTimes.push_back(platform::Clock::shared().monotonic() - t0);
        settle();
    }
    EXPECT_FALSE(room->activity()->superview());
    ASSERT_EQ(reloadTimes.size(), 4u);
    // Each failure comes right after the reload before it; its reload is seen within the 0.01 s step that
    // reaches its wait.
    const double waits[] = {0, 0.1, 0.2, 0.25};
    for (size_t i = 0; i < reloadTimes.size(); ++i) {
        const double wait = reloadTimes[i] - (i == 0 ? 0.0 : reloadTimes[i - 1]);
        EXPECT_GE(wait, waits[i] - 1e-9) << "reload " << i + 1;
        EXPECT_LE(wait, waits[i] + 0.01 + 1e-9) << "reload " << i + 1;
    }
    EXPECT_EQ(room->whiteBoardReloads(), 4);
    advance(5);
    EXPECT_EQ(scripted(web)->loads().size(), 5u);  // the first load and four reloads, then no more

    // A finished load resets the bound; a terminated content process reloads the current page.
    room->loadWhiteBoardWith("88");
    settle();
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    EXPECT_EQ(room->whiteBoardReloads(), 0);
    scripted(web)->simulateContentProcessTermination();
    settle();
    EXPECT_EQ(scripted(web)->loads().size(), 7u);
    EXPECT_EQ(scripted(web)->loads().back(), address);

    // A navigation cancelled by a newer load is not reloaded; nor is the spinner shown again.
    settle();
    room->loadWhiteBoardWith("89");
    settle();
    const size_t loads = scripted(web)->loads().size();
    advance(1);
    EXPECT_EQ(scripted(web)->loads().size(), loads);
    EXPECT_FALSE(room->activity()->superview());
}

// ---- Document windows -------------------------------------------------------------------------

TEST_F(RoomBoardTest, DocumentAddressesKeepOrAppendTheRoomEncoded) {
    struct Case {
        const char* url;
        std::optional<std::string> room;
        const char* id;
        const char* address;
    } cases[] = {
        {"https://d.example/p?x=1", std::nullopt, "5", "https://d.example/p?x=1"},
        {"https://d.example/p?x=1", "", "5", "https://d.example/p?x=1"},
        {"https://d.example/p?x=1", "88", "5", "https://d.example/p?x=1&room_id=88&document_id=5"},
        {"https://d.example/p", "a b&c=d", "e/f",
         "https://d.example/p&room_id=a%20b%26c%3Dd&document_id=e%2Ff"},
        {"https://d.example/p?document_id=5&room_id=1", "88", "5",
         "https://d.example/p?document_id=5&room_id=1"},
        // Only one of the two: the room is appended.
        {"https://d.example/p?document_id=5", "88", "5",
         "https://d.example/p?document_id=5&room_id=88&document_id=5"},
        {"https://d.example/p?room_id=1", "88", "5",
         "https://d.example/p?room_id=1&room_id=88&document_id=5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(OVNewInteractiveView::documentAddress(boardDoc(c.id, c.url), c.room), c.address);
    }

    auto window = open(boardDoc("5", "https://d.example/p?x=1"), "88");
    ASSERT_TRUE(window);
    EXPECT_EQ(scripted(window->webView())->loads(),
              std::vector<std::string>{"https://d.example/p?x=1&room_id=88&document_id=5"});
    EXPECT_EQ(window->viewType(), 0);
    EXPECT_EQ(window->pptModel()->ID, "5");
}

TEST_F(RoomBoardTest, RecordsThatCannotBeShownOpenNothing) {
    platform::ScopedLogCapture log;
    OVHtmlPptModel noUrl = boardDoc("1", "");
    noUrl.url.reset();
    for (const auto& record :
         {noUrl, boardDoc("2", "file:///etc/passwd"), boardDoc("3", "javascript:alert(1)"),
          media("4", false, true, 0), boardDoc("5", "https://d.example/p", 0),
          boardDoc("6", "https://d.example/p", 4), boardDoc("7", "https://d.example/p", -1)}) {
        OVHtmlPptModel r = record;
        if (r.ID == "4") r.url = "file:///tmp/movie.mp4";
        room->updateFilePage(r);
        if (r.view == 1 || r.view == 3) room->addFile(r, "88");
    }
    EXPECT_TRUE(room->fileViewArr().empty());
    EXPECT_EQ(room->searchFileView("5"), nullptr);
    // Strokes and raises for ids without a window reach nothing.
    room->updateBrush({"nobody", "[1,2]"});
    room->setFileViewToUp("nobody");
    EXPECT_TRUE(scripted(room->whiteBoardWebView())->evaluatedScripts().empty());
}

TEST_F(RoomBoardTest, OpenOrPageByIdAndNotByAnotherIdsUrl) {
    auto first = open(boardDoc("1", "https://d.example/one"), "88");
    ASSERT_TRUE(first);

    auto paged = boardDoc("1", "https://d.example/one");
    paged.page = 3;
    paged.count = 9;
    room->addFile(paged, "88");
    ASSERT_EQ(room->fileViewArr().size(), 1u);
    EXPECT_EQ(scripted(first->webView())->loads().size(), 1u);
    EXPECT_EQ(scripts(first), (std::vector<std::string>{"orviPageCount(9)", "orviPage(3)"}));
    EXPECT_EQ(first->pageView()->text(), "3/9");

    // The same url under another id: no window opens and none is paged.
    auto other = boardDoc("2", "https://d.example/one");
    other.page = 5;
    room->updateFilePage(other);
    room->addFile(other, "88");
    EXPECT_EQ(room->fileViewArr().size(), 1u);
    EXPECT_EQ(scripts(first).size(), 2u);
}

TEST_F(RoomBoardTest, PageCommandsInOrderPerUserTypeAndClosingOneSecondLater) {
    struct Case {
        int64_t userType;
        std::vector<std::string> scripts;
    } cases[] = {
        {0, {"orviPageCount(12)", "orviPage(4)"}},
        {1, {"orviPageCount(12)", "orviPage(4)", "orviJump(\"4\",\"2\")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userType);
        room = OVNewInteractiveView::create({0, 0, 667, 375});
        room->setInteractiveUserType(c.userType);
        auto window = open(boardDoc("9", "https://d.example/nine"));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->userType(), c.userType);
        EXPECT_EQ(window->isMove(), c.userType == 0);
        auto record = boardDoc("9", "https://d.example/nine");
        record.page = 4;
        record.step = 2;
        record.count = 12;
        room->updateFilePage(record);
        EXPECT_EQ(scripts(window), c.scripts);
        EXPECT_EQ(window->pageView()->text(), "4/12");

        // View 2 closes it one second later, on the virtual clock.
        record.view = OVHtmlPptModel::kViewClosed;
        room->updateFilePage(record);
        advance(0.9);
        EXPECT_EQ(room->fileViewArr().size(), 1u);
        advance(0.1);
        EXPECT_TRUE(room->fileViewArr().empty());
        EXPECT_FALSE(window->superview());
    }
}

TEST_F(RoomBoardTest, TwoRemovalsInOneSecondEachTakeOneWindow) {
    auto a = open(boardDoc("1", "https://d.example/a"));
    auto b = OVGestureWebView::create();  // a second window of the same id, left by a close
    b->setPptModel(boardDoc("1", "https://d.example/a"));
    room->fileViewArr().push_back(b);
    auto c = open(boardDoc("2", "https://d.example/c"));
    room->removeFile(boardDoc("1", ""));
    advance(0.5);
    room->removeFile(boardDoc("1", ""));
    room->removeFile(boardDoc("nobody", ""));
    advance(0.5);
    EXPECT_EQ(room->fileViewArr(), (std::vector<Window>{b, c}));
    EXPECT_FALSE(a->superview());
    advance(0.5);
    EXPECT_EQ(room->fileViewArr(), std::vector<Window>{c});
}

TEST_F(RoomBoardTest, WindowsGoBelowTheFirstTileElseTheVisibleStatusPageElseTheMenu) {
    room->setInteractiveUserType(0);  // no status page
    auto a = open(boardDoc("a", "https://d.example/a"));
    EXPECT_EQ(depth(*room, a.get()) + 1, depth(*room, room->menuBtn().get()));

    room->setInteractiveUserType(1);  // the status page shows
    auto b = open(boardDoc("b", "https://d.example/b"));
    EXPECT_EQ(depth(*room, b.get()) + 1, depth(*room, room->roomStatusView().get()));

    auto tile = addTile("7", 1, 2);
    addTile("8", 3, 4);
    auto c = open(boardDoc("c", "https://d.example/c"));
    EXPECT_EQ(depth(*room, c.get()) + 1, depth(*room, tile.get()));
    // The new window is appended, although it stands in front of the others.
    EXPECT_EQ(room->fileViewArr(), (std::vector<Window>{a, b, c}));
}

TEST_F(RoomBoardTest, RaisingKeepsTilesAndControlsAboveAndMovesTheWindowToIndexZero) {
    room->setInteractiveUserType(0);
    auto tile = addTile("7", 1, 2);
    auto a = open(boardDoc("a", "https://d.example/a"));
    auto b = open(boardDoc("b", "https://d.example/b"));
    auto mover = open(boardDoc("moveWhite", "https://d.example/white"));
    ASSERT_TRUE(a && b && mover);

    room->setFileViewToUp("a");
    EXPECT_EQ(room->fileViewArr().front(), mover);  // raised last, above the raised window
    EXPECT_EQ(room->fileViewArr()[1], a);
    EXPECT_GT(depth(*room, a.get()), depth(*room, b.get()));
    EXPECT_GT(depth(*room, mover.get()), depth(*room, a.get()));
    EXPECT_GT(depth(*room, tile.get()), depth(*room, mover.get()));
    for (const auto& control : {room->menuBtn(), room->deleteBtn(), room->chatBtn(), room->fourBtn()}) {
        EXPECT_GT(depth(*room, control.get()), depth(*room, tile.get()));
    }
    EXPECT_EQ(room->subviews().front(), room->whiteBoardWebView());

    // A tap reports first, then raises; the edit overlay raises when it opens.
    std::vector<std::string> taps;
    room = OVNewInteractiveView::create({0, 0, 667, 375});
    room->fileTapBlock = [&](OVGestureWebView& w, platform::GestureRecognizer&) {
        taps.push_back(*w.pptModel()->ID);
    };
    auto x = open(boardDoc("x", "https://d.example/x"));
    auto y = open(boardDoc("y", "https://d.example/y"));
    auto tap = platform::TapGestureRecognizer::create();
    x->tapHandel(*tap);
    EXPECT_EQ(taps, std::vector<std::string>{"x"});
    EXPECT_EQ(room->fileViewArr().front(), x);
    EXPECT_GT(depth(*room, x.get()), depth(*room, y.get()));
    y->doubleTapAction();
    EXPECT_EQ(room->fileViewArr().front(), y);
}

TEST_F(RoomBoardTest, EnlargeAllFillsTheViewAndThenReports) {
    auto a = open(boardDoc("a", "https://d.example/a"));
    auto b = open(boardDoc("b", "https://d.example/b"));
    room->addFileWithContentType3(member("9", 2, 5, 6));
    auto shared = room->streamFileViewArr().front();
    std::vector<Window> reported;
    room->largeOrShrinkBlock = [&](OVGestureWebView& w) {
        reported.push_back(std::static_pointer_cast<OVGestureWebView>(w.shared_from_this()));
    };
    a->largeOrShrink();
    advance(0.3);
    for (const auto& w : {a, b, shared}) expectNear(w->frame(), {0, 0, W(), H()});
    EXPECT_EQ(room->fileViewArr().front(), a);
    EXPECT_EQ(reported, std::vector<Window>{a});
    EXPECT_TRUE(room->isFullFile());
    shared->largeOrShrink();  // the shared-media window enlarges all but reports nothing
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(RoomBoardTest, WhiteboardMoverShowsOrHidesAndTakesNoPageCommands) {
    auto record = boardDoc("moveWhite", "https://d.example/white");
    record.moveWhite = OVMoveWhiteModel{true};
    auto mover = open(record, "88");
    ASSERT_TRUE(mover);
    EXPECT_EQ(mover->viewType(), 6);
    EXPECT_TRUE(mover->isHidden());
    EXPECT_EQ(scripted(mover->webView())->loads(),
              std::vector<std::string>{"https://d.example/white&room_id=88&document_id=moveWhite"});

    record.moveWhite->isHide = false;
    record.page = 2;
    record.count = 3;
    room->updateFilePage(record);
    EXPECT_FALSE(mover->isHidden());
    record.moveWhite.reset();  // without the mover record the visibility stays
    room->updateFilePage(record);
    EXPECT_FALSE(mover->isHidden());
    EXPECT_TRUE(scripts(mover).empty());
}

TEST_F(RoomBoardTest, MediaRecordsSeekAndPlayANewPlayerAndDriveAnOpenOne) {
    ReadyMedia fakes;
    std::vector<std::string> reports;
    room->videoBlock = [&](const OVHtmlPptModel& r, float at, float, bool playing) {
        reports.push_back(*r.ID + (playing ? " playing " : " paused ") + std::to_string(int(at)));
    };

    auto video = open(media("v", false, true, 65000));
    ASSERT_TRUE(video);
    ASSERT_EQ(fakes.items.size(), 1u);
    auto item = fakes.items[0];
    EXPECT_EQ(video->viewType(), 4);
    EXPECT_EQ(video->playerVideoView()->titleText(), "  讲义v");
    EXPECT_TRUE(scripted(video->webView())->loads().empty());
    EXPECT_EQ(item->seekCount(), 1);
    settle();
    EXPECT_TRUE(video->playerVideoView()->isPlaying());
    EXPECT_NEAR(item->currentTime(), 65, 0.01);
    advance(1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().substr(0, 2), "v ");
    EXPECT_EQ(reports.back().substr(reports.back().size() - 2), "66");

    // The open window: plays, then seeks (integer seconds); not playing pauses.
    room->updateFilePage(media("v", false, true, 30999));
    EXPECT_EQ(item->seekCount(), 2);
    settle();
    EXPECT_NEAR(item->currentTime(), 30, 0.01);
    room->updateFilePage(media("v", false, false, 0));
    EXPECT_FALSE(video->playerVideoView()->isPlaying());
    EXPECT_EQ(item->rate(), 0);

    // Audio takes the audio player; a record that does not play opens it paused where it is.
    auto audio = open(media("a", true, false, 5000));
    EXPECT_EQ(audio->viewType(), 5);
    ASSERT_EQ(fakes.items.size(), 2u);
    EXPECT_EQ(fakes.items[1]->seekCount(), 0);
    EXPECT_FALSE(audio->playerAudioView()->isPlaying());
    room->updateFilePage(media("a", true, true, 12000));
    settle();
    EXPECT_TRUE(audio->playerAudioView()->isPlaying());
    EXPECT_NEAR(fakes.items[1]->currentTime(), 12, 0.01);
}

TEST_F(RoomBoardTest, StrokesReachTheWhiteboardOrTheirWindow) {
    room->loadWhiteBoardWith("88");
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(room->whiteBoardWebView())->simulateLoadFinished());
    auto a = open(boardDoc("a", "https://d.example/a"));
    auto b = open(boardDoc("b", "https://d.example/b"));
    room->setFileViewToUp("b");
    room->updateBrush({"whiteid", "[\"line\"]"});
    room->updateBrush({"a", "[1]"});
    room->updateBrush({"a", std::nullopt});
    EXPECT_EQ(scripted(room->whiteBoardWebView())->evaluatedScripts(),
              std::vector<std::string>{R"(orviAction("[\"line\"]"))"});
    // A window's page that has not loaded has no functions yet: its strokes wait for the load.
    EXPECT_TRUE(scripts(a).empty());
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(a->webView())->simulateLoadFinished());
    EXPECT_EQ(scripts(a), std::vector<std::string>{R"(orviAction("[1]"))"});
    room->updateBrush({"a", "[2]"});
    EXPECT_EQ(scripts(a), (std::vector<std::string>{R"(orviAction("[1]"))", R"(orviAction("[2]"))"}));
    EXPECT_TRUE(scripts(b).empty());
}

TEST_F(RoomBoardTest, SharedMediaWindowsAndTheirLookup) {
    room->setInteractiveUserType(1);
    auto status = member("9", 2, 5, 6);
    status->view = platform::View::create();
    room->addFileWithContentType3(status);
    ASSERT_EQ(room->streamFileViewArr().size(), 1u);
    auto shared = room->streamFileViewArr().front();
    EXPECT_EQ(shared->viewType(), 2);
    EXPECT_EQ(shared->userType(), 1);
    EXPECT_FALSE(shared->isMove());
    EXPECT_EQ(shared->status(), status);
    EXPECT_EQ(status->view->superview(), shared->contentType3VideoView());
    EXPECT_EQ(depth(*room, shared.get()) + 1, depth(*room, room->roomStatusView().get()));

    EXPECT_EQ(room->searchFileView("obsVideo"), shared);
    EXPECT_EQ(room->searchFileView("moveWhite"), nullptr);
    EXPECT_FALSE(room->isHasFile(boardDoc("obsVideo", "https://d.example/o")));
    auto named = open(boardDoc("obsVideo", "https://d.example/o"));
    EXPECT_EQ(room->searchFileView("obsVideo"), named);

    room->removeFileWithContentType3();
    EXPECT_TRUE(room->streamFileViewArr().empty());
    EXPECT_FALSE(shared->superview());
    room->removeFileWithContentType3();  // none left: nothing
    room->addFileWithContentType3(nullptr);
    EXPECT_TRUE(room->streamFileViewArr().empty());
}

TEST_F(RoomBoardTest, ClosingRestoringAndPageBlocks) {
    std::vector<std::string> closed;
    room->webCloseBtnBlock = [&](const OVHtmlPptModel& r) { closed.push_back(*r.ID); };
    std::vector<Json> messages;
    room->receiveScriptMessageBlock = [&](OVGestureWebView&, const std::shared_ptr<platform::WebView>&,
                                          platform::UserContentController&,
                                          const platform::ScriptMessage& m) { messages.push_back(m.body); };
    auto a = open(boardDoc("a", "https://d.example/a"));
    auto b = open(boardDoc("b", "https://d.example/b"));
    settle();
    ASSERT_TRUE(scripted(a->webView())->simulateLoadFinished());

    scripted(a->webView())->simulateScriptMessage("orvi", Json{{"pptChanged", "loadingEnd"}});
    settle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (Json{{"pptChanged", "loadingEnd"}}));
    auto done = scripted(a->webView())->simulateAlert("x");  // no alert block: the page still goes on
    settle();
    EXPECT_TRUE(*done);

    // Drawings come back on the next turn of the loop: every window in order, then the whiteboard.
    room->recoverySnapShot();
    EXPECT_TRUE(scripts(a).empty());
    settle();
    EXPECT_EQ(scripts(a), std::vector<std::string>{"orviLoadSnap()"});
    EXPECT_EQ(scripts(b), std::vector<std::string>{"orviLoadSnap()"});
    EXPECT_EQ(scripted(room->whiteBoardWebView())->evaluatedScripts(),
              std::vector<std::string>{"orviLoadSnap()"});

    // The close button takes the window off at once and reports its record; the list keeps it
    // until removeFile.
    a->closeFile();
    EXPECT_EQ(closed, std::vector<std::string>{"a"});
    EXPECT_FALSE(a->superview());
    EXPECT_EQ(room->fileViewArr().size(), 2u);
}

TEST_F(RoomBoardTest, ADocumentPageMessageIsRelayedThenClosesTheColourPicker) {
    int relayed = 0;
    bool pickerOpenInBlock = false;
    room->receiveScriptMessageBlock = [&](OVGestureWebView&, const std::shared_ptr<platform::WebView>&,
                                          platform::UserContentController&, const platform::ScriptMessage&) {
        ++relayed;
        pickerOpenInBlock = bool(room->tempColorSelectView());
    };
    auto a = open(boardDoc("a", "https://d.example/a"));
    settle();
    ASSERT_TRUE(scripted(a->webView())->simulateLoadFinished());
    room->setBoardStatus(5002);
    room->showColorSelectView();
    ASSERT_TRUE(room->tempColorSelectView());
    ASSERT_TRUE(scripted(a->webView())->simulateScriptMessage("orvi", Json{{"pptChanged", "loadingEnd"}}));
    settle();
    EXPECT_EQ(relayed, 1);
    EXPECT_TRUE(pickerOpenInBlock);
    EXPECT_FALSE(room->tempColorSelectView());
}

// ---- Layout records ---------------------------------------------------------------------------

TEST_F(RoomBoardTest, FreePlacementScalesFromTheSendersView) {
    auto record = writtenOn1024x768<OVVideoMoveModel>();
    record.ID = "1_2";
    record.type = 1;
    record.valid = true;
    for (platform::Size size :
         {platform::Size{667, 375}, platform::Size{1024, 768}, platform::Size{812, 375}}) {
        SCOPED_TRACE(size.width);
        room = OVNewInteractiveView::create({0, 0, size.width, size.height});
        auto tile = addTile("7", 1, 2);
        room->videoMove(record, false);
        advance(0.3);
        expectNear(tile->frame(), {size.width / 2, size.height / 2, size.width / 4, 144 * size.height / 768});
        EXPECT_EQ(room->getMoveStreamViewZS(), std::vector<Tile>{tile});
        EXPECT_TRUE(room->originStreamViewArr().empty());
        EXPECT_EQ(tile->moveModel(), record);
    }

    // Refused: no reference size, not valid, an unknown tile; an unknown type moves nothing.
    room = OVNewInteractiveView::create({0, 0, 667, 375});
    auto tile = addTile("7", 1, 2);
    const Rect stripFrame = tile->frame();
    auto zero = record, invalid = record, unknown = record, stranger = record, odd = record;
    zero.pWidth = 0;
    invalid.valid = false;
    stranger.ID = "9_9";
    odd.type = 7;
    for (const auto& r : {zero, invalid, stranger, odd}) room->videoMove(r, false);
    advance(0.3);
    EXPECT_EQ(tile->frame(), stripFrame);
    EXPECT_EQ(room->originStreamViewArr(), std::vector<Tile>{tile});
    EXPECT_EQ(room->topLeftBottomCenterType(), 0);

    // Back to the strip placed left.
    room->videoMove(record, false);
    auto back = record;
    back.type = 2;
    room->videoMove(back, false);
    EXPECT_EQ(room->topLeftBottomCenterType(), 2);
    EXPECT_EQ(room->originStreamViewArr(), std::vector<Tile>{tile});
    EXPECT_TRUE(room->getMoveStreamViewZS().empty());
    EXPECT_EQ(tile->frame().x(), 0);
}

TEST_F(RoomBoardTest, SetRecordsStackFreeAndFullScreenTiles) {
    auto a = addTile("1", 1, 1), b = addTile("2", 2, 2), c = addTile("3", 3, 3);
    const Rect bFrame = b->frame();
    room->addStreamViewToFullScreenStreamViewArr(a);

    // A stacking record: the full-screen set empties; the first entry, a strip tile, turns free
    // where it stands and the strip closes the gap.
    OVVideoMoveModel stack;
    stack.ID = "0";
    stack.type = 1;
    stack.zs = R"([{"id":"2_2","z":"0"},{"id":"3_3","z":"1"}])";
    room->videoMove(stack, false);
    EXPECT_TRUE(room->getFullScreenStreamViewZS().empty());
    EXPECT_EQ(a->superview(), room);
    EXPECT_EQ(room->getMoveStreamViewZS(), std::vector<Tile>{b});
    EXPECT_EQ(b->frame(), bFrame);
    EXPECT_LT(depth(*room, b.get()), depth(*room, room->menuBtn().get()));
    ASSERT_EQ(room->originStreamViewArr().size(), 2u);
    expectNear(c->frame(), bFrame);  // c took b's slot

    // The teacher's own replay keeps its full-screen set.
    room->addStreamViewToFullScreenStreamViewArr(a);
    room->videoMove(stack, true);
    EXPECT_EQ(room->getFullScreenStreamViewZS(), std::vector<Tile>{a});

    // A full-screen set record takes its tiles out of the strip.
    OVVideoMoveModel full;
    full.ID = "0";
    full.type = 5;
    full.zs = R"([{"id":"3_3","z":0},{"id":"8_8","z":1}])";
    room->videoMove(full, false);
    EXPECT_EQ(room->getFullScreenStreamViewZS(), std::vector<Tile>{c});
    EXPECT_EQ(std::count(room->originStreamViewArr().begin(), room->originStreamViewArr().end(), c), 0);
    EXPECT_EQ(c->moveModel(), full);

    // An empty list gathers every tile into the strip of the type; other types, or a list that is
    // not an array, change nothing.
    for (const char* zs : {"", "not json", R"({"id":"1_1"})"}) {
        OVVideoMoveModel odd;
        odd.ID = "0";
        odd.type = 9;
        odd.zs = zs;
        room->videoMove(odd, true);
        EXPECT_EQ(room->getFullScreenStreamViewZS(), std::vector<Tile>{c});
    }
    OVVideoMoveModel left;
    left.ID = "0";
    left.type = 2;
    room->videoMove(left, false);
    EXPECT_EQ(room->topLeftBottomCenterType(), 2);
    // The full-screen tile left its set before the gathering: it stays on the view in no set.
    EXPECT_EQ(room->originStreamViewArr(), (std::vector<Tile>{a, b}));
    EXPECT_TRUE(room->getMoveStreamViewZS().empty());
    EXPECT_TRUE(room->getFullScreenStreamViewZS().empty());
    EXPECT_EQ(c->superview(), room);
    // Placed down the left edge: a first, b below it.
    EXPECT_EQ(a->frame().origin, (platform::Point{0, 0}));
    EXPECT_EQ(b->frame().x(), 0);
    EXPECT_NEAR(b->frame().y(), a->frame().height(), 0.01);
}

TEST_F(RoomBoardTest, DocumentRecordsMoveArrangeAndStackWindows) {
    room->setInteractiveUserType(0);
    auto a = open(boardDoc("a", "https://d.example/a"));
    auto b = open(boardDoc("b", "https://d.example/b"));
    auto mover = open(boardDoc("moveWhite", "https://d.example/w"));
    const Rect moverFrame = mover->frame();

    auto move = writtenOn1024x768<OVFileViewMoveModel>();
    move.ID = "a";
    room->fileMove(move);
    advance(0.3);
    expectNear(a->frame(), {W() / 2, H() / 2, W() / 4, 144 * H() / 768});
    auto zero = move, stranger = move, unknown = move;
    zero.pHeight = 0;
    zero.x = 0;
    stranger.ID = "zz";
    unknown.action = 7;
    unknown.full = true;
    b->setHidden(true);
    for (const auto& r : {zero, stranger, unknown}) room->fileMove(r);
    advance(0.3);
    expectNear(a->frame(), {W() / 2, H() / 2, W() / 4, 144 * H() / 768});
    EXPECT_TRUE(b->isHidden());

    // "docsmain" full: hidden windows return and all but the mover fill the view; b (z 0) ends
    // above a (z 1).
    OVFileViewMoveModel arrange;
    arrange.ID = "0";
    arrange.action = 1;
    arrange.full = true;
    arrange.zs = R"([{"id":"a","z":1},{"id":"b","z":0}])";
    room->fileMove(arrange);
    advance(0.3);
    EXPECT_FALSE(b->isHidden());
    for (const auto& w : {a, b}) expectNear(w->frame(), {0, 0, W(), H()});
    EXPECT_EQ(mover->frame(), moverFrame);
    EXPECT_GT(depth(*room, b.get()), depth(*room, a.get()));
    EXPECT_GT(depth(*room, mover.get()), depth(*room, b.get()));
    EXPECT_EQ(room->getFileViewZS(), (std::vector<Window>{mover, b, a}));

    // Partial docks beside the strip; min hides the windows of minzs.
    room->setVideoLayout(2);
    arrange.full = false;
    arrange.partial = true;
    arrange.min = true;
    arrange.minzs = R"([{"id":"a","z":0}])";
    room->fileMove(arrange);
    advance(0.3);
    EXPECT_FALSE(room->isFullFile());
    EXPECT_TRUE(a->isHidden());
    const double mW = InteractiveLayout::videoMaxWidth();
    expectNear(b->frame(), {mW, 0, W() - mW, H()});

    // Both or neither: no mode change.
    arrange.full = true;
    arrange.min = false;
    room->fileMove(arrange);
    EXPECT_FALSE(room->isFullFile());

    room->removeAllFile();
    EXPECT_TRUE(room->fileViewArr().empty());
    EXPECT_FALSE(b->superview());
}

// The room as a user sees it: whiteboard, two document windows and tiles, controls on top.
TEST_F(RoomBoardTest, SnapshotShowsWindowsBetweenTheWhiteboardAndTheTiles) {
    room->setInteractiveUserType(0);
    room->whiteBoardWebView()->setBackgroundColor(platform::Color::white());
    room->roomIdView()->setRoomID(OVInteractiveRoomIDView::caption("物理课", "88001"));
    for (int i = 1; i <= 3; ++i) addTile(std::to_string(i), i, i);
    auto a = open(boardDoc("a", "https://d.example/a"));
    auto page = boardDoc("a", "https://d.example/a");
    page.page = 2;
    page.count = 8;
    room->updateFilePage(page);
    auto b = open(boardDoc("b", "https://d.example/b"));
    room->layoutIfNeeded();
    orvi::ViewSnapshot shot(*room, "room-board-two-windows");
    for (const auto& w : {a, b}) EXPECT_TRUE(shot.showsContent(*w));
    EXPECT_TRUE(shot.showsContent(*room->menuBtn()));
    EXPECT_EQ(shot.colorAt({20, H() - 10}), platform::Color::white());
}

}  // namespace
