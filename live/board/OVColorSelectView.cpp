/*
 * Builds a brush panel from three button rows and merges their local positions into one index for
 * the host. The constructor prepares the image lists; create then builds the rows from them and
 * lays them out, in that order, because the constraints use the finished subviews. A tap goes from
 * a row's callback to colourTapped or widthTapped, which first marks the button and then reports.
 * selectIndex and selectWidth do the marking alone, so the host can use them to set the starting
 * state.
 */
#include "live/board/OVColorSelectView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIView+toImage.h"
#include "platform/ui/Constraints.h"
#include "ui/extensions/ImageNames.h"

#include <fmt/format.h>

namespace {

constexpr double kCircleSizes[] = {6, 8, 10};

}  // namespace

std::shared_ptr<OVColorSelectView> OVColorSelectView::create(platform::Rect frame) {
    auto panel = std::make_shared<OVColorSelectView>(frame);
    panel->createSubviews();
    panel->createLayout();
    return panel;
}

OVColorSelectView::OVColorSelectView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::white());
    layer().cornerRadius = 15;
    loadImages();
}

void OVColorSelectView::loadImages() {
    // The marked look is the "-选中" image; the rows take (selected, normal) lists.
    const auto marked = ImageNames::liveSeries("颜色{}-选中", 1, 12);
    // Both lists must cover the same numbers, because the loop pairs marked[i] with plain[i].
    // unSelectBtnImageArr1_ and unSelectBtnImageArr2_ receive the marked images and are passed
    // first, as the selected list; for the line widths it is selectBtnImageArrLineWidth_ that
    // holds the marked look and goes first. For i = 7 the images of colour 8 go to the second
    // place of the bottom row.
    const auto plain = ImageNames::liveSeries("颜色{}", 1, 12);
    for (size_t i = 0; i < marked.size(); ++i) {
        const bool top = static_cast<int64_t>(i) < kColoursPerRow;
        (top ? unSelectBtnImageArr1_ : unSelectBtnImageArr2_).push_back(marked[i]);
        (top ? selectBtnImageArr1_ : selectBtnImageArr2_).push_back(plain[i]);
    }
    for (double size : kCircleSizes) {
        unSelectBtnImageArrLineWidth_.push_back(
            addCirclePointSize(size, Extend::colorWithHexString("333333")));
        selectBtnImageArrLineWidth_.push_back(addCirclePointSize(size, Extend::colorWithHexString("F35614")));
    }
}

std::shared_ptr<platform::Image> OVColorSelectView::addCirclePointSize(double size,
                                                                       const platform::Color& color) {
    auto dot = platform::View::create({0, 0, size, size});
    dot->setBackgroundColor(color);
    // Half the side as radius turns the square into a circle: 3 for a size of 6.
    dot->layer().cornerRadius = size / 2;
    return toImage::creatImage(*dot);
}

void OVColorSelectView::createSubviews() {
    // The panel owns the rows and the rows keep these callbacks, so a strong pointer here would
    // form a cycle and the panel would not be freed.
    std::weak_ptr<OVColorSelectView> weak = std::static_pointer_cast<OVColorSelectView>(shared_from_this());
    topView_ = OVBtnArrView::initWithSelectImage(unSelectBtnImageArr1_, selectBtnImageArr1_, 0,
                                                 [weak](int64_t i, OVButton&) {
                                                     if (auto self = weak.lock()) self->colourTapped(i);
                                                 });
    bottomView_ = OVBtnArrView::initWithSelectImage(unSelectBtnImageArr2_, selectBtnImageArr2_, 0,
                                                    [weak](int64_t i, OVButton&) {
                                                        if (auto self = weak.lock())
                                                            self->colourTapped(i + kColoursPerRow);
                                                    });
    lineWidthView_ = OVBtnArrView::initWithSelectImageTrue(
        selectBtnImageArrLineWidth_, unSelectBtnImageArrLineWidth_, 0, [weak](int64_t i, OVButton&) {
            if (auto self = weak.lock()) self->widthTapped(i);
        });
    // Colours 1 to 12 row by row, widths 1 to 3, as a walk names them.
    for (size_t i = 0; i < topView_->btnArr().size(); ++i)
        topView_->btnArr()[i]->setIdentifier(fmt::format("colour{}", i + 1));
    // Names count from 1 while reported indexes count from 0: the first button here is colour7 and
    // reports 6.
    for (size_t i = 0; i < bottomView_->btnArr().size(); ++i)
        bottomView_->btnArr()[i]->setIdentifier(fmt::format("colour{}", i + 1 + kColoursPerRow));
    for (size_t i = 0; i < lineWidthView_->btnArr().size(); ++i)
        lineWidthView_->btnArr()[i]->setIdentifier(fmt::format("lineWidth{}", i + 1));
    titleLB_ = platform::Label::create();
    titleLB_->setText("画笔粗细选择");
    titleLB_->setTextColor(Extend::colorWithHexString("999999"));
    titleLB_->setFont(platform::Font::systemFont(12));
    line_ = platform::View::create();
    line_->setBackgroundColor(platform::Color::rgb255(216, 216, 216, 0.3));
    addSubview(topView_);
    addSubview(bottomView_);
    addSubview(lineWidthView_);
    addSubview(titleLB_);
    addSubview(line_);
}

void OVColorSelectView::createLayout() {
    using platform::LayoutAttribute;
    // In a panel of 200 by 90 the title spans 16 to 100 across and the widths 100 to 190, the line
    // lies at 29 to 30 down, and both colour rows get 30 points of height, the bottom one from
    // what is left.
    titleLB_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.top().equalTo(*this).offset(6);
        m.leading().equalTo(*this).offset(16);
        m.trailing().equalTo(*this, LayoutAttribute::CenterX);
        m.height().equalTo(17);
    });
    lineWidthView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(*this, LayoutAttribute::CenterX);
        m.trailing().equalTo(*this).offset(-10);
        m.top().equalTo(*this);
        m.bottom().equalTo(line_, LayoutAttribute::Top);
    });
    line_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().equalTo(*this);
        m.height().equalTo(1);
        m.top().equalTo(*this).offset(29);
    });
    topView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(*this).offset(10);
        m.trailing().equalTo(*this).offset(-10);
        m.top().equalTo(line_, LayoutAttribute::Bottom);
        m.height().equalTo(30);
    });
    bottomView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().equalTo(topView_);
        m.top().equalTo(topView_, LayoutAttribute::Bottom);
        m.bottom().equalTo(*this);
    });
}

// Two rows share one choice, so the row without n is cleared by hand. For n = 8 the bottom row
// selects its button 2 and the top row's six are unmarked.
void OVColorSelectView::selectIndex(int64_t n) {
    auto& marked = n < kColoursPerRow ? topView_ : bottomView_;
    auto& cleared = n < kColoursPerRow ? bottomView_ : topView_;
    marked->selectIndex(n < kColoursPerRow ? n : n - kColoursPerRow);
    for (int64_t i = 0; i < kColoursPerRow; ++i)
        if (auto b = cleared->getBtnIndex(i)) b->setSelected(false);
}

void OVColorSelectView::selectWidth(int64_t k) {
    lineWidthView_->selectIndex(k);
}

void OVColorSelectView::colourTapped(int64_t index) {
    // Marking comes first because the host may remove the panel inside didSelect_; the row
    // callback's locked pointer keeps the panel alive until this returns.
    selectIndex(index);
    if (didSelect_) didSelect_(index);
}

void OVColorSelectView::widthTapped(int64_t index) {
    selectWidth(index);
    // Width button 1, the middle one, is reported as 13, after the twelve colours.
    if (didSelect_) didSelect_(index + kFirstWidthIndex);
}
