// Test entry points that touch a view tree the way a finger would: taps, drags, long presses
// and pinches, through hit testing, gesture recognisers and the touched view's touch methods.
// Points are in the root view's (window's) coordinates unless a view is given.
//
//   platform::touch::tap(*button);                         // at the button's centre
//   platform::touch::tap(*window, {30, 700}, 2);           // a double tap
//   platform::touch::pan(*window, {100, 100}, {200, 160}); // ten moves over 0.3 s
//   platform::touch::pinch(*window, {187, 400}, 100, 200); // fingers move apart: scale → 2
//   platform::touch::longPress(*window, {50, 50}, 1.0);    // holds on the Clock (advances a virtual one)
//
// Move timestamps are spaced by the given duration from the Clock's current time; only
// longPress (and Finger::hold) let time pass: on a virtual clock they advance it, on the real
// one they run the main run loop. A tap that waits for a double tap to fail is reported once
// the tap interval (0.35 s) has passed on the Clock: advance it (or run the loop) in the test.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>

namespace platform {

class View;

namespace touch {

// One finger, for sequences the helpers below do not cover.
class Finger {
public:
    // Puts a finger down on `root` at `location`; hitView() is empty when it hit nothing.
    static Finger down(View& root, Point location, int tapCount = 1);
    void moveTo(Point location, double afterSeconds = 1.0 / 60);
    void up(double afterSeconds = 0);
    void cancel();
    // Lets `seconds` pass with the finger down (advancing a virtual Clock).
    void hold(double seconds);
    std::shared_ptr<View> hitView() const { return hit_; }
    Point location() const { return location_; }

private:
    Finger() = default;
    int64_t id_ = 0;
    Point location_;
    double offset_ = 0;  // seconds added to the Clock time for this finger's events
    std::shared_ptr<View> hit_;
};

// Taps `taps` times at a point; answers the view the touch hit (nothing when none).
std::shared_ptr<View> tap(View& root, Point location, int taps = 1);
// Taps at the centre of a view (delivered to its root, so whatever lies on top is hit).
std::shared_ptr<View> tap(View& view, int taps = 1);
// Taps at a point in a view's own coordinates.
std::shared_ptr<View> tapAt(View& view, Point local, int taps = 1);
// One finger from `from` to `to` in `steps` moves spread over `duration` seconds.
void pan(View& root, Point from, Point to, int steps = 10, double duration = 0.3);
// Two fingers on a horizontal line through `center`, from `fromDistance` apart to `toDistance`.
void pinch(View& root, Point center, double fromDistance, double toDistance, int steps = 10,
           double duration = 0.3);
// A finger held still for `seconds`, then lifted.
void longPress(View& root, Point location, double seconds = 1.0);
// Lets time pass on the Clock: advances a virtual one, else runs the main run loop.
void wait(double seconds);

}  // namespace touch
}  // namespace platform
