/*
 * Shows the time left until a class starts and closes on its button. The view is itself the white
 * box: its parts are stacked straight inside it, and changeLayoutAnimate sets its size and centres
 * it in the container. setModel hands the start time to the time label, which shows it, and the
 * button leads to done().
 */
#include "ui/popups/OVCountDownView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

std::shared_ptr<OVCountDownView> OVCountDownView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVCountDownView>(frame);
}

OVCountDownView::OVCountDownView(platform::Rect frame) : OVPopShadowView(frame) {
    titleLabel_ = platform::Label::create();
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setTextColor(Extend::colorWithHexString("333333"));
    titleLabel_->setFont(platform::Font::systemFont(15));
    titleLabel_->setText("距开课还剩");
    timeLabel_ = OVTimeLabel::initWithFrame();
    doneBtn_ = OVRedButton::initWithTarget(this, &OVCountDownView::done);
    doneBtn_->setTitle("知道了");
    addSubview(titleLabel_);
    addSubview(timeLabel_);
    addSubview(doneBtn_);
    setBackgroundColor(platform::Color::white());
    layer().cornerRadius = 4;
    // A tap beside the box must not dismiss the notice, which leaves the button as the way out.
    setShadowTap(false);
}

void OVCountDownView::setModel(const OVRoomModel& model) {
    // Kept as a copy, so the caller's record need not outlive the view.
    model_ = model;
    timeLabel_->setContentInfo(double(model_.course_chapter_start_time));
}

void OVCountDownView::done() {
    // Nothing of the view is used after hidden(), so no extra reference is held here.
    hidden();
}

void OVCountDownView::subViewLayout() {
    // The parts hang from one another downwards: title 16 to 37, time 53 to 87, button 108 to 140,
    // which leaves 20 of the box's 160 points below. Changing one height or offset moves
    // everything under it.
    titleLabel_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(21);
        make.top().equalTo(*this).offset(16);
        make.left().right().equalTo(*this);
    });
    timeLabel_->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{200, 34});
        make.centerX().equalTo(*this);
        make.top().equalTo(titleLabel_, LayoutAttribute::Bottom).offset(16);
    });
    doneBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{96, 32});
        make.top().equalTo(timeLabel_, LayoutAttribute::Bottom).offset(21);
        make.centerX().equalTo(*this);
    });
}

void OVCountDownView::changeLayoutAnimate() {
    // Centring needs a container; without one the view gets no constraints.
    if (auto container = superview()) {
        makeConstraints([&](ConstraintMaker& make) {
            make.size().equalTo(platform::Size{250, 160});
            make.center().equalTo(container);
        });
    }
}
