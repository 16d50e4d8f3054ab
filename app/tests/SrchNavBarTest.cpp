// The navigation search bar (cancel empties the bar before its block, the search key passes the
// text unchanged, no blocks do nothing) and the search-and-add buttons (hiding the add button moves
// search to the trailing edge and back), with a picture of both.
#include "app/home/OVNavSearchBar.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Both tests lay out real views and compare frames, texts and block calls with fixed values. In
// the first, the two blocks write into one list, so a single comparison covers their order and the
// text they saw. In the second, the frames read after the first layout serve as the reference for
// the hidden and restored states. Each test also draws its view to see that the buttons have
// visible content.
TEST(SrchNavBar, CancelEmptiesFirstSearchPassesTheTextUnchanged) {
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    std::vector<std::string> seen;
    auto bar = OVNavSearchBarView::create(
        {0, 0, 375, 44}, [&](platform::SearchBar& b) { seen.push_back("cancel:" + b.text()); },
        [&](const std::string& text) { seen.push_back("search:" + text); });
    window->addSubview(bar);
    window->layoutIfNeeded();
    auto field = bar->searchBar()->searchField();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->placeholder(), "课堂ID");
    // The bar ends at 15 + 294 = 309, and cancel starts at 375 - 8 - 50 = 317, which leaves 8
    // points between them. The underline starts at 45 and ends at 309 too.
    EXPECT_EQ(bar->searchBar()->frame(), (platform::Rect{15, 0, 375 - 15 - 66, 44}));
    EXPECT_EQ(bar->cancel()->frame(), (platform::Rect{375 - 8 - 50, 7, 50, 30}));
    EXPECT_EQ(bar->underline()->frame(), (platform::Rect{45, 38, 375 - 66 - 45, 1}));

    ASSERT_TRUE(field->typeText("  "));
    EXPECT_TRUE(field->pressReturn());
    ASSERT_TRUE(field->typeText("C1"));
    platform::touch::tap(*bar->cancel());
    // The cancel block records the bar's text at the moment it runs. Emptying the bar after the
    // block would record the typed text behind "cancel:".
    EXPECT_EQ(seen, (std::vector<std::string>{"search:  ", "cancel:"}));
    EXPECT_EQ(bar->searchBar()->text(), "");

    orvi::ViewSnapshot shot(*bar, "nav-search-bar");
    EXPECT_TRUE(shot.showsContent(*bar->cancel()));

    auto bare = OVNavSearchBarView::create({0, 0, 375, 44}, nullptr, nullptr);
    window->addSubview(bare);
    bare->searchBar()->setText("x");
    bare->cancelAction();  // no block: only emptied
    EXPECT_EQ(bare->searchBar()->text(), "");
    // No check follows: the call only has to return with a null search block.
    bare->searchBarSearchButtonClicked(*bare->searchBar());
}

TEST(SrchNavBar, HidingTheAddButtonMovesSearchAndBack) {
    auto pair = std::make_shared<OVSearchAddBtn>(platform::Rect{0, 0, 120, 44});
    pair->setBackgroundColor(platform::Color::rgb255(240, 80, 70));
    pair->layoutIfNeeded();
    const platform::Rect search = pair->searchBtn()->frame(), add = pair->addBtn()->frame();
    EXPECT_EQ(search, (platform::Rect{0, 0, 44, 44}));
    EXPECT_EQ(add, (platform::Rect{76, 0, 44, 44}));
    orvi::ViewSnapshot both(*pair, "search-add-buttons");
    EXPECT_TRUE(both.showsContent(*pair->searchBtn()));
    EXPECT_TRUE(both.showsContent(*pair->addBtn()));

    pair->hiddenAddBtn(true);
    // Frames are compared only after a layout pass, here and after showing the button again.
    pair->layoutIfNeeded();
    EXPECT_TRUE(pair->addBtn()->isHidden());
    EXPECT_EQ(pair->searchBtn()->frame(), add);
    pair->hiddenAddBtn(false);
    pair->layoutIfNeeded();
    EXPECT_FALSE(pair->addBtn()->isHidden());
    EXPECT_EQ(pair->searchBtn()->frame(), search);
    EXPECT_EQ(pair->addBtn()->frame(), add);
}

}  // namespace
}  // namespace orvi::test
