/*
 * Builds a row of title buttons with a sliding underline and keeps the two in step. commonInit
 * stores the titles and createItem makes the buttons, whose tags are their positions in
 * buttonList_; those tags then serve to colour the chosen title and to tell the delegate which
 * page to show. Movement comes from two sides, a tap through buttonClick or a scroll offset
 * through moveToOffsetX, and both end in bannerMoveTo. Both read button frames, so they give
 * useful positions only after layout has run.
 */
#include "ui/controls/OVSegment.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Screen.h"
#include "ui/controls/ButtonRowLayout.h"

using platform::Color;

namespace {
Color chosenColor() {
    return Extend::colorWithHexString("3691e3");
}
Color otherColor() {
    return Color::rgb255(31, 32, 33);
}
}  // namespace

void OVSegment::commonInit(std::vector<std::string> titles) {
    titleList_ = std::move(titles);
    createItem(titleList_);
}

void OVSegment::createItem(const std::vector<std::string>& titles) {
    for (size_t i = 0; i < titles.size(); ++i) {
        auto button = platform::Button::create();
        button->setTag(static_cast<int64_t>(i));
        button->setTitle(titles[i]);
        button->setTitleColor(otherColor());
        // titleFont() is virtual and reaches a subclass's version because create() calls
        // commonInit after construction; called from the constructor, it would give the base
        // class's answer.
        if (auto font = titleFont()) button->titleLabel()->setFont(*font);
        button->addTarget(this, &OVSegment::buttonClick, platform::ControlEventTouchUpInside);
        addSubview(button);
        buttonList_.push_back(button);
    }
    if (!buttonList_.empty()) buttonList_.front()->setTitleColor(chosenColor());

    layoutButtonRow(buttonList_, platform::LayoutAxis::Horizontal, 5);
    for (auto& button : buttonList_) {
        button->makeConstraints([&](platform::ConstraintMaker& make) {
            make.top().equalTo(*this);
            make.height().equalTo(*this);
        });
    }
    // The buttons must be in buttonList_ by now, since the underline's width and centre are tied
    // to button 0.
    creatBanner(0);

    auto separator = platform::View::create();
    separator->setBackgroundColor(Extend::colorWithHexString("f0f0f0"));
    addSubview(separator);
    separator->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().bottom().trailing().equalTo(*this);
        make.height().equalTo(0.5);
    });
}

void OVSegment::creatBanner(size_t index) {
    bannerView_ = platform::View::create();
    bannerView_->setBackgroundColor(chosenColor());
    addSubview(bannerView_);
    if (index >= buttonList_.size()) return;
    auto& button = buttonList_[index];
    bannerView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.bottom().equalTo(*this);
        make.width().equalTo(button);
        make.height().equalTo(1.5);
        make.centerX().equalTo(button);
    });
}

// The bar finishes its own changes before it calls the delegate, so the delegate sees the new
// title already coloured.
void OVSegment::buttonClick(platform::Button& button) {
    auto self = shared_from_this();  // the delegate may drop the bar
    bannerMoveTo(button.frame().midX());
    didSelectButton(button);
    if (auto d = delegate_.lock()) d->scrollToPage(button.tag());
}

void OVSegment::didSelectButton(const platform::Button& button) {
    for (auto& b : buttonList_) b->setTitleColor(b->tag() == button.tag() ? chosenColor() : otherColor());
}

// shared_from_this() needs the bar to be owned by a shared_ptr, as create() arranges. The
// constraints never change, so without removedOnCompletion = false and the forwards fill the
// underline would jump back under the first title once the slide ended.
void OVSegment::bannerMoveTo(double x) {
    if (!bannerView_) return;
    auto slide = platform::BasicAnimation::create("position.x");
    slide->toValue = x;
    slide->duration = 0.3;  // the group's time, so the slide holds with it
    slide->fillMode = platform::FillMode::Forwards;
    auto group = platform::AnimationGroup::create();
    group->animations = {slide};
    group->duration = 0.3;
    group->timingFunction = platform::TimingFunction::EaseOut;
    group->delegate = std::dynamic_pointer_cast<OVSegment>(shared_from_this());
    group->removedOnCompletion = false;
    group->fillMode = platform::FillMode::Forwards;
    group->setValue("animationName", std::string("animationStep1"));
    platform::addAnimation(bannerView_->layer(), group, kBannerAnimationKey);
}

// Takes the distance between the first two centres as the step for one screen width, which suits
// evenly spaced titles. With centres at 60 and 180 and a 400-point screen, offset 200 gives 60 +
// 0.5 * 120 = 120, between two titles, so the colours stay; offset 400 gives 180 and chooses the
// second title.
void OVSegment::moveToOffsetX(double offset) {
    double x = 0;
    if (buttonList_.size() >= 2) {
        double c0 = buttonList_[0]->frame().midX();
        double c1 = buttonList_[1]->frame().midX();
        double screenWidth = platform::Screen::main().bounds().width();
        if (screenWidth > 0) x = c0 + offset / screenWidth * (c1 - c0);
    }
    bannerMoveTo(x);
    for (auto& button : buttonList_) {
        if (button->frame().midX() == x) {
            didSelectButton(*button);
            break;
        }
    }
}
