// The count-down clock laid over the room: minutes and seconds in two grey boxes with a colon
// between, counted down once a second to zero, where it stays showing 00:00 until removed. It can
// be dragged, and always stays wholly inside its superview.
//
//   auto clock = OVClockView::create();
//   clock->setAllSecond(90);      // 01:30
//   clock->startCountDown();      // 01:29 a second later … 00:00, then the timer stops
//
// The running timer holds the clock, so a running clock lives until it reaches zero or
// stopFire() is called. Main thread only.
#pragma once

#include "platform/core/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

class OVClockView : public platform::View {
public:
    static std::shared_ptr<OVClockView> create(platform::Rect frame = {}) {
        return std::make_shared<OVClockView>(frame);
    }
    explicit OVClockView(platform::Rect frame = {});
    ~OVClockView() override;
    std::string className() const override { return "OVClockView"; }

    // Stores the seconds and shows them as minutes (any number of digits) and seconds; a negative
    // time shows 00:00.
    void setAllSecond(int64_t seconds);
    // Writes each part with two digits at least.
    void setM(int64_t minutes, int64_t seconds);
    // Starts the one-second tick (a timer already running is replaced).
    void startCountDown();
    // One tick: stops at zero or below, else one second less.
    void fireTimer();
    // Stops the clock: no time left, no timer.
    void stopFire();
    void panHandle(platform::PanGestureRecognizer& pan);

    int64_t allSec() const { return allSec_; }
    int64_t min() const { return min_; }
    int64_t sec() const { return sec_; }
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }
    const std::shared_ptr<platform::Label>& minute() const { return minute_; }
    const std::shared_ptr<platform::Label>& second() const { return second_; }
    const std::shared_ptr<platform::Label>& colon() const { return colon_; }
    const std::shared_ptr<platform::View>& mBkg() const { return mBkg_; }
    const std::shared_ptr<platform::View>& sBkg() const { return sBkg_; }

private:
    void layout();

    int64_t allSec_ = 0;
    int64_t min_ = 0;
    int64_t sec_ = 0;
    std::shared_ptr<platform::Timer> timer_;
    std::shared_ptr<platform::View> mBkg_;
    std::shared_ptr<platform::View> sBkg_;
    std::shared_ptr<platform::Label> minute_;
    std::shared_ptr<platform::Label> second_;
    std::shared_ptr<platform::Label> colon_;
};
