// The photo pop-up: the strip of the newest images and its layout, picking an image (delivered
// before the pop-up closes; nothing on a failed request), the button with and without its block,
// taps that close, an empty library, and a snapshot.
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "ui/photos/OVPopPhotoView.h"
#include "ui/tests/PhotoLibraryFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using platform::Rect;

// Shows the photo pop-up over a library of generated images and drives it by taps. Each test puts
// images, access status and request outcomes in place before show(); the strip's asset list can be
// read at once afterwards, while the pictures arrive on the main queue and need the loop pumped.
// Since the fixture gives each image its own red value, a delivered picture can be traced back to
// its asset. Closing animations run on the virtual clock, so removal is checked after advance().
struct PopPhotoViewTest : orvi::PhotoLibraryTest {
    orvi::ImageAssets assets{
        {{"resources.bundle/image/手机photo", platform::Color::rgb255(60, 60, 60), {24, 24}}}};

    std::shared_ptr<OVPopPhotoView> show() {
        auto pop = OVPopPhotoView::initWithFrame();
        pop->showInView(window);
        return pop;
    }
    // Lets the image requests answer (main queue).
    void settle() {
        // Runs for the whole 0.05 s because the condition never holds. That suits tests expecting
        // no delivery, which have no event to wait for.
        orvi::loopback::runUntil([] { return false; }, 0.05);
    }
    // Turns the 0 to 1 channel back into the number the fixture drew with, n * 9 % 256 for image
    // n; rounding absorbs the floating-point error.
    int redOf(const std::shared_ptr<platform::Image>& image) {
        return int(std::lround(image->pixelAt(0, 0).r * 255));
    }
};

TEST_F(PopPhotoViewTest, StripOfTheTenNewestAndItsLayout) {
    auto images = addImages(25);
    auto pop = show();
    ASSERT_EQ(pop->imageArr().size(), 10u);
    EXPECT_EQ(pop->imageArr().front(), images[24]);
    // Images 0 to 24 exist and the strip runs from the newest down, so its ten entries are 24 to
    // 15.
    EXPECT_EQ(pop->imageArr().back(), images[15]);
    EXPECT_FALSE(pop->indicatorView()->superview());
    EXPECT_FALSE(pop->indicatorView()->isAnimating());

    EXPECT_EQ(pop->frame(), window->bounds());
    // The panel sits at the window's bottom edge: 812 - 260 = 552.
    EXPECT_EQ(pop->backView()->frame(), (Rect{0, 552, 375, 260}));
    EXPECT_EQ(pop->photoLibBtn()->frame(), (Rect{10, 204, 355, 40}));
    // The strip ends at 10 + 184 = 194, and a gap of 10 puts the button at 204. Items are 140 wide
    // with 10 between them, so item i starts at 150 * i.
    EXPECT_EQ(pop->collectionView()->frame(), (Rect{10, 10, 355, 184}));
    EXPECT_EQ(pop->backView()->backgroundColor(), Extend::colorWithHexString("f4f4f4"));
    EXPECT_EQ(pop->collectionView()->backgroundColor(), Extend::colorWithHexString("f4f4f4"));
    // Each item is as high as the strip, so a whole picture shows.
    for (int i : {0, 1, 9})
        EXPECT_EQ(pop->collectionView()->frameForItem({0, i}), (Rect{150.0 * i, 0, 140, 184})) << i;

    auto& button = *pop->photoLibBtn();
    EXPECT_EQ(button.titleForState(platform::ControlStateNormal), "打开设备上的图片");
    EXPECT_EQ(button.titleColorForState(platform::ControlStateNormal), Extend::colorWithHexString("333333"));
    EXPECT_EQ(button.titleLabel()->font().pointSize(), 16);
    EXPECT_EQ(button.backgroundColor(), platform::Color::white());
    EXPECT_EQ(button.contentHorizontalAlignment(), platform::ContentHorizontalAlignment::Left);
    EXPECT_EQ(button.imageEdgeInsets(), (platform::EdgeInsets{5, 10, 5, 0}));
    EXPECT_EQ(button.titleEdgeInsets().top, 5);
    EXPECT_GE(button.titleEdgeInsets().left, 20);
    EXPECT_EQ(button.titleEdgeInsets().right, 10);
    ASSERT_TRUE(button.imageForState(platform::ControlStateNormal));

    // The visible cells get their images once the requests answer.
    std::vector<std::shared_ptr<platform::CollectionViewCell>> cells;
    const auto imageOf = [](const auto& cell) {
        return std::static_pointer_cast<OVPopPhotoCollectionViewCell>(cell)->imageBKG()->image();
    };
    // The cells are read again on each pass, since the set can change while the loop runs. The
    // minimum of two matters because all_of is true for an empty list.
    orvi::loopback::runUntil([&] {
        cells = pop->collectionView()->visibleCells();
        return cells.size() >= 2 && std::all_of(cells.begin(), cells.end(),
                                                [&](const auto& cell) { return imageOf(cell) != nullptr; });
    });
    ASSERT_GE(cells.size(), 2u);
    for (auto& cell : cells) {
        auto photo = std::static_pointer_cast<OVPopPhotoCollectionViewCell>(cell);
        ASSERT_TRUE(photo->imageBKG()->image());
        EXPECT_EQ(photo->imageBKG()->frame(), (Rect{0, 0, 140, 184}));
        // The image view takes touches itself, so a tap on a picture lands on it.
        EXPECT_TRUE(photo->imageBKG()->isUserInteractionEnabled());
    }

    advance(0.3);  // the pop-up has slid up
    orvi::ViewSnapshot shot(*window, "photo-pop-up");
    EXPECT_TRUE(shot.showsContent(button));
    // A whole picture shows: the strip's last row of points is still the picture's colour.
    const Rect strip = pop->collectionView()->convertRectTo(pop->collectionView()->bounds(), window.get());
    // Both rectangles are converted to window coordinates, the ones the snapshot uses, so their
    // lower edges can be compared directly.
    const Rect first = cells[0]->convertRectTo(cells[0]->bounds(), window.get());
    EXPECT_DOUBLE_EQ(first.maxY(), strip.maxY());
    const platform::Color picture = shot.colorAt({first.midX(), first.midY()});
    // Without this, a cell showing only the panel's background would pass the next check, as both
    // samples would have the same colour.
    EXPECT_NE(picture, Extend::colorWithHexString("f4f4f4"));
    EXPECT_EQ(shot.colorAt({first.midX(), strip.maxY() - 1}), picture);
}

TEST_F(PopPhotoViewTest, PickedImageReachesTheBlockBeforeClosing) {
    auto images = addImages(3);
    auto pop = show();
    std::vector<int> reds;
    bool shownAtDelivery = false;
    pop->didLibrarySelectImageBlock = [&](std::shared_ptr<platform::Image> image) {
        // Has to be read inside the block: by the time the test can look, the pop-up is already
        // closed.
        shownAtDelivery = pop->isShowing();
        reds.push_back(redOf(image));
    };
    ASSERT_TRUE(pop->collectionView()->tapItem({0, 1}));
    EXPECT_TRUE(pop->isShowing());  // the image arrives on the main queue
    orvi::loopback::runUntil([&] { return !reds.empty(); });
    ASSERT_EQ(reds.size(), 1u);
    // Item 1 of the newest-first strip 2, 1, 0 is image 1, and 1 * 9 = 9.
    EXPECT_EQ(reds[0], 9);  // the second newest of three: the image made second
    EXPECT_TRUE(shownAtDelivery);
    EXPECT_FALSE(pop->isShowing());
    advance(1);
    // isShowing turns false at once, but the view stays in the window until its closing animation
    // ends.
    EXPECT_FALSE(pop->superview());
}

TEST_F(PopPhotoViewTest, FailedRequestsDeliverNothingAndLeaveItOpen) {
    auto images = addImages(2);
    // The strip is newest first, so images[1] is item 0 and fails, while images[0] is item 1 and
    // is cancelled.
    platform::ImageManager::setOutcome(images[1]->localIdentifier, platform::ImageRequestOutcome::Failed);
    platform::ImageManager::setOutcome(images[0]->localIdentifier, platform::ImageRequestOutcome::Cancelled);
    auto pop = show();
    int calls = 0;
    pop->didLibrarySelectImageBlock = [&](std::shared_ptr<platform::Image>) { ++calls; };
    pop->collectionView()->tapItem({0, 0});
    pop->collectionView()->tapItem({0, 1});
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pop->isShowing());
    // The cells request their pictures from the same assets, so they stay blank too.
    for (auto& cell : pop->collectionView()->visibleCells())
        EXPECT_FALSE(std::static_pointer_cast<OVPopPhotoCollectionViewCell>(cell)->imageBKG()->image());
}

TEST_F(PopPhotoViewTest, ButtonAndTaps) {
    addImages(2);
    // Without a block the button only closes.
    auto plain = show();
    platform::touch::tap(*plain->photoLibBtn());
    EXPECT_FALSE(plain->isShowing());
    advance(1);

    auto withBlock = show();
    int opened = 0;
    // The block does not replace closing: the button runs it once and the pop-up still closes.
    withBlock->didLibraryBlock = [&] { ++opened; };
    platform::touch::tap(*withBlock->photoLibBtn());
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(withBlock->isShowing());
    advance(1);

    // A tap on an image does not close it by itself; a tap above the strip does.
    auto tapped = show();
    settle();
    auto cell = tapped->collectionView()->visibleCells().at(0);
    platform::touch::tap(*std::static_pointer_cast<OVPopPhotoCollectionViewCell>(cell)->imageBKG());
    EXPECT_TRUE(tapped->isShowing());
    // The panel starts at y = 552, so y = 200 lies well above it.
    platform::touch::tap(*window, {180, 200});
    EXPECT_FALSE(tapped->isShowing());
}

TEST_F(PopPhotoViewTest, EmptyOrClosedLibraryLeavesTheStripEmpty) {
    auto empty = show();
    EXPECT_TRUE(empty->imageArr().empty());
    // The first pop-up is closed and gone before the second is shown in the same window.
    empty->hidden();
    advance(1);

    addImages(3);
    // The library now holds three images, so the empty strip below comes from the refused access
    // alone.
    platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoAuthorizationStatus::Denied);
    auto pop = show();
    EXPECT_TRUE(pop->imageArr().empty());
    EXPECT_EQ(pop->collectionView()->totalItems(), 0);
    int opened = 0;
    pop->didLibraryBlock = [&] { ++opened; };
    platform::touch::tap(*pop->photoLibBtn());
    // The button needs no library access, so it still works when the strip is empty.
    EXPECT_EQ(opened, 1);
}

}  // namespace
