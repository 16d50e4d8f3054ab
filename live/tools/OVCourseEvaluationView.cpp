/*
 * Builds a rating card with a row of stars and a comment field, and reports the outcome through
 * one of two blocks. The constructor makes the views and their tree; the constraints follow
 * separately in creatLayout, reached through subViewLayout. A tap on a star goes to setScore,
 * which keeps the score and repaints the row, while each edit of the comment passes through
 * textViewDidChange, which holds it to the limit. doneAction reads both back, and only a valid
 * pair hides the card and reaches the evaluation block.
 */
#include "live/tools/OVCourseEvaluationView.h"

#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextRange.h"
#include "ui/extensions/ImageNames.h"
#include "ui/extensions/UITextView+OrVi_Placeholder.h"

#include <fmt/format.h>

using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

constexpr const char* kStarOn = ImageNames::live("StarCopy2");
constexpr const char* kStarOff = ImageNames::live("Star1");
// Sets the length of the row and so the highest score a tap can give: index 0 gives 1, index 4
// gives 5.
constexpr int32_t kStars = 5;

std::shared_ptr<platform::Label> label(std::string_view text, double size) {
    auto l = platform::Label::create();
    l->setText(text);
    l->setFont(platform::Font::systemFont(size));
    l->setTextColor(Extend::colorWithHexString("333333"));
    return l;
}

std::shared_ptr<platform::View> divider(std::string_view hex) {
    auto v = platform::View::create();
    v->setBackgroundColor(Extend::colorWithHexString(hex));
    return v;
}

void styleFooterButton(OVButton& button, std::string_view title, std::string_view background) {
    button.setTitle(std::string(title));
    button.setTitleColor(platform::Color::white());
    button.titleLabel()->setFont(platform::Font::systemFont(12));
    button.setBackgroundImage(Util::setImageName(background));
}

}  // namespace

OVCourseEvaluationView::OVCourseEvaluationView() {
    scrollView_ = platform::ScrollView::create();
    scrollView_->showsVerticalScrollIndicator = false;
    container_ = platform::View::create();
    container_->setBackgroundColor(platform::Color::clear());
    container_->setTag(kContentBoxTag);
    contentView_ = platform::View::create();
    contentView_->setBackgroundColor(Extend::colorWithHexString("eeeeee"));
    contentView_->layer().cornerRadius = 3;
    titleBkgView_ = platform::View::create();
    titleBkgView_->setBackgroundColor(Extend::colorWithHexString("eeeeee"));
    titleBkgView_->layer().cornerRadius = 3;
    titleLB_ = label("课堂评价", 12);
    closeBtn_ = OVButton::initWithTarget(this, &OVCourseEvaluationView::closeAction);
    closeBtn_->setImage(Util::setImageName("Star关闭滑过"));
    closeBtn_->setIdentifier("evaluationClose");
    line_ = divider("dcdcdc");
    line2_ = divider("f7f7f7");
    scoreLB_ = label("课堂评分:", 14);
    // starBtn() hands out shared ownership of the row, so the row and its block may outlast the
    // card. The block therefore tests ref before it touches the captured this.
    const platform::ViewRef ref = this->ref();
    starBtn_ = OVBtnArrView::initWithSelectImage(std::vector<std::string>(kStars, kStarOn),
                                                 std::vector<std::string>(kStars, kStarOff), 0,
                                                 [ref, this](int64_t index, OVButton&) {
                                                     if (ref) setScore(static_cast<int32_t>(index + 1));
                                                 });
    // The same buttons are kept here so that setScore can repaint them one by one.
    starBtnArr_ = starBtn_->btnArr();
    // Identifiers count from 1 as the score does: "star3" is the button that gives 3.
    for (size_t i = 0; i < starBtnArr_.size(); ++i)
        starBtnArr_[i]->setIdentifier(fmt::format("star{}", i + 1));
    content_ = platform::TextView::create();
    content_->setBackgroundColor(platform::Color::white());
    content_->layer().borderWidth = 1;
    content_->layer().borderColor = Extend::colorWithHexString("cccccc");
    content_->layer().cornerRadius = 2;
    // The comment and its placeholder keep off the border as the views' text fields do (8 points).
    content_->setTextContainerInset({8, 8, 8, 8});
    OrVi_Placeholder::setPlaceholder(*content_, "老师讲的怎么样？吐槽一下～",
                                     Extend::colorWithHexString("999999"));
    // Routes edits to textViewDidChange, without which the length limit would not be applied.
    content_->setDelegate(this);
    cancelBtn_ = OVButton::initWithTarget(this, &OVCourseEvaluationView::cancelAction);
    styleFooterButton(*cancelBtn_, "暂不评价", ImageNames::live("Star暂不评价"));
    doneBtn_ = OVButton::initWithTarget(this, &OVCourseEvaluationView::doneAction);
    styleFooterButton(*doneBtn_, "提交", ImageNames::live("Star提交"));

    addSubview(scrollView_);
    scrollView_->addSubview(container_);
    container_->addSubview(contentView_);
    contentView_->addSubview(titleBkgView_);
    titleBkgView_->addSubview(titleLB_);
    titleBkgView_->addSubview(closeBtn_);
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{
             line_, line2_, scoreLB_, starBtn_, content_, cancelBtn_, doneBtn_})
        contentView_->addSubview(v);
    setShadowTap(false);
    setHasAnimation(kAnimationScale);
}

void OVCourseEvaluationView::subViewLayout() {
    creatLayout();
}

// Pins the pop-up itself to its superview, so it must already be in one when this runs. The inner
// views are not touched and keep the constraints from creatLayout.
void OVCourseEvaluationView::changeLayoutAnimate() {
    remakeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(superview()); });
}

// The card is a vertical chain in which each row hangs from the one above. The title ends at 24,
// the two lines at 26, the score row runs from 34 to 54, the comment from 65 to 153 and the
// buttons from 155 to 195, which leaves 5 of the card's 200 points. A change to one height or
// offset moves everything below it.
void OVCourseEvaluationView::creatLayout() {
    scrollView_->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(*this); });
    // The edges tie the container to the scrolled content and the size ties it to the visible
    // area, so the content is exactly as large as the view and the card can be centred in it.
    container_->makeConstraints([&](ConstraintMaker& m) {
        m.edges().equalTo(scrollView_);
        m.size().equalTo(scrollView_);
    });
    contentView_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{360, 200});
        m.center().equalTo(container_);
    });
    titleBkgView_->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().right().equalTo(contentView_);
        m.height().equalTo(24);
    });
    titleLB_->makeConstraints([&](ConstraintMaker& m) {
        m.leading().equalTo(titleBkgView_).offset(19);
        m.top().bottom().trailing().equalTo(titleBkgView_);
    });
    // Both sides take the title strip's height, which makes a 24 by 24 square at its right end.
    closeBtn_->makeConstraints([&](ConstraintMaker& m) {
        m.width().height().equalTo(titleBkgView_, LayoutAttribute::Height);
        m.trailing().equalTo(titleBkgView_);
        m.centerY().equalTo(titleBkgView_);
    });
    line_->makeConstraints([&](ConstraintMaker& m) {
        m.left().right().equalTo(contentView_);
        m.height().equalTo(1);
        m.top().equalTo(titleBkgView_, LayoutAttribute::Bottom);
    });
    line2_->makeConstraints([&](ConstraintMaker& m) {
        m.left().right().equalTo(contentView_);
        m.height().equalTo(1);
        m.top().equalTo(line_, LayoutAttribute::Bottom);
    });
    scoreLB_->makeConstraints([&](ConstraintMaker& m) {
        m.leading().equalTo(contentView_).offset(19);
        m.top().equalTo(line2_, LayoutAttribute::Bottom).offset(8);
        m.size().equalTo(platform::Size{80, 20});
    });
    // The row starts where the score label ends, at 19 + 80 = 99, and ends at 249, inside the
    // card's 360.
    starBtn_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{150, 25});
        m.leading().equalTo(scoreLB_, LayoutAttribute::Trailing);
        m.centerY().equalTo(scoreLB_);
    });
    content_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{320, 88});
        m.top().equalTo(scoreLB_, LayoutAttribute::Bottom).offset(11);
        m.centerX().equalTo(contentView_);
    });
    // The two buttons keep 8 points each from the card's centre at 180: this one spans 84 to 172,
    // the submit button 188 to 276.
    cancelBtn_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{88, 40});
        m.top().equalTo(content_, LayoutAttribute::Bottom).offset(2);
        m.trailing().equalTo(contentView_, LayoutAttribute::CenterX).offset(-8);
    });
    doneBtn_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{88, 40});
        m.top().equalTo(content_, LayoutAttribute::Bottom).offset(2);
        m.leading().equalTo(contentView_, LayoutAttribute::CenterX).offset(8);
    });
}

// Taps give 1 to 5, so 0 is left to mean that no star has been chosen, which is what doneAction
// tests. The index is compared as a signed number: a score of 3 fills indexes 0 to 2, and 0 fills
// none.
void OVCourseEvaluationView::setScore(int32_t score) {
    score_ = score;
    for (size_t i = 0; i < starBtnArr_.size(); ++i)
        starBtnArr_[i]->setImage(Util::setImageName(static_cast<int64_t>(i) < score ? kStarOn : kStarOff));
}

// Runs neither block, so the owner gets no word of it from here.
void OVCourseEvaluationView::closeAction() {
    hidden();
}

void OVCourseEvaluationView::cancelAction() {
    // Hiding or the block may drop the last outside owner of the card; keep holds it until this
    // method returns. The block is called through a copy, so it may replace endBlock_ while it
    // runs.
    auto keep = shared_from_this();
    hidden();
    if (auto block = endBlock_) block();
}

void OVCourseEvaluationView::doneAction() {
    // The stars are checked before the text, so a comment with an emoji and no score brings up
    // only the star hint. Either failure returns before hidden(), which leaves the card open with
    // what was entered.
    if (score_ == 0) {
        showMB(kNoStar);
        return;
    }
    const std::string comment = content_->text();
    if (stringContainsEmoji(comment)) {
        showMB(kEmoji);
        return;
    }
    // score_ is still read after hiding, so the card has to be kept alive up to the call. With no
    // block set the card simply closes.
    auto keep = shared_from_this();
    hidden();
    if (auto block = evaluationBlock_) block(comment, score_);
}

bool OVCourseEvaluationView::stringContainsEmoji(std::string_view text) {
    return OVCommonTools::stringContainsEmoji(text);
}

void OVCourseEvaluationView::showMB(std::string_view text) {
    auto hud = platform::ProgressHUD::showHUDAddedTo(contentView_, true);
    if (!hud) return;
    hud->setMode(platform::ProgressHUDMode::Text);
    hud->setLabelText(text);
    hud->hideAnimated(true, kHintSeconds);
}

void OVCourseEvaluationView::textViewDidChange(platform::TextView& textView) {
    if (&textView != content_.get()) return;
    const std::string text = textView.text();
    // The limit counts UTF-16 units but substr counts bytes, hence the conversion below: 160
    // Chinese characters of the basic plane are 160 units and pass, though they take 480 bytes.
    // Should setText report a change in turn, the shortened text ends that call here.
    if (platform::utf16Length(text) <= kMaxComment) return;
    // Cut on a character boundary: a pair of units that would be split goes as a whole.
    textView.setText(text.substr(0, platform::utf8Offset(text, kMaxComment)));
    showMB(kTooLong);
}
