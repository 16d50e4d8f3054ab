// The home-page record and its row.
#include "app/home/OVHomePageModel.h"
#include "app/home/OVLCCCell.h"
#include "app/tests/HomeTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

using HomeRowTest = HomeFixture;

// Turns home-page records from JSON into a row and reads back the labels, the picture and the
// borders. The record keeps its counts as text, and the cell puts them into a sentence of the
// current language each time setModel() runs, so a language change shows after the next
// setModel(). The first test follows one cell through a full record, an empty one and a language
// change; the second runs the counts through both languages.
TEST_F(HomeRowTest, TheRowShowsThePageWithItsCountsAndKeepsThePlaceholder) {
    // The input mixes types on purpose: the count given as the number 12 becomes "12", the one
    // given as text stays as it is, and a null avatar address becomes an empty string.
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
    // A body that is not an object gives no record, whereas the empty object further down gives
    // one with empty fields.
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
    // The avatar address is empty, so the placeholder stays.
    EXPECT_TRUE(isNamedImage(cell->titleImage()->image(), "机构占位图"));
    EXPECT_EQ(cell->categoryLB()->layer().borderWidth, 1);
    EXPECT_EQ(cell->categoryLB()->layer().cornerRadius, 2);
    EXPECT_EQ(cell->titleImage()->layer().cornerRadius, 2);

    // An empty count leaves its place in the sentence blank; no 0 is put in.
    auto empty = OVHomePageModel::modelWithJSON(platform::Json::object());
    cell->setModel(*empty);
    EXPECT_EQ(cell->classNumLB()->text(), "共有门课");
    // The full record goes back in before the snapshot, since the empty one has just replaced its
    // texts.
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

// The counts as each language has them: English has a form for one, Chinese one form for all.
TEST_F(HomeRowTest, CountsReadRightInBothLanguages) {
    struct Case {
        const char* language;
        const char* count;
        const char* courses;
        const char* followers;
    };
    // In English 1 alone takes the singular. 0 must read as a plural, and 11 guards against a rule
    // that looks at the last digit.
    const Case cases[] = {
        {"en", "1", "Has 1 course", "1 follower"},   {"en", "2", "Has 2 courses", "2 followers"},
        {"en", "0", "Has 0 courses", "0 followers"}, {"en", "11", "Has 11 courses", "11 followers"},
        {"zh-Hans", "1", "共有1门课", "1人已关注"},  {"zh-Hans", "2", "共有2门课", "2人已关注"},
    };
    // One cell serves all cases, so each setModel() must also replace the text left by the case
    // before, even across the change of language.
    auto cell = OVLCCCell::create();
    ASSERT_NE(cell, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.count);
        platform::UserDefaults::standardUserDefaults().setObject(c.language, "appLanguage");
        auto page = OVHomePageModel::modelWithJSON({{"count_course", c.count}, {"count_user", c.count}});
        ASSERT_TRUE(page);
        cell->setModel(*page);
        EXPECT_EQ(cell->classNumLB()->text(), c.courses);
        EXPECT_EQ(cell->reviewNum()->text(), c.followers);
    }
}

}  // namespace
}  // namespace orvi::test
