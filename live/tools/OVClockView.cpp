/*
 * Shows a remaining time and counts it down with a repeating timer. Setting the time and each tick
 * both go through setAllSecond, which keeps the stored total and the two labels in step. The tick
 * that finds no time left ends the timer through stopFire, which also releases the timer's hold on
 * the clock.
 */
#include "live/tools/OVClockView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "live/tools/DragInsideSuperview.h"
#include "platform/ui/Constraints.h"

#include <fmt/format.h>

namespace {

std::shared_ptr<platform::Label> digitLabel() {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(18));
    label->setTextColor(Extend::colorWithHexString("333333"));
    label->setBackgroundColor(Extend::colorWithHexString("e7e7e7"));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText("00");
    return label;
}

// 7 gives "07", while 125 minutes keep all their digits.
std::string twoDigits(int64_t value) {
    return value > 9 ? fmt::format("{}", value) : fmt::format("0{}", value);
}

}  // namespace

OVClockView::OVClockView(platform::Rect frame) : platform::View(frame) {
    mBkg_ = platform::View::create();
    sBkg_ = platform::View::create();
    for (const auto& box : {mBkg_, sBkg_}) box->setBackgroundColor(platform::Color::clear());
    minute_ = digitLabel();
    second_ = digitLabel();
    colon_ = platform::Label::create();
    colon_->setText(":");
    colon_->setTextColor(platform::Color::black());
    colon_->setFont(platform::Font::systemFont(24));
    colon_->setTextAlignment(platform::TextAlignment::Center);
    // The glyph is wider than its 5-point box: shrink it to fit rather than show "…" there.
    colon_->setAdjustsFontSizeToFitWidth(true);
    addSubview(mBkg_);
    addSubview(sBkg_);
    mBkg_->addSubview(minute_);
    sBkg_->addSubview(second_);
    addSubview(colon_);
    setBackgroundColor(Extend::colorWithHexString("EEEEEE"));
    // The constraints tie the boxes, labels and colon to each other and to the clock, so every
    // subview must be added before this call.
    layout();
    // The view owns its recognizer, so a plain this is enough; shared_from_this() cannot be used
    // in a constructor anyway.
    addGestureRecognizer(platform::PanGestureRecognizer::create([this](platform::GestureRecognizer& g) {
        panHandle(static_cast<platform::PanGestureRecognizer&>(g));
    }));
}

OVClockView::~OVClockView() {
    if (timer_) timer_->invalidate();
}

void OVClockView::layout() {
    using platform::ConstraintMaker;
    mBkg_->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().bottom().equalTo(*this);
        m.width().equalTo(30);
    });
    sBkg_->makeConstraints([&](ConstraintMaker& m) {
        m.right().top().bottom().equalTo(*this);
        m.width().equalTo(30);
    });
    minute_->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(mBkg_); });
    second_->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(sBkg_); });
    colon_->makeConstraints([&](ConstraintMaker& m) {
        m.width().equalTo(5);
        m.height().equalTo(*this);
        m.centerX().equalTo(*this);
        m.centerY().equalTo(*this).offset(-3);
    });
}

void OVClockView::setAllSecond(int64_t seconds) {
    // The total is stored as given, even when negative; only the shown value is raised to 0, and
    // the next tick then stops the clock.
    allSec_ = seconds;
    const int64_t shown = seconds < 0 ? 0 : seconds;  // a negative time would print "0-5"
    // 90 becomes 1 and 30; 3600 becomes 60 and 0, as there is no hours part.
    setM(shown / 60, shown < 60 ? shown : shown % 60);
}

void OVClockView::setM(int64_t minutes, int64_t seconds) {
    min_ = minutes;
    sec_ = seconds;
    minute_->setText(twoDigits(minutes));
    second_->setText(twoDigits(seconds));
}

// The clock must be owned by a shared_ptr, as create() ensures, or shared_from_this() throws. The
// remaining time is not checked here: with none left, the first tick stops the timer.
void OVClockView::startCountDown() {
    if (timer_) timer_->invalidate();  // one timer at a time: a second start would tick twice
    auto self = std::static_pointer_cast<OVClockView>(shared_from_this());
    timer_ = platform::Timer::scheduled<OVClockView>(
        1.0, true, self, platform::Timer::Hold::Strong,
        [](OVClockView& clock, platform::Timer&) { clock.fireTimer(); });
}

// The tick that brings the total from 1 to 0 only shows 00:00; the timer ends on the tick after
// it.
void OVClockView::fireTimer() {
    if (allSec_ <= 0) {
        stopFire();
        return;
    }
    setAllSecond(allSec_ - 1);
}

// The labels are not rewritten, so a clock stopped early goes on showing its last time although
// allSec() is 0.
void OVClockView::stopFire() {
    auto keep = shared_from_this();  // the timer may hold the last reference to this clock
    allSec_ = 0;
    // timer_ is emptied before the timer is invalidated, so the clock already counts as stopped
    // when the timer lets go of it. A second call finds no timer and does nothing more.
    auto timer = std::move(timer_);
    if (timer && timer->isValid()) timer->invalidate();
}

void OVClockView::panHandle(platform::PanGestureRecognizer& pan) {
    orvi::dragInsideSuperview(*this, pan);
}
