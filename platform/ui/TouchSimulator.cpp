/*
 * Plays finger gestures by turning them into TouchDispatch calls with made-up timestamps. The free
 * functions build on Finger, which keeps the id that TouchDispatch gave, the last location and a
 * time offset of its own. Moves and lifts only add to that offset; hold and wait are what let the
 * Clock or the run loop go on.
 */
#include "platform/ui/TouchSimulator.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/TouchDispatch.h"
#include "platform/ui/View.h"

namespace platform::touch {

namespace {
double now() {
    return Clock::shared().monotonic();
}
}  // namespace

void wait(double seconds) {
    if (seconds <= 0) return;
    if (Clock::shared().isVirtual())
        Clock::shared().advance(seconds);
    else
        RunLoop::main().runFor(seconds);
}

Finger Finger::down(View& root, Point location, int tapCount) {
    Finger f;
    f.location_ = location;
    f.id_ = TouchDispatch::began(root, location, tapCount, now());
    // Asked for right after the touch begins, because the dispatcher answers only for a live
    // touch.
    f.hit_ = TouchDispatch::hitView(f.id_);
    return f;
}

void Finger::moveTo(Point location, double afterSeconds) {
    // The offset adds up over the events: a pan of 10 steps over 0.3 s stamps its moves 0.03, 0.06
    // and so on to 0.30 s after the Clock's time.
    offset_ += afterSeconds;
    location_ = location;
    TouchDispatch::moved(id_, location, now() + offset_);
}

void Finger::up(double afterSeconds) {
    offset_ += afterSeconds;
    TouchDispatch::ended(id_, location_, now() + offset_);
    id_ = 0;
}

void Finger::cancel() {
    TouchDispatch::cancelled(id_, now() + offset_);
    id_ = 0;
}

void Finger::hold(double seconds) {
    wait(seconds);
}

std::shared_ptr<View> tap(View& root, Point location, int taps) {
    std::shared_ptr<View> hit;
    for (int i = 1; i <= taps; ++i) {
        auto f = Finger::down(root, location, i);
        // Later taps may hit another view if the first one changed the tree; the answer stays the
        // first view.
        if (i == 1) hit = f.hitView();
        f.up();
    }
    return hit;
}

std::shared_ptr<View> tap(View& view, int taps) {
    return tapAt(view, view.bounds().center(), taps);
}

std::shared_ptr<View> tapAt(View& view, Point local, int taps) {
    return tap(*view.rootView(), view.convertPointTo(local, nullptr), taps);
}

void pan(View& root, Point from, Point to, int steps, double duration) {
    if (steps < 1) steps = 1;
    auto f = Finger::down(root, from);
    for (int i = 1; i <= steps; ++i) {
        double k = static_cast<double>(i) / steps;
        f.moveTo(from + (to - from) * k, duration / steps);
    }
    f.up();
}

void pinch(View& root, Point center, double fromDistance, double toDistance, int steps, double duration) {
    if (steps < 1) steps = 1;
    auto a = Finger::down(root, center - Point{fromDistance / 2, 0});
    auto b = Finger::down(root, center + Point{fromDistance / 2, 0});
    for (int i = 1; i <= steps; ++i) {
        double d = fromDistance + (toDistance - fromDistance) * i / steps;
        // Going from 100 to 200 in 10 steps, the first move makes the distance 110, so each finger
        // stands 55 from the centre.
        a.moveTo(center - Point{d / 2, 0}, duration / steps);
        b.moveTo(center + Point{d / 2, 0}, duration / steps);
    }
    a.up();
    b.up();
}

void longPress(View& root, Point location, double seconds) {
    auto f = Finger::down(root, location);
    f.hold(seconds);
    f.up();
}

}  // namespace platform::touch
