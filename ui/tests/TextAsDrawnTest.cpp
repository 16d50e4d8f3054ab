// Texts sit where they are measured: a tab title is drawn in the middle of its tab, whatever
// mix of CJK, Latin letters and spaces it holds.
#include "platform/ui/BarItems.h"
#include "platform/ui/Font.h"
#include "platform/ui/TabBarController.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace {

TEST(TextAsDrawn, TabTitlesAreCentredInTheirTabs) {
    auto tabs = std::make_shared<platform::TabBarController>();
    std::vector<std::shared_ptr<platform::ViewController>> pages;
    for (const char* title : {"首页", "My Lessons", "我的 Me"}) {
        auto page = std::make_shared<platform::ViewController>();
        page->tabBarItem().title = title;
        pages.push_back(page);
    }
    tabs->setViewControllers(pages);
    auto root = tabs->view();
    root->setFrame({0, 0, 375, 812});
    root->layoutIfNeeded();
    orvi::ViewSnapshot shot(*root, "tab-titles");
    ASSERT_EQ(tabs->tabBar()->itemButtons().size(), 3u);
    for (const auto& button : tabs->tabBar()->itemButtons()) {
        const std::string title = button->currentTitle().value_or("");
        const platform::Rect tab = button->convertRectTo(button->bounds(), root.get());
        const platform::Rect ink = shot.inkBounds(*button);
        ASSERT_FALSE(ink.isEmpty()) << title;
        EXPECT_NEAR(ink.midX(), tab.midX(), 1.0) << title;
        // The ink is as wide as the title is measured, less the glyphs' side bearings.
        EXPECT_NEAR(ink.width(), button->titleLabel()->font().widthOf(title), 3) << title;
    }
}

}  // namespace
