// The course evaluation pop-up: its card, the stars, the comment limit, the checks of a submission
// and what each button reports.
#include "live/tests/ToolsTestSupport.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace {

using orvi::test::isImage;
using platform::Rect;

// Each test starts with a fresh pop-up on the window. What the pop-up reports ends up in
// `submitted`, the latest comment and score, and `skipped`, the number of times the end block ran.
class CourseEvaluation : public orvi::PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        open();
    }
    // Also called in mid-test once a pop-up has closed. It replaces `view` but leaves `submitted`
    // and `skipped` as they are, so a test that reopens must clear `submitted` itself.
    void open() {
        view = OVCourseEvaluationView::create();
        view->setEvaluationBlock([this](const std::string& comment, int32_t score) {
            submitted = std::make_pair(comment, score);
        });
        view->setEndBlock([this] { ++skipped; });
        view->showInView(window);
        // Lays the card out now, so that frames and tap positions are valid from the first step of
        // a test.
        window->layoutIfNeeded();
    }
    // Looks for the hint on the card, not on the window, and gives an empty string when none is
    // up, so "no hint" can be compared like a text.
    std::string hint() {
        auto hud = platform::ProgressHUD::HUDForView(*view->contentView());
        return hud ? hud->labelText() : "";
    }
    Rect inCard(const platform::View& v) { return v.convertRectTo(v.bounds(), view->contentView().get()); }
    // The index counts from 0 and the score from 1: star(3) gives a score of 4. An index outside
    // the array throws through at().
    void star(int index) { platform::touch::tap(*view->starBtnArr().at(size_t(index))); }
    // Settles animations and lets the hints go.
    void settle() { advance(3); }

    std::shared_ptr<OVCourseEvaluationView> view;
    std::optional<std::pair<std::string, int32_t>> submitted;
    int skipped = 0;
};

TEST_F(CourseEvaluation, CardLayout) {
    settle();
    EXPECT_EQ(view->frame(), window->bounds());
    EXPECT_EQ(view->container()->tag(), 9999);
    EXPECT_EQ(view->contentView()->convertRectTo(view->contentView()->bounds(), window.get()),
              (Rect{7.5, 306, 360, 200}));
    EXPECT_EQ(inCard(*view->titleBkgView()), (Rect{0, 0, 360, 24}));
    EXPECT_EQ(inCard(*view->titleLB()), (Rect{19, 0, 341, 24}));
    EXPECT_EQ(inCard(*view->closeBtn()), (Rect{336, 0, 24, 24}));
    EXPECT_EQ(inCard(*view->scoreLB()), (Rect{19, 34, 80, 20}));
    EXPECT_EQ(inCard(*view->starBtn()), (Rect{99, 31.5, 150, 25}));
    // Five stars share the 150 points of the star area, 30 each, so the last begins at 99 + 4 × 30
    // = 219.
    EXPECT_EQ(inCard(*view->starBtnArr()[4]), (Rect{219, 31.5, 30, 25}));
    EXPECT_EQ(inCard(*view->content()), (Rect{20, 65, 320, 88}));
    // The two buttons sit evenly on the 360-point card: 84 to the left, 88 + 16 + 88 for the pair,
    // and 84 left over to the right.
    EXPECT_EQ(inCard(*view->cancelBtn()), (Rect{84, 155, 88, 40}));
    EXPECT_EQ(inCard(*view->doneBtn()), (Rect{188, 155, 88, 40}));
    EXPECT_EQ(view->titleLB()->text(), "课堂评价");
    EXPECT_EQ(view->scoreLB()->text(), "课堂评分:");
    EXPECT_EQ(view->cancelBtn()->currentTitle(), "暂不评价");
    EXPECT_EQ(view->doneBtn()->currentTitle(), "提交");
    EXPECT_TRUE(isImage(view->doneBtn()->currentBackgroundImage(), "Star提交"));
    EXPECT_TRUE(isImage(view->closeBtn()->currentImage(), "Star关闭滑过"));
    EXPECT_EQ(view->content()->placeholderLabel()->text(), "老师讲的怎么样？吐槽一下～");
    EXPECT_FALSE(view->scrollView()->showsVerticalScrollIndicator);
    EXPECT_FALSE(view->shadowTap());
    for (const auto& s : view->starBtnArr()) EXPECT_TRUE(isImage(s->currentImage(), "Star1"));
    star(3);
    // The placeholder keeps 8 points off the comment's border, as the views' text fields do.
    orvi::ViewSnapshot shot(*window, "course-evaluation");
    const auto& content = *view->content();
    EXPECT_DOUBLE_EQ(content.placeholderLabel()->frame().minX(), 8);
    const platform::Rect box = content.convertRectTo(content.bounds(), window.get());
    // This measures the drawn pixels, not the label's frame. They are in window coordinates, which
    // is why the box is converted to the window too.
    const platform::Rect ink = shot.inkBounds(*content.placeholderLabel());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.minX() - box.minX(), 8);
}

TEST_F(CourseEvaluation, StarsFillUpToTheLastTapped) {
    star(2);
    EXPECT_EQ(view->score(), 3);
    // A lower star must also take the score back: from 3 to 1, with stars 1 to 4 returning to the
    // empty image.
    star(0);
    EXPECT_EQ(view->score(), 1);
    EXPECT_TRUE(isImage(view->starBtnArr()[0]->currentImage(), "StarCopy2"));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(isImage(view->starBtnArr()[size_t(i)]->currentImage(), "Star1")) << i;
}

TEST_F(CourseEvaluation, CommentIsCutTo160UnitsOnACharacterBoundary) {
    struct Case {
        std::string pasted;
        size_t keptUnits;
        bool hint;
    };
    // Four UTF-8 bytes but a surrogate pair in UTF-16, so 159 + 2 = 161 units go over the limit by
    // one and 159 are kept.
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two units
    const Case cases[] = {
        {std::string(160, 'a'), 160, false},
        {std::string(200, 'b'), 160, true},
        {std::string(159, 'c') + emoji, 159, true},  // the pair across the limit goes whole
    };
    for (const Case& c : cases) {
        view->content()->setText("");
        // Waits until the last case's hint has gone; otherwise the third case could pass on the
        // hint of the second.
        settle();
        view->content()->insertText(c.pasted);
        EXPECT_EQ(platform::utf16Length(view->content()->text()), c.keptUnits);
        EXPECT_EQ(hint(), c.hint ? "最多输入160个字" : "");
    }
}

TEST_F(CourseEvaluation, SubmitChecksTheScoreAndEmojiThenClosesAndReports) {
    // No star has been tapped yet, so the score check stops the submission.
    view->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(hint(), "请给老师打星");
    EXPECT_TRUE(view->isShowing());
    EXPECT_FALSE(submitted);
    struct Case {
        std::string comment;
        bool refused;
    };
    const Case cases[] = {
        {"向右\u2192", true},
        {"\u00A9 2026", true},
        {"讲得好？～\uFF1F\uFF5E", false},
        {"", false},
    };
    for (const Case& c : cases) {
        settle();
        // A reopened pop-up has no score, so each case taps its star again.
        star(3);
        view->content()->setText(c.comment);
        view->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        if (c.refused) {
            EXPECT_EQ(hint(), "不能包含表情") << c.comment;
            EXPECT_TRUE(view->isShowing());
            EXPECT_EQ(view->content()->text(), c.comment);
            EXPECT_FALSE(submitted);
        } else {
            EXPECT_EQ(submitted, std::make_pair(c.comment, 4)) << c.comment;
            EXPECT_FALSE(view->isShowing());
            // Cleared so that the next case cannot be satisfied by this report.
            submitted.reset();
            settle();
            open();
        }
    }
}

TEST_F(CourseEvaluation, CloseStaysInClassAndSkipLeaves) {
    platform::touch::tap(*view->closeBtn());
    EXPECT_FALSE(view->isShowing());
    settle();
    // The pop-up stops counting as showing at once, but it is checked for having left its
    // superview only after the animation has settled.
    EXPECT_FALSE(view->superviewPtr());
    EXPECT_EQ(skipped, 0);
    EXPECT_FALSE(submitted);
    open();
    platform::touch::tap(*view->cancelBtn());
    EXPECT_FALSE(view->isShowing());
    EXPECT_EQ(skipped, 1);
    EXPECT_FALSE(submitted);
}

}  // namespace
