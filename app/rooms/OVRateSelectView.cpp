/*
 * Offers four playback rates as a grid of buttons and passes the chosen index on. The constructor
 * creates the dividers before the buttons, because the buttons are laid out against them. A
 * button's tag is its index into the two rate tables; a tap hands that tag to setSelectIndex,
 * which updates the buttons and then calls the block.
 */
#include "app/rooms/OVRateSelectView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "ui/extensions/UIButton+ImageTitleSpacing.h"
#include "ui/popups/OVButton.h"

namespace {

// Both tables are read with the same index, so they must stay in step and hold kRateCount entries:
// index 2 gives "x 1.5" here and 1.5 in kRates.
constexpr const char* kRateTitles[] = {"x 1.0", "x 1.25", "x 1.5", "x 2.0"};
constexpr double kRates[] = {1.0, 1.25, 1.5, 2.0};
constexpr double kDotSpacing = 20;

platform::Color lineColor() {
    return platform::Color::rgb255(46, 46, 46, 0.4);
}

}  // namespace

const char* OVRateSelectView::rateTitle(int64_t index) {
    // The range test runs before the lookup, so a negative or too large index never reads outside
    // the table.
    return index >= 0 && index < kRateCount ? kRateTitles[index] : "";
}

double OVRateSelectView::rateValue(int64_t index) {
    return index >= 0 && index < kRateCount ? kRates[index] : 0;
}

OVRateSelectView::OVRateSelectView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.6));
    createLayout();
    addSubBtns();
}

void OVRateSelectView::createLayout() {
    line1_ = platform::View::create();
    line1_->setBackgroundColor(lineColor());
    line2_ = platform::View::create();
    line2_->setBackgroundColor(lineColor());
    addSubview(line1_);
    addSubview(line2_);
    // The line is centred on the panel, so both halves are equal: a height of 201 leaves 100
    // points above it and 100 below.
    line1_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().centerY().equalTo(*this);
        m.height().equalTo(1.0);
    });
    line2_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.top().bottom().centerX().equalTo(*this);
        m.width().equalTo(1.0);
    });
}

void OVRateSelectView::addSubBtns() {
    for (int64_t i = 0; i < kRateCount; ++i) {
        auto btn = OVButton::initWithTarget(this, &OVRateSelectView::btnAction);
        btn->setImage(platform::Image::named("playrateRedPoint"), platform::ControlStateSelected);
        btn->setTitleColor(platform::Color::white(), platform::ControlStateNormal);
        btn->setTitleColor(Extend::colorWithHexString("cd3131"), platform::ControlStateSelected);
        btn->setTag(i);
        btn->setTitle(kRateTitles[i]);
        addSubview(btn);
        // Even tags go left and the first two go on top: 2 is even but not below 2, so it lands
        // bottom left, and 3 bottom right.
        const bool left = i % 2 == 0;
        const bool top = i < 2;
        btn->makeConstraints([&](platform::ConstraintMaker& m) {
            if (left) {
                m.leading().equalTo(*this);
                m.trailing().equalTo(line2_, platform::LayoutAttribute::Leading);
            } else {
                m.leading().equalTo(line2_, platform::LayoutAttribute::Trailing);
                m.trailing().equalTo(*this);
            }
            if (top) {
                m.top().equalTo(*this);
                m.bottom().equalTo(line1_, platform::LayoutAttribute::Top);
            } else {
                m.top().equalTo(line1_, platform::LayoutAttribute::Bottom);
                m.bottom().equalTo(*this);
            }
        });
        btnArr_.push_back(btn);
    }
}

void OVRateSelectView::layoutSubviews() {
    // The dot sits below the title; the insets depend on the buttons' sizes.
    for (const auto& btn : btnArr_)
        ImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*btn, ImageTitleSpacing::ImageBottom, kDotSpacing);
}

void OVRateSelectView::setSelectIndex(int64_t index) {
    // The buttons change before the block runs, so a block that reads the panel finds the new
    // selection.
    for (const auto& btn : btnArr_) btn->setSelected(btn->tag() == index);
    if (didSelectBlock) didSelectBlock(index);
}

void OVRateSelectView::btnAction(platform::Control& sender) {
    setSelectIndex(sender.tag());
}
