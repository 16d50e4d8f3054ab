// The edit tool bar and the text list with add and remove.
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/controls/OVNavToolBarView.h"
#include "ui/controls/OVTextListView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

std::shared_ptr<platform::Window> makeWindow() {
    auto w = platform::Window::create();
    w->makeKeyAndVisible();
    return w;
}

// The left button stays 10 points from the left edge, the toggle follows the middle, and the right
// button ends 8 points before the right edge. At width 320 the toggle starts at 110 and the delete
// button at 262.
TEST(EditToolBar, PlacesItsButtonsAtAnyWidth) {
    for (double width : {320.0, 414.0}) {
        SCOPED_TRACE(width);
        auto bar = OVNavToolBarView::create({{0, 0}, {width, 44}}, {}, {}, {}, {});
        bar->layoutIfNeeded();
        EXPECT_EQ(bar->cancel()->frame(), (Rect{{10, 0}, {50, 44}}));
        EXPECT_EQ(bar->allBtn()->frame(), (Rect{{width / 2 - 50, 0}, {100, 44}}));
        EXPECT_EQ(bar->deleteBtn()->frame(), (Rect{{width - 58, 0}, {50, 44}}));
    }
}

TEST(EditToolBar, ToggleRunsEachBlockOnceAndCountsNothingElse) {
    auto window = makeWindow();
    std::vector<std::string> calls;
    // Remembers the button given to the select-all block, so the other block can check that it
    // receives the same one. It is set by the first tap and read on the second.
    OVButton* seen = nullptr;
    auto bar = OVNavToolBarView::create(
        {{0, 0}, {375, 44}}, [&] { calls.push_back("cancel"); },
        [&](OVButton& b) {
            calls.push_back("all");
            seen = &b;
        },
        [&](OVButton& b) {
            calls.push_back("none");
            EXPECT_EQ(&b, seen);
        },
        [&] { calls.push_back("delete"); });
    window->addSubview(bar);
    // Taps aim at frames, so the buttons must be laid out first.
    window->layoutIfNeeded();
    EXPECT_EQ(bar->backgroundColor(), Extend::colorWithHexString("3691e3"));
    auto toggle = bar->allBtn();
    EXPECT_EQ(toggle->currentTitle(), "全选");
    EXPECT_EQ(toggle->titleLabel()->font(), platform::Font::boldSystemFont(18));

    platform::touch::tap(*toggle);
    EXPECT_EQ(toggle->currentTitle(), "取消全选");
    EXPECT_EQ(seen, toggle.get());
    platform::touch::tap(*toggle);
    EXPECT_EQ(toggle->currentTitle(), "全选");
    platform::touch::tap(*bar->cancel());
    platform::touch::tap(*bar->deleteBtn());
    // The list also fixes the order: one entry for each tap, and the toggle runs only the block
    // that belongs to its new state.
    EXPECT_EQ(calls, (std::vector<std::string>{"all", "none", "cancel", "delete"}));

    // No blocks: the toggle still flips, nothing else happens.
    auto bare = OVNavToolBarView::create({{0, 50}, {375, 44}}, {}, {}, {}, {});
    window->addSubview(bare);
    window->layoutIfNeeded();
    // One tap on each button. Only the toggle has a state to show for it, and a single flip leaves
    // it on "取消全选".
    for (auto& b : {bare->cancel(), bare->allBtn(), bare->deleteBtn()}) platform::touch::tap(*b);
    EXPECT_EQ(bare->allBtn()->currentTitle(), "取消全选");
}

// The list gets its row height and maximum before it joins the window, then a top and both sides
// but no height, which it works out itself. It has one row from the start, without a call to
// addTextView.
class TextListTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = makeWindow();
        list_ = OVTextListView::create();
        list_->firstSetHeight(44);
        list_->setMaxItem(3);
        window_->addSubview(list_);
        list_->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(*window_).offset(100);
            make.leading().trailing().equalTo(*window_);
        });
        window_->layoutIfNeeded();
    }
    // The picture's name tells an adding row from a removing one. A row without a picture gives an
    // empty text, so the result keeps one entry for each row, in display order.
    std::vector<std::string> buttonImages() const {
        std::vector<std::string> out;
        for (auto& row : list_->textViewList()) {
            auto img = row->rightBtn()->currentImage();
            out.push_back(img ? img->name() : "");
        }
        return out;
    }
    // Separators a user sees: in the list, with an area.
    std::vector<Rect> visibleSeparators() const {
        std::vector<Rect> out;
        for (auto& line : list_->lineViewArr())
            if (line->superview() == list_ && !line->frame().isEmpty()) out.push_back(line->frame());
        return out;
    }
    // Declared first, so the two pictures are there when SetUp makes the list and its first row.
    orvi::ImageAssets assets_{{{"添加", Color::green()}, {"减少", Color::red()}}};
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<OVTextListView> list_;
};

TEST_F(TextListTest, GrowsToTheMaximumAndShrinksBack) {
    ASSERT_EQ(list_->textViewList().size(), 1u);
    EXPECT_EQ(buttonImages(), (std::vector<std::string>{"添加"}));
    platform::touch::tap(*list_->textViewList()[0]->rightBtn());
    EXPECT_EQ(buttonImages(), (std::vector<std::string>{"添加", "减少"}));
    // This tap reaches the maximum of three, so the first row also changes from adding to
    // removing.
    platform::touch::tap(*list_->textViewList()[0]->rightBtn());
    ASSERT_EQ(list_->textViewList().size(), 3u);
    EXPECT_EQ(buttonImages(), (std::vector<std::string>{"减少", "减少", "减少"}));
    // Three rows and the two gaps between them: 3 * 44 + 2 * 10 = 152. The value is right at once,
    // while the frames wait for the layout pass.
    EXPECT_EQ(list_->trueHeight(), 152);
    window_->layoutIfNeeded();  // the separators follow at the next layout pass
    EXPECT_EQ(list_->frame(), (Rect{{0, 100}, {375, 152}}));
    // The third row starts after two rows and two separators: 2 * (44 + 10) = 108. The separators
    // sit at 44 and at 44 + 10 + 44 = 98.
    EXPECT_EQ(list_->textViewList()[2]->frame(), (Rect{{0, 108}, {375, 44}}));
    EXPECT_EQ(visibleSeparators(), (std::vector<Rect>{{{0, 44}, {375, 10}}, {{0, 98}, {375, 10}}}));

    // Typed accounts come back in display order.
    const std::vector<std::string> typed = {"13800000001", "13800000002", "13800000003"};
    for (size_t i = 0; i < 3; ++i) list_->textViewList()[i]->typeText(typed[i]);
    std::vector<std::string> read;
    for (auto& row : list_->textViewList()) read.push_back(row->text());
    EXPECT_EQ(read, typed);

    // Kept to show that removing the middle row moves the same row object up, with its typed text,
    // rather than filling another row.
    auto last = list_->textViewList()[2];
    platform::touch::tap(*list_->textViewList()[1]->rightBtn());  // the middle row goes
    ASSERT_EQ(list_->textViewList().size(), 2u);
    EXPECT_EQ(list_->textViewList()[1], last);
    window_->layoutIfNeeded();
    EXPECT_EQ(last->frame(), (Rect{{0, 54}, {375, 44}}));
    // Two rows are below the maximum, so the first one offers adding again.
    EXPECT_EQ(buttonImages(), (std::vector<std::string>{"添加", "减少"}));
    EXPECT_EQ(visibleSeparators(), (std::vector<Rect>{{{0, 44}, {375, 10}}}));
    EXPECT_EQ(list_->frame().height(), 98);
}

TEST_F(TextListTest, RowLook) {
    auto row = list_->textViewList()[0];
    EXPECT_EQ(row->titleLB()->text(), "添加助教");
    EXPECT_EQ(row->titleLB()->frame(), (Rect{{10, 0}, {80, 44}}));
    // 331 + 44 = 375, so the button touches the right edge of the row.
    EXPECT_EQ(row->rightBtn()->frame(), (Rect{{331, 0}, {44, 44}}));
    EXPECT_EQ(row->textAlignment(), platform::TextAlignment::Right);
    EXPECT_EQ(row->placeholder(), "可添加一位助教协助");
    EXPECT_EQ(row->attributedPlaceholder().runs().front().attributes.foregroundColor,
              Extend::colorWithHexString("999999"));
    EXPECT_EQ(row->textColor(), Extend::colorWithHexString("666666"));
}

// Without a window the true height stays 0 and the frame keeps its 20 points, yet the second row
// is still placed at 44 + 10 = 54, beyond the list's own frame.
TEST(TextList, OutsideAWindowPlacesRowsButKeepsItsHeight) {
    auto list = OVTextListView::create({{0, 0}, {300, 20}});
    list->firstSetHeight(44);
    list->setMaxItem(3);
    list->addTextView();
    EXPECT_EQ(list->trueHeight(), 0);
    list->layoutIfNeeded();
    EXPECT_EQ(list->frame().height(), 20);
    EXPECT_EQ(list->textViewList()[1]->frame(), (Rect{{0, 54}, {300, 44}}));
}

// With a maximum of 1 the only row is already at the limit, but its button still adds. The row it
// adds is a removing one, and tapping that brings the list from two rows back to one.
TEST(TextList, PastTheMaximumTheNewRowOnlyRemoves) {
    auto window = makeWindow();
    auto list = OVTextListView::create({{0, 0}, {375, 0}});
    list->firstSetHeight(44);
    list->setMaxItem(1);
    window->addSubview(list);
    window->layoutIfNeeded();
    EXPECT_FALSE(list->textViewList()[0]->isSub());
    platform::touch::tap(*list->textViewList()[0]->rightBtn());
    ASSERT_EQ(list->textViewList().size(), 2u);
    EXPECT_TRUE(list->textViewList()[1]->isSub());
    platform::touch::tap(*list->textViewList()[1]->rightBtn());
    EXPECT_EQ(list->textViewList().size(), 1u);
}

TEST(TextList, TextsFollowTheAppLanguage) {
    // The language is stored before the row is made, because the row takes its title and
    // placeholder at creation.
    platform::UserDefaults::standardUserDefaults().setObject(std::string("en"), "appLanguage");
    auto row = OVTextRightBtn::create();
    EXPECT_EQ(row->titleLB()->text(), "Add assistant");
    EXPECT_EQ(row->placeholder(), "You may add one assistant to help");
}

}  // namespace
