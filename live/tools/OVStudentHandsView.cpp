/*
 * Drives a raised hand with one repeating timer: a press reports the hand up, shows a badge and
 * starts the ticks, and the tick that finds the count used up lowers the hand. The timer pointer
 * doubles as the "hand is up" state, so a press while it is set only resets the count. With a
 * count of 5 the press shows 5, the next four ticks show 4 to 1, and the fifth tick lowers the
 * hand.
 */
#include "live/tools/OVStudentHandsView.h"

#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"

#include <fmt/format.h>
#include <numbers>

OVHandsUpingView::OVHandsUpingView(platform::Rect frame) : platform::View(frame) {
    imageBKG_ = platform::ImageView::create(Util::setImageName("举手中"));
    imageBKG_->setTransform(platform::AffineTransform::rotation(std::numbers::pi));
    upingLB_ = platform::Label::create();
    upingLB_->setTextColor(platform::Color::white());
    upingLB_->setFont(platform::Font::systemFont(12));
    upingLB_->setTextAlignment(platform::TextAlignment::Center);
    addSubview(imageBKG_);
    addSubview(upingLB_);
    imageBKG_->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(*this); });
    upingLB_->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(*this); });
}

OVStudentHandsView::OVStudentHandsView(platform::Rect frame) : platform::View(frame) {
    handsBtn_ = OVButton::initWithTarget(this, &OVStudentHandsView::handsBtnAction);
    handsBtn_->setImage(Util::setImageName("举手54"));
    handsBtn_->setIdentifier("handsUp");
    addSubview(handsBtn_);
    handsBtn_->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(*this); });
}

OVStudentHandsView::~OVStudentHandsView() {
    if (timer_) timer_->invalidate();
}

void OVStudentHandsView::handsBtnAction() {
    viewLocked();
}

void OVStudentHandsView::viewLocked() {
    if (timer_) {
        // The timer keeps its rhythm and the count is not lowered here, so the next tick shows 5
        // again.
        iTime_ = kCount;
        writeBadge();
        return;
    }
    if (handsBlock_) handsBlock_(true);
    addTagView();
    // The view must be owned by a shared pointer, as create makes it; otherwise shared_from_this
    // throws.
    auto self = std::static_pointer_cast<OVStudentHandsView>(shared_from_this());
    timer_ = platform::Timer::scheduled<OVStudentHandsView>(
        1.0, true, self, platform::Timer::Hold::Strong,
        [](OVStudentHandsView& v, platform::Timer&) { v.fireTimer(); });
    handsBtn_->setImage(Util::setImageName("举手中54"));
}

void OVStudentHandsView::writeBadge() {
    if (auto badge = tempHandsUping_.lock()) badge->upingLB()->setText(fmt::format("举手中({}s)", iTime_));
}

void OVStudentHandsView::addTagView() {
    if (!tempHandsUping_.lock()) {
        auto badge = OVHandsUpingView::create();
        tempHandsUping_ = badge;
        // Only the superview owns the badge. Without one, the badge dies at the end of this block
        // and the next tick makes another.
        if (auto* super = superviewPtr()) {
            super->addSubview(badge);
            badge->makeConstraints([&](platform::ConstraintMaker& m) {
                m.size().equalTo(platform::Size{80, 30});
                m.trailing().equalTo(*this, platform::LayoutAttribute::Leading);
                m.centerY().equalTo(*this);
            });
        }
    }
    // Written before counting down, so the stored count is one less than the number shown.
    writeBadge();
    --iTime_;
}

void OVStudentHandsView::fireTimer() {
    if (iTime_ <= 0) {
        resetTime();
    } else {
        addTagView();
    }
}

void OVStudentHandsView::resetTime() {
    auto keep = shared_from_this();  // the timer may hold the last reference to this view
    iTime_ = kCount;
    // Emptying the member first means isUp is already false when the block hears of the lowered
    // hand.
    auto timer = std::move(timer_);
    if (timer && timer->isValid()) timer->invalidate();
    if (auto badge = tempHandsUping_.lock()) badge->removeFromSuperview();
    tempHandsUping_.reset();
    handsBtn_->setImage(Util::setImageName("举手54"));
    if (handsBlock_) handsBlock_(false);
}
