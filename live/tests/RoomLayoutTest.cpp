/*
 * Checks the geometry of room video tiles and document windows against worked-out rectangles. The
 * tests set up a device or a parent view, run the placement code on freshly made tiles, then read
 * the frames back and compare them within a small tolerance. Device model, orientation and screen
 * size are process-wide state, so the fixture puts them back after each test. The last test also
 * draws the tiles and samples colours, which shows that the computed frames match what is painted.
 */
#include "live/room/DocumentPlacement.h"
#include "live/room/UIView+InteractiveLayout.h"
#include "platform/device/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Rect;

// Tests that depend on the largest tile size call useDevice first, because that size is derived
// from the model and the screen. The strip and grid tests pass their own parent view and expect
// sizes that are fractions of it.
class RoomLayoutTest : public orvi::loopback::VirtualClockTest {
protected:
    void TearDown() override {
        // Runs after every test, including those that never called useDevice, so no test inherits
        // another's phone.
        platform::Device::current().setModelIdentifier(identifier_);
        platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
        platform::Screen::main().setPortraitSize(platform::Screen::kDefaultPortraitSize,
                                                 platform::Screen::kDefaultScale);
        // The base class is torn down last, after the device state set on top of it has been
        // undone.
        VirtualClockTest::TearDown();
    }
    // A phone of that model held in landscape, with a screen of `portrait` points.
    static void useDevice(const std::string& identifier, platform::Size portrait) {
        // The size is given in portrait terms, short side first, so a {414, 896} phone counts as
        // 896 points wide once the orientation is landscape.
        platform::Device::current().setModelIdentifier(identifier);
        platform::Screen::main().setPortraitSize(portrait, 2);
        platform::Application::shared().setStatusBarOrientation(
            platform::InterfaceOrientation::LandscapeRight);
    }
    // Each tile starts at the odd frame {1, 2, 3, 4}, which no layout here is expected to produce.
    // A tile that was skipped is therefore recognisable, and the eight-tile check relies on it.
    static InteractiveLayout::Tiles tiles(size_t n) {
        InteractiveLayout::Tiles list;
        for (size_t i = 0; i < n; ++i) list.push_back(platform::View::create({1, 2, 3, 4}));
        return list;
    }
    // Dereferences every entry, so a list with an empty slot must not be passed here; the gap
    // check reads its tile directly instead.
    static std::vector<Rect> frames(const InteractiveLayout::Tiles& list) {
        std::vector<Rect> out;
        for (auto& t : list) out.push_back(t->frame());
        return out;
    }

    // Initialised when the fixture object is built, before the test body can call useDevice, so it
    // holds the identifier to restore.
    std::string identifier_ = platform::Device::current().modelIdentifier();
};

void expectFrames(const std::vector<Rect>& actual, const std::vector<Rect>& expected) {
    // A length mismatch ends this helper before the loop could index past the shorter list. It
    // returns only from the helper, so the calling test goes on and still reaches its later steps.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("tile " + std::to_string(i));
        // The tolerance absorbs expected values rounded to two decimals, such as 166.67 for 1000 /
        // 6.
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 0.01);
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 0.01);
        EXPECT_NEAR(actual[i].width(), expected[i].width(), 0.01);
        EXPECT_NEAR(actual[i].height(), expected[i].height(), 0.01);
    }
}

TEST_F(RoomLayoutTest, LargestTileFollowsTheNotchedPhonesAndTheScreen) {
    // The XR and the iPhone 8 rows use the same screen, so only the identifier can cause the
    // different result. On the XR the height of 414 gives a 16:9 width of 736, and a fifth of that
    // is 147.2; on the iPhone 8 a fifth of 896 is 179.2.
    struct Case {
        const char* identifier;
        platform::Size portrait;
        double width, height;
    } cases[] = {
        {"iPhone11,8", {414, 896}, 147.2, 82.8},   // iPhone XR: a fifth of the 16:9 area of the height
        {"iPhone10,3", {375, 812}, 133.33, 75.0},  // iPhone X
        {"iPhone10,1", {414, 896}, 179.2, 100.8},  // iPhone 8: a fifth of the width
        {"iPad8,1", {768, 1024}, 204.8, 115.2},    // a tablet in landscape
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        useDevice(c.identifier, c.portrait);
        EXPECT_NEAR(InteractiveLayout::videoMaxWidth(), c.width, 0.01);
        EXPECT_NEAR(InteractiveLayout::videoMaxHeight(), c.height, 0.01);
    }
}

TEST_F(RoomLayoutTest, DocumentWindowsFloatInSteppedFramesOrDockBesideTheStrip) {
    useDevice("iPhone10,1", {414, 896});  // largest tile 179.2 × 100.8
    const platform::Size view{896, 414};
    const double w = 896 * 0.625, h = 414 * 0.625;
    // The second window is offset by 15 points in both directions from the first, at 560 × 258.75.
    // Passing true halves both sides and leaves the origin alone.
    expectFrames({DocumentPlacement::floatingFrame(1, view), DocumentPlacement::floatingFrame(2, view),
                  DocumentPlacement::floatingFrame(1, view, true)},
                 {{165, 101, w, h}, {180, 116, w, h}, {165, 101, w / 2, h / 2}});
    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    expectFrames({DocumentPlacement::floatingFrame(1, view)}, {{165, 175, w, h}});
    // TearDown does not reset the idiom, so it is set back here; the docked frames below are then
    // computed for a phone again.
    platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);

    // The document gets what the strip leaves: 414 - 100.8 = 313.2 high beside a horizontal strip,
    // 896 - 179.2 = 716.8 wide beside the left one. Only the top and left strips move the origin.
    expectFrames({*DocumentPlacement::dockedFrame(DocumentPlacement::kStripTop, view),
                  *DocumentPlacement::dockedFrame(DocumentPlacement::kStripLeft, view),
                  *DocumentPlacement::dockedFrame(DocumentPlacement::kStripBottom, view)},
                 {{0, 100.8, 896, 313.2}, {179.2, 0, 716.8, 414}, {0, 0, 896, 313.2}});
    // Any of these values yields no docked frame, so a caller has to test the result before using
    // it.
    for (int64_t other : {1, 4, 5, -1}) EXPECT_FALSE(DocumentPlacement::dockedFrame(other, view)) << other;
}

TEST_F(RoomLayoutTest, StripsShareTheLengthFromTheSixthTile) {
    // The non-zero origin proves that tiles are placed in the parent's own coordinates: the first
    // one is expected at 0, not at 50.
    auto super = platform::View::create({50, 20, 1000, 600});
    struct Case {
        const char* name;
        void (*layout)(const InteractiveLayout::Tiles&, const platform::View&);
        size_t n;
        std::vector<Rect> expected;
    } cases[] = {
        {"top 5",
         InteractiveLayout::topLayout,
         5,
         {{0, 0, 200, 112.5},
          {200, 0, 200, 112.5},
          {400, 0, 200, 112.5},
          {600, 0, 200, 112.5},
          {800, 0, 200, 112.5}}},
        {"top 6",
         InteractiveLayout::topLayout,
         6,
         {{0, 0, 166.67, 112.5},
          {166.67, 0, 166.67, 112.5},
          {333.33, 0, 166.67, 112.5},
          {500, 0, 166.67, 112.5},
          {666.67, 0, 166.67, 112.5},
          {833.33, 0, 166.67, 112.5}}},
        {"top 2", InteractiveLayout::topLayout, 2, {{0, 0, 200, 112.5}, {200, 0, 200, 112.5}}},
        {"left 3",
         InteractiveLayout::leftLayout,
         3,
         {{0, 0, 200, 120}, {0, 120, 200, 120}, {0, 240, 200, 120}}},
        {"left 6",
         InteractiveLayout::leftLayout,
         6,
         {{0, 0, 200, 100},
          {0, 100, 200, 100},
          {0, 200, 200, 100},
          {0, 300, 200, 100},
          {0, 400, 200, 100},
          {0, 500, 200, 100}}},
        {"bottom 2", InteractiveLayout::bottomLayout, 2, {{0, 487.5, 200, 112.5}, {200, 487.5, 200, 112.5}}},
        {"bottom 8",
         InteractiveLayout::bottomLayout,
         8,
         {{0, 487.5, 125, 112.5},
          {125, 487.5, 125, 112.5},
          {250, 487.5, 125, 112.5},
          {375, 487.5, 125, 112.5},
          {500, 487.5, 125, 112.5},
          {625, 487.5, 125, 112.5},
          {750, 487.5, 125, 112.5},
          {875, 487.5, 125, 112.5}}},
    };
    // Up to five tiles take a fifth of the strip's length each, so 200 of 1000 across or 120 of
    // 600 down. From six on the length is divided by the count, as in 1000 / 8 = 125, while the
    // thickness stays 112.5 or 200. The bottom strip starts at 600 - 112.5 = 487.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = tiles(c.n);
        c.layout(list, *super);
        expectFrames(frames(list), c.expected);
    }
}

TEST_F(RoomLayoutTest, FullScreenGridPutsTheLargerHalfBelow) {
    auto super = platform::View::create({30, 40, 900, 600});
    struct Case {
        size_t n;
        std::vector<Rect> expected;
    } cases[] = {
        {1, {{0, 0, 900, 600}}},
        {2, {{0, 0, 450, 600}, {450, 0, 450, 600}}},
        {3, {{0, 0, 300, 600}, {300, 0, 300, 600}, {600, 0, 300, 600}}},
        {4, {{0, 0, 450, 300}, {450, 0, 450, 300}, {0, 300, 450, 300}, {450, 300, 450, 300}}},
        {5,
         {{0, 0, 450, 300},
          {450, 0, 450, 300},
          {0, 300, 300, 300},
          {300, 300, 300, 300},
          {600, 300, 300, 300}}},
    };
    // Up to three tiles share one full-height row. From four on there are two rows of 300, the
    // upper one taking half the count rounded down: five tiles give two of width 450 above three
    // of width 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto list = tiles(c.n);
        InteractiveLayout::fullScreenLayout(list, *super);
        expectFrames(frames(list), c.expected);
    }
}

TEST_F(RoomLayoutTest, CentredLayoutPlacesUpToSevenTilesAroundTheCentre) {
    useDevice("iPhone10,1", {400, 1000});  // a = 1000 / 5 = 200, e = 112.5
    // Placed at (300, 100) in its own superview: the centre in its own coordinates is (500, 300).
    auto super = platform::View::create({300, 100, 1000, 600});
    const double cx = 500, cy = 300, a = 200, e = 112.5;
    // From four tiles on, the upper row ends exactly on the centre line, at 187.5 + 112.5 = 300.
    // Later rows begin at the same left edge, x = 200, and are not centred, so a lone fourth tile
    // sits under the first.
    const std::vector<platform::Point> rowOf3Top = {
        {cx - 1.5 * a, cy - e}, {cx - a / 2, cy - e}, {cx + a / 2, cy - e}};
    struct Case {
        size_t n;
        std::vector<platform::Point> origins;
    } cases[] = {
        {1, {{cx - a / 2, cy - e / 2}}},
        {2, {{cx - a, cy - e / 2}, {cx, cy - e / 2}}},
        {3, {{cx - 1.5 * a, cy - e / 2}, {cx - a / 2, cy - e / 2}, {cx + a / 2, cy - e / 2}}},
        {4, {rowOf3Top[0], rowOf3Top[1], rowOf3Top[2], {cx - 1.5 * a, cy}}},
        {5, {rowOf3Top[0], rowOf3Top[1], rowOf3Top[2], {cx - 1.5 * a, cy}, {cx - a / 2, cy}}},
        {6,
         {rowOf3Top[0], rowOf3Top[1], rowOf3Top[2], {cx - 1.5 * a, cy}, {cx - a / 2, cy}, {cx + a / 2, cy}}},
        {7,
         {rowOf3Top[0],
          rowOf3Top[1],
          rowOf3Top[2],
          {cx - 1.5 * a, cy},
          {cx - a / 2, cy},
          {cx + a / 2, cy},
          {cx - 1.5 * a, cy + a / 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto list = tiles(c.n);
        InteractiveLayout::centerLayout(list, *super);
        std::vector<Rect> expected;
        for (auto& o : c.origins) expected.push_back({o, {a, e}});
        expectFrames(frames(list), expected);
    }
    // The seventh tile overlaps the one above it by a/16.
    auto seven = tiles(7);
    InteractiveLayout::centerLayout(seven, *super);
    // Tiles 3 and 6 share the left column. The second row ends at 300 + 112.5 = 412.5 but the
    // third starts at 300 + 100 = 400, which leaves 12.5 = 200 / 16.
    EXPECT_NEAR(seven[3]->frame().maxY() - seven[6]->frame().minY(), a / 16, 0.01);
}

TEST_F(RoomLayoutTest, EmptyListsAndTooManyCentredTilesChangeNothing) {
    auto super = platform::View::create({0, 0, 1000, 600});
    const InteractiveLayout::Tiles none;
    for (auto layout :
         {InteractiveLayout::topLayout, InteractiveLayout::leftLayout, InteractiveLayout::bottomLayout,
          InteractiveLayout::fullScreenLayout, InteractiveLayout::centerLayout})
        layout(none, *super);
    EXPECT_EQ(super->frame(), (Rect{0, 0, 1000, 600}));

    // Eight is one more than the centred layout handles, and it then moves none of the tiles
    // rather than placing the first seven.
    auto eight = tiles(8);
    InteractiveLayout::centerLayout(eight, *super);
    for (auto& t : eight) EXPECT_EQ(t->frame(), (Rect{1, 2, 3, 4}));

    // An empty entry keeps its slot and the others are still placed.
    auto gap = tiles(3);
    gap[1] = nullptr;
    InteractiveLayout::topLayout(gap, *super);
    // x = 400 is two widths of 200, so the empty slot was counted; closing the gap would have
    // given 200.
    EXPECT_EQ(gap[2]->frame(), (Rect{400, 0, 200, 112.5}));
}

TEST_F(RoomLayoutTest, FourTilesRenderedInTheGridAndTheTopStrip) {
    // Four distinct colours make a tile covered by its neighbour show up as the wrong colour at
    // its centre.
    const platform::Color colours[] = {
        platform::Color::rgb255(0xE0, 0x20, 0x20), platform::Color::rgb255(0x20, 0x90, 0xE0),
        platform::Color::rgb255(0x40, 0xB0, 0x40), platform::Color::rgb255(0xF0, 0xB0, 0x00)};
    for (bool grid : {true, false}) {
        // The room's origin is zero, and tile frames are used directly as positions in the
        // snapshot. Tiles come out at 320 × 180 in the grid and 128 × 72 in the strip.
        auto room = platform::View::create({0, 0, 640, 360});
        room->setBackgroundColor(platform::Color::rgb255(0x22, 0x22, 0x22));
        auto list = tiles(4);
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->setBackgroundColor(colours[i]);
            list[i]->layer().borderWidth = 2;
            list[i]->layer().borderColor = platform::Color::white();
            room->addSubview(list[i]);
        }
        if (grid)
            InteractiveLayout::fullScreenLayout(list, *room);
        else
            InteractiveLayout::topLayout(list, *room);
        // Taken only after the layout has run, since the tiles would otherwise be drawn at their
        // starting frames.
        orvi::ViewSnapshot shot(*room, grid ? "room-tiles-grid" : "room-tiles-top");
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(shot.showsOtherThan(list[i]->frame(), platform::Color::rgb255(0x22, 0x22, 0x22)));
            const platform::Rect f = list[i]->frame();
            // The midpoint lies well inside the 2-point white border, so the exact comparison sees
            // only the fill.
            EXPECT_EQ(shot.colorAt({f.midX(), f.midY()}), colours[i]);
        }
    }
}

}  // namespace
