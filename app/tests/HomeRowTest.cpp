// The home-page record and its row.
#include "app/home/OVHomePageModel.h"
#include "app/home/OVLCCCell.h"
#include "app/tests/HomeTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

using HomeRowTest = HomeFixture;

TEST_F(HomeRowTest, TheRowShowsThePageWithItsCountsAndKeepsThePlaceholder) {
    auto page = OVHomePageModel::modelWithJSON({{"auth_type", "机构认证"},
                                                {"count_course", 12},
                                                {"count_user", "340"},
                                                {"home_page_name", "Orvi 学院"},
                                                {"user_info", "Live classes every day"},
                                                {"user_avatar_url", nullptr},
                                                {"type", "2"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->count_course, "12");
    EXPECT_EQ(page->user_avatar_url, "");
    EXPECT_FALSE(OVHomePageModel::modelWithJSON(platform::Json::array()));

    auto cell = OVLCCCell::create();
    ASSERT_NE(cell, nullptr);
    cell->setFrame({0, 0, 375, 100});
    cell->setModel(*page);
    EXPECT_EQ(cell->titleLB()->text(), "Orvi 学院");
    EXPECT_EQ(cell->contentLB()->text(), "Live classes every day");
    EXPECT_EQ(cell->categoryLB()->text(), "机构认证");
    EXPECT_EQ(cell->classNumLB()->text(), "共有12门课");
    EXPECT_EQ(cell->reviewNum()->text(), "340人已关注");
    EXPECT_TRUE(isNamedImage(cell->titleImage()->image(), "机构占位图"));
    EXPECT_EQ(cell->categoryLB()->layer().borderWidth, 1);
    EXPECT_EQ(cell->categoryLB()->layer().cornerRadius, 2);
    EXPECT_EQ(cell->titleImage()->layer().cornerRadius, 2);

    auto empty = OVHomePageModel::modelWithJSON(platform::Json::object());
    cell->setModel(*empty);
    EXPECT_EQ(cell->classNumLB()->text(), "共有门课");
    cell->setModel(*page);
    window->addSubview(cell);
    window->layoutIfNeeded();
    ViewSnapshot shot(*window, "home-page-row");
    for (auto label : {cell->titleLB(), cell->classNumLB(), cell->reviewNum(), cell->categoryLB()})
        EXPECT_TRUE(shot.showsContent(*label)) << label->text();
    EXPECT_TRUE(shot.showsContent(*cell->titleImage()));

    platform::UserDefaults::standardUserDefaults().setObject("en", "appLanguage");
    cell->setModel(*page);
    EXPECT_EQ(cell->classNumLB()->text(), "Has 12 courses");
    EXPECT_EQ(cell->reviewNum()->text(), "340 followers");
}

}  // namespace
}  // namespace orvi::test
