/*
 * Builds a box with a text field and two buttons, and decides when it closes. The constructor
 * makes and nests the views; creatLayout, reached through subViewLayout, ties them together
 * afterwards. Confirming passes the typed text to upgradeBlock, whose answer decides between
 * closing and staying, while cancelling closes without asking it. Both ways out set closing_
 * before hidden(), and a confirming tap checks that flag first.
 */
#include "app/profile/OVUpgradeBtnPopView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"

// The pop-up has to be owned by a shared_ptr, since the confirming handler calls
// shared_from_this().
std::shared_ptr<OVUpgradeBtnPopView> OVUpgradeBtnPopView::initWithDidBlock(UpgradeBlock block) {
    return std::make_shared<OVUpgradeBtnPopView>(std::move(block));
}

OVUpgradeBtnPopView::OVUpgradeBtnPopView(UpgradeBlock block) : upgradeBlock(std::move(block)) {
    setShadowTap(false);
    setBackgroundColor(platform::Color::clear());
    const auto rule = platform::Color{77 / 255.0, 77 / 255.0, 77 / 255.0, 0.78};

    scrollView_ = platform::ScrollView::create();
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->avoidsKeyboard = true;
    contentView_ = platform::View::create();
    contentView_->setBackgroundColor(platform::Color::clear());
    contentView_->setTag(kContentBoxTag);
    whiteView_ = platform::View::create();
    whiteView_->setBackgroundColor(platform::Color::white());
    whiteView_->layer().cornerRadius = 6;
    titleLB_ = platform::Label::create();
    titleLB_->setText(platform::localizedString("升级为机构"));
    titleLB_->setTextColor(Extend::colorWithHexString("030303"));
    titleLB_->setFont(platform::Font::systemFont(15));
    titleLB_->setTextAlignment(platform::TextAlignment::Center);
    textInput_ = platform::TextField::create();
    textInput_->setBackgroundColor(Extend::colorWithHexString("E1E1E1"));
    textInput_->setTextAlignment(platform::TextAlignment::Center);
    textInput_->setIdentifier("organization_name");
    line_ = platform::View::create();
    line_->setBackgroundColor(rule);
    vLine_ = platform::View::create();
    vLine_->setBackgroundColor(rule);
    cancelBtn_ = platform::Button::create();
    cancelBtn_->setTitle(platform::localizedString("取消"));
    cancelBtn_->setTitleColor(Extend::colorWithHexString("666666"));
    // The handler holds a bare this because the button belongs to the pop-up; a shared_ptr
    // captured here would make the pop-up own itself through its button.
    cancelBtn_->addAction([this](platform::Control&) { cancelBtnAction(); },
                          platform::ControlEventTouchUpInside);
    done_ = platform::Button::create();
    done_->setTitle(platform::localizedString("确定"));
    done_->titleLabel()->setFont(platform::Font::systemFont(16));
    done_->setTitleColor(Extend::colorWithHexString("cd3131"));
    done_->setTitleColor(platform::Color::gray(), platform::ControlStateHighlighted);
    done_->addAction(
        [this](platform::Control&) {
            // Holds the pop-up until doneAction returns: the block or hidden() may drop the last
            // outside reference, and members are still used after the block has answered.
            auto keep = shared_from_this();
            doneAction();
        },
        platform::ControlEventTouchUpInside);

    addSubview(scrollView_);
    scrollView_->addSubview(contentView_);
    contentView_->addSubview(whiteView_);
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::View>>{titleLB_, textInput_, line_,
                                                                                vLine_, cancelBtn_, done_})
        whiteView_->addSubview(v);
}

void OVUpgradeBtnPopView::creatLayout() {
    using platform::LayoutAttribute;
    scrollView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*this); });
    contentView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().equalTo(scrollView_);
        make.width().equalTo(scrollView_);
        make.bottom().equalTo(*this);
    });
    // Down the 140 high box: title from 15 to 37, field from 48 to 84, rule ending at 140 - 42.5 =
    // 97.5, buttons over the remaining 42.5. Across, the 240 wide field leaves 15 at each side,
    // and the upright rule leaves (270 - 0.5) / 2 = 134.75 for each button.
    whiteView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(kBoxSize);
        make.center().equalTo(contentView_);
    });
    titleLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().equalTo(whiteView_);
        make.height().equalTo(22);
        make.top().equalTo(whiteView_).offset(15);
    });
    textInput_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{240, 36});
        make.centerX().equalTo(whiteView_);
        make.top().equalTo(titleLB_, LayoutAttribute::Bottom).offset(11);
    });
    line_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().equalTo(whiteView_);
        make.height().equalTo(0.5);
        make.bottom().equalTo(whiteView_).offset(-42.5);
    });
    vLine_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().equalTo(0.5);
        make.centerX().equalTo(whiteView_);
        make.top().equalTo(line_, LayoutAttribute::Bottom);
        make.bottom().equalTo(whiteView_);
    });
    cancelBtn_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().bottom().equalTo(whiteView_);
        make.right().equalTo(vLine_, LayoutAttribute::Left);
        make.top().equalTo(line_, LayoutAttribute::Bottom);
    });
    done_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.right().bottom().equalTo(whiteView_);
        make.left().equalTo(vLine_, LayoutAttribute::Right);
        make.top().equalTo(line_, LayoutAttribute::Bottom);
    });
}

void OVUpgradeBtnPopView::changeLayoutAnimate() {
    auto container = superview();
    // Without a superview there are no edges to follow, so no constraints are made.
    if (!container) return;
    makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}

void OVUpgradeBtnPopView::doneAction() {
    if (closing_) return;
    endEditing(true);
    // A missing block counts as consent and the pop-up closes. After a refusal closing_ is still
    // false, so the next tap asks again: a blank name gets false and the box stays, a corrected
    // one gets true and it closes.
    if (upgradeBlock && !upgradeBlock(textInput_->text())) return;
    closing_ = true;
    hidden();
}

void OVUpgradeBtnPopView::cancelBtnAction() {
    // Set here too, so that a tap on the confirming button while the pop-up goes away hands over
    // no name.
    closing_ = true;
    hidden();
}
