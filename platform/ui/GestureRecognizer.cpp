/*
 * Turns single touches into gestures and decides which recogniser wins when several follow the
 * same touch. A new touch is hit-tested, the eligible recognisers from the hit view up to the root
 * are fixed for that touch, and each event goes to them first and then to the view. Recognisers
 * only propose a state through setState(); the arbiter grants, delays or refuses it and fires the
 * actions. Live touches and participants sit in one shared session without a lock, and timers run
 * on the main queue, so touches belong there too. Once no touch is down and nobody is waiting, the
 * participants are reset for the next gesture.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/core/DispatchQueue.h"
#include "platform/ui/TouchDispatch.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace platform {

std::string toString(GestureState s) {
    switch (s) {
        case GestureState::Possible:
            return "possible";
        case GestureState::Began:
            return "began";
        case GestureState::Changed:
            return "changed";
        case GestureState::Ended:
            return "ended";
        case GestureState::Cancelled:
            return "cancelled";
        case GestureState::Failed:
            return "failed";
    }
    return "?";
}

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

// The timer tasks below capture a bare `this`, so none may run after the recogniser is gone.
GestureRecognizer::~GestureRecognizer() {
    cancelTimer();
}

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

// Writes the state directly, without arbitration or actions. The subclass hook reset() comes last,
// when the shared fields are already clear.
void GestureRecognizer::resetForNextGesture() {
    cancelTimer();
    state_ = GestureState::Possible;
    pending_.reset();
    touches_.clear();
    reset();
}

// Disabling cancels a running gesture and so fires its actions. One that is still possible is left
// alone here; tryRecognize() fails it if it later tries to begin.
void GestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    if (!on && (state_ == GestureState::Began || state_ == GestureState::Changed))
        setState(GestureState::Cancelled);
}

// The weak life token tells whether the delegate still exists, so a destroyed delegate reads as
// none and the raw pointer is not followed.
GestureRecognizerDelegate* GestureRecognizer::delegate() const {
    return delegateLife_.expired() ? nullptr : delegate_;
}

void GestureRecognizer::setDelegate(GestureRecognizerDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

// A recogniser is kept out of its own list because it would wait for itself for ever. The entries
// do not keep the others alive; a vanished one is skipped when the list is checked.
void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (other && other.get() != this) requiredToFail_.push_back(other);
}

// With no touches left the last centroid answers, so an action that fires after the finger was
// lifted, such as a tap that had to wait, still gets a location.
Point GestureRecognizer::locationInView(const View* v) const {
    if (touches_.empty()) return v ? v->convertPointFrom(lastCentroid_, nullptr) : lastCentroid_;
    Point sum;
    for (auto& t : touches_) sum = sum + t.locationIn(v);
    return sum * (1.0 / static_cast<double>(touches_.size()));
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* v) const {
    return index < touches_.size() ? touches_[index].locationIn(v) : Point{};
}

// A running gesture is cancelled and tells its targets; one that never began fails silently.
void GestureRecognizer::touchesCancelled(const TouchList&) {
    if (state_ == GestureState::Began || state_ == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible)
        setState(GestureState::Failed);
}

// Sets a state that arbitration has already settled. Possible and Failed fire nothing, and leaving
// Possible stops the timer so that a late timeout cannot act on a decided gesture.
void GestureRecognizer::commit(GestureState s) {
    state_ = s;
    if (s != GestureState::Possible) cancelTimer();
    if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
        s == GestureState::Cancelled)
        fire();
}

void GestureRecognizer::fire() {
    // Runs over a copy, because an action may add a target and so reallocate actions_.
    auto actions = actions_;
    for (auto& a : actions) a(*this);
}

void GestureRecognizer::startTimer(double seconds, std::function<void()> fn) {
    // The timer is a member: stopping it (or the recogniser going away) keeps the task from running.
    timer_.startOneShot(seconds, std::move(fn), DispatchQueue::main());
}

void GestureRecognizer::cancelTimer() {
    timer_.stop();
}

// ---- Dispatch and arbitration -------------------------------------------------------------

namespace {
double dist(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// One finger on the screen. The recogniser list is settled when it lands; viewCancelled means the
// hit view was told of a cancellation and gets nothing more for this touch.
struct LiveTouch {
    Touch touch;
    std::shared_ptr<View> hit;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewCancelled = false;
};
}  // namespace

namespace {
// Ids start at 1, which leaves 0 to mean that a touch hit nothing. `delivering` counts nested
// deliveries and holds off the end of the session while one runs.
struct Session {
    std::map<int64_t, LiveTouch> touches;
    std::vector<std::shared_ptr<GestureRecognizer>> participants;
    int64_t nextId = 1;
    int delivering = 0;
};
Session& session() {
    static Session s;
    return s;
}
}  // namespace

// Arbitration between the recognisers of one gesture; a friend of GestureRecognizer.
class TouchDispatchArbiter {
public:
    static bool participating(const GestureRecognizer* g) {
        for (auto& p : session().participants)
            if (p.get() == g) return true;
        return false;
    }

    // One delegate's consent is enough, whichever side it is on; without any, the two exclude each
    // other.
    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
        if (auto* d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return true;
        if (auto* d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return true;
        return false;
    }

    // The delegate and the recogniser's view each have a veto, and the view is asked only if the
    // delegate agrees.
    static bool shouldBegin(GestureRecognizer& g) {
        if (auto* d = g.delegate(); d && !d->gestureRecognizerShouldBegin(g)) return false;
        if (View* v = g.view(); v && !v->gestureRecognizerShouldBegin(g)) return false;
        return true;
    }

    static bool isActive(GestureState s) { return s == GestureState::Began || s == GestureState::Changed; }

    // Acts only on a recogniser that is still possible, so a running or finished one is left as it
    // is. Each failure can release others: a single tap waiting for a double tap is retried from
    // here.
    static void fail(GestureRecognizer& g) {
        if (g.state_ != GestureState::Possible) return;
        g.pending_.reset();
        g.commit(GestureState::Failed);
        // Recognisers that waited for this failure may go ahead now.
        auto parts = session().participants;
        for (auto& p : parts)
            if (p->pending_ && p->state_ == GestureState::Possible) tryRecognize(*p, *p->pending_);
    }

    static void cancelViewTouches(GestureRecognizer& g) {
        for (auto& t : g.touches_) {
            auto it = session().touches.find(t.id);
            if (it == session().touches.end() || it->second.viewCancelled) continue;
            // Marked before the view is called, so neither a nested call nor a second winning
            // recogniser cancels the same touch twice.
            it->second.viewCancelled = true;
            Touch c = it->second.touch;
            c.phase = TouchPhase::Cancelled;
            if (it->second.hit) it->second.hit->touchesCancelled({c});
        }
    }

    // Asks for Began or Ended in a fixed order: required failures, enabled state and vetoes, then
    // conflicts with running gestures. Only after the commit do the rivals fail. The delegate's
    // begin question is thus put off until nothing is left to wait for.
    static void tryRecognize(GestureRecognizer& g, GestureState to) {
        bool waiting = false;
        for (auto& w : g.requiredToFail_) {
            auto r = w.lock();
            // A required recogniser that received no touch in this session will never report a
            // failure, so it is not waited for.
            if (!r || !participating(r.get())) continue;
            if (r->state_ == GestureState::Possible)
                waiting = true;
            else if (r->state_ != GestureState::Failed) {  // the other one won
                fail(g);
                return;
            }
        }
        if (waiting) {
            // The wish is stored and fail() repeats it later. With a single tap that requires a
            // double tap, the first lift stores Ended here; when the double tap times out, the
            // single tap fires.
            g.pending_ = to;
            return;
        }
        if (!g.enabled_ || !shouldBegin(g)) {
            fail(g);
            return;
        }
        // A gesture already running keeps its claim: a newcomer fails unless one of the two
        // delegates allows both.
        for (auto& o : session().participants)
            if (o.get() != &g && isActive(o->state_) && !simultaneous(g, *o)) {
                fail(g);
                return;
            }
        g.pending_.reset();
        // An action may drop the last outside reference to g, which is still used below.
        auto keep = g.shared_from_this();
        g.commit(to);
        auto parts = session().participants;
        // Rivals still possible lose now, including those with a stored wish.
        for (auto& o : parts)
            if (o.get() != &g && o->state_ == GestureState::Possible && !simultaneous(g, *o)) fail(*o);
        if (g.cancelsTouches_) cancelViewTouches(g);
    }

    // Only leaving Possible for Began or Ended needs arbitration; later steps of a running gesture
    // are committed directly. Cancelling a possible gesture counts as failure, so no action fires.
    // Changed from Possible, or any step after the end, does nothing.
    static void transition(GestureRecognizer& g, GestureState to) {
        GestureState from = g.state_;
        if (from == GestureState::Possible && (to == GestureState::Began || to == GestureState::Ended)) {
            tryRecognize(g, to);
        } else if (to == GestureState::Failed ||
                   (from == GestureState::Possible && to == GestureState::Cancelled)) {
            fail(g);
        } else if (isActive(from)) {
            g.commit(to);
        }
        // A timer can settle the last waiting recogniser when no finger is down, and then no touch
        // event would close the session.
        maybeEndSession();
    }

    // Closes the session once nothing is being delivered and no touch is live. A possible
    // recogniser with a stored wish, or one that reports isWaiting(), keeps it open after the last
    // lift.
    static void maybeEndSession() {
        Session& s = session();
        if (s.delivering || !s.touches.empty()) return;
        for (auto& g : s.participants)
            if (g->state_ == GestureState::Possible && (g->pending_ || g->isWaiting())) return;
        // The list is taken out first, so actions fired below meet an empty session instead of
        // changing the list being walked.
        auto parts = std::move(s.participants);
        s.participants.clear();
        for (auto& g : parts) {
            // commit() is used rather than setState(), so closing starts no new arbitration and
            // releases no waiting recogniser.
            if (g->state_ == GestureState::Possible) g->commit(GestureState::Failed);
            if (isActive(g->state_)) g->commit(GestureState::Cancelled);
            g->resetForNextGesture();
        }
    }

    static bool eligible(GestureRecognizer& g, const Touch& t, View& hit) {
        if (!g.enabled_) return false;
        // A recogniser with a stored wish takes no new touch, since its own part is complete. A
        // running one takes more only if it says so.
        bool fresh = g.state_ == GestureState::Possible && !g.pending_;
        bool more = isActive(g.state_) && g.takesMoreTouches();
        if (!fresh && !more) return false;
        // A control keeps its own taps from an ancestor's single-tap recogniser.
        if (auto* tap = dynamic_cast<TapGestureRecognizer*>(&g); tap && tap->numberOfTapsRequired() == 1) {
            // The walk stops before g's own view, so a recogniser attached to the control itself
            // still gets the touch.
            for (View* v = &hit; v && v != g.view(); v = v->superviewPtr())
                if (v->handlesOwnTaps()) return false;
        }
        if (auto* d = g.delegate(); d && !d->gestureRecognizerShouldReceiveTouch(g, t)) return false;
        return true;
    }

    // The centroid is taken before the removal, so lifting the last finger leaves lastCentroid_ at
    // the point where it was lifted.
    static void updateTouch(GestureRecognizer& g, const Touch& t, bool remove) {
        for (auto it = g.touches_.begin(); it != g.touches_.end(); ++it) {
            if (it->id != t.id) continue;
            *it = t;
            break;
        }
        Point sum;
        for (auto& x : g.touches_) sum = sum + x.location;
        if (!g.touches_.empty()) g.lastCentroid_ = sum * (1.0 / static_cast<double>(g.touches_.size()));
        if (remove)
            g.touches_.erase(
                std::remove_if(g.touches_.begin(), g.touches_.end(), [&](auto& x) { return x.id == t.id; }),
                g.touches_.end());
    }

    // True while touch events may still change the outcome: possible without a stored wish, or
    // running.
    static bool receiving(const GestureRecognizer& g) {
        return g.state_ == GestureState::Possible ? !g.pending_ : isActive(g.state_);
    }

    static int64_t began(View& root, Point location, int tapCount, double timestamp) {
        Session& s = session();
        auto hit = root.hitTest(location);
        if (!hit) return 0;
        LiveTouch lt;
        lt.touch.id = s.nextId++;
        lt.touch.phase = TouchPhase::Began;
        lt.touch.location = lt.touch.previousLocation = location;
        lt.touch.tapCount = tapCount;
        lt.touch.timestamp = timestamp;
        lt.touch.view = hit;
        lt.touch.root = root.weak_from_this();
        lt.hit = hit;
        // Innermost view first, so at equal timing a recogniser nearer to the finger hears of the
        // touch, and can claim it, before one further out.
        for (View* v = hit.get(); v; v = v->superviewPtr()) {
            for (auto& g : v->gestureRecognizers())
                if (eligible(*g, lt.touch, *hit)) lt.recognizers.push_back(g);
        }
        int64_t id = lt.touch.id;
        Touch t = lt.touch;
        auto recognizers = lt.recognizers;
        // Stored before any delivery, because cancelViewTouches() and deliverToView() find the
        // touch by its id.
        s.touches[id] = std::move(lt);
        ++s.delivering;
        for (auto& g : recognizers) {
            if (!participating(g.get())) s.participants.push_back(g);
            // The touch joins the recogniser's list before its handler runs, since handlers read
            // the finger count and centroid from that list.
            g->touches_.push_back(t);
            updateTouch(*g, t, false);
            g->touchesBegan({t});
        }
        deliverToView(id, TouchPhase::Began);
        --s.delivering;
        maybeEndSession();
        return id;
    }

    // Looks the touch up afresh, as a recogniser may just have taken it from the view. The shared
    // pointer keeps the view alive through its own handler.
    static void deliverToView(int64_t id, TouchPhase phase) {
        auto it = session().touches.find(id);
        if (it == session().touches.end() || it->second.viewCancelled || !it->second.hit) return;
        auto hit = it->second.hit;
        Touch t = it->second.touch;
        switch (phase) {
            case TouchPhase::Began:
                hit->touchesBegan({t});
                break;
            case TouchPhase::Moved:
                hit->touchesMoved({t});
                break;
            case TouchPhase::Ended:
                hit->touchesEnded({t});
                break;
            default:
                hit->touchesCancelled({t});
                break;
        }
    }

    // Handles every event after the landing; an unknown or finished id is ignored.
    static void update(int64_t id, TouchPhase phase, Point location, double timestamp) {
        Session& s = session();
        auto it = s.touches.find(id);
        if (it == s.touches.end()) return;
        Touch& t = it->second.touch;
        t.previousLocation = t.location;
        // A cancellation brings no position of its own, so the last known one stays.
        if (phase != TouchPhase::Cancelled) t.location = location;
        t.phase = phase;
        t.timestamp = timestamp;
        Touch copy = t;
        auto recognizers = it->second.recognizers;
        bool last = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
        ++s.delivering;
        for (auto& g : recognizers) {
            bool was = receiving(*g);
            // The list is refreshed even for a recogniser that gets no more events, so its
            // locations stay current.
            updateTouch(*g, copy, false);
            if (was) {
                if (phase == TouchPhase::Moved)
                    g->touchesMoved({copy});
                else if (phase == TouchPhase::Ended)
                    g->touchesEnded({copy});
                else
                    g->touchesCancelled({copy});
            }
            // Removed only after the handler, which therefore still counts the finger being
            // lifted; the Ended handlers of pan and pinch rely on this.
            if (last) updateTouch(*g, copy, true);
        }
        deliverToView(id, phase);
        // Erased after the view's turn, because deliverToView() needs the entry, and before
        // maybeEndSession(), which needs the map empty.
        if (last) s.touches.erase(id);
        --s.delivering;
        maybeEndSession();
    }
};

void GestureRecognizer::setState(GestureState s) {
    TouchDispatchArbiter::transition(*this, s);
}

int64_t TouchDispatch::began(View& root, Point location, int tapCount, double timestamp) {
    return TouchDispatchArbiter::began(root, location, tapCount, timestamp);
}
void TouchDispatch::moved(int64_t id, Point location, double timestamp) {
    TouchDispatchArbiter::update(id, TouchPhase::Moved, location, timestamp);
}
void TouchDispatch::ended(int64_t id, Point location, double timestamp) {
    TouchDispatchArbiter::update(id, TouchPhase::Ended, location, timestamp);
}
void TouchDispatch::cancelled(int64_t id, double timestamp) {
    TouchDispatchArbiter::update(id, TouchPhase::Cancelled, {}, timestamp);
}
std::shared_ptr<View> TouchDispatch::hitView(int64_t id) {
    auto it = session().touches.find(id);
    return it == session().touches.end() ? nullptr : it->second.hit;
}

// ---- Tap ----------------------------------------------------------------------------------

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(Action action, int taps) {
    auto g = std::make_shared<TapGestureRecognizer>(std::move(action));
    g->setNumberOfTapsRequired(taps);
    return g;
}

// A new finger stops the timeout between taps. Later taps must land within 45 points of the first
// one: an offset of (30, 40) is 50 away and fails.
void TapGestureRecognizer::touchesBegan(const TouchList& touches) {
    cancelTimer();
    for (auto& t : touches) {
        if (taps_ == 0 && down_ == 0) firstTap_ = t.location;
        if (taps_ > 0 && dist(t.location, firstTap_) > 45) {
            setState(GestureState::Failed);
            return;
        }
        starts_.push_back({t.id, t.location});
        ++down_;
        // Remembers the most fingers down together, since they may land and lift one after
        // another.
        fingersThisTap_ = std::max(fingersThisTap_, down_);
    }
    if (down_ > touchesRequired_) setState(GestureState::Failed);
}

// Measures each finger against its own landing point, so what counts is the displacement, not the
// length of the path.
void TapGestureRecognizer::touchesMoved(const TouchList& touches) {
    for (auto& t : touches)
        for (auto& [id, p] : starts_)
            if (id == t.id && dist(t.location, p) > kAllowableMovement) {
                setState(GestureState::Failed);
                return;
            }
}

void TapGestureRecognizer::touchesEnded(const TouchList& touches) {
    // The lift may bring a new position, so the movement limit is checked once more; the state
    // test below catches a failure from it.
    touchesMoved(touches);
    if (state() != GestureState::Possible) return;
    down_ = std::max(0, down_ - static_cast<int>(touches.size()));
    if (down_ > 0) return;
    starts_.clear();
    if (fingersThisTap_ != touchesRequired_) {
        setState(GestureState::Failed);
        return;
    }
    fingersThisTap_ = 0;
    // With two taps required, the first lift makes taps_ 1 and starts the timeout; the second
    // makes it 2 and ends the gesture.
    if (++taps_ >= tapsRequired_) {
        setState(GestureState::Ended);
        return;
    }
    startTimer(kMaximumTapInterval, [this] {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
    });
}

void TapGestureRecognizer::reset() {
    taps_ = down_ = fingersThisTap_ = 0;
    starts_.clear();
}

// ---- Pan ----------------------------------------------------------------------------------

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(Action action) {
    return std::make_shared<PanGestureRecognizer>(std::move(action));
}

Point PanGestureRecognizer::centroid() const {
    return locationInView(nullptr);
}

// Too many fingers fail a pan that has not begun; a running one ignores the extra finger.
void PanGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (static_cast<int>(numberOfTouches()) > maxTouches_) {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    // Another finger shifts the centroid: 0 joined by 100 gives 50. Restarting from there keeps
    // the jump out of the movement, and the translation counts from zero again.
    start_ = anchor_ = lastPoint_ = centroid();
    lastTime_ = touches.empty() ? 0 : touches.front().timestamp;
}

void PanGestureRecognizer::touchesMoved(const TouchList& touches) {
    Point c = centroid();
    double t = touches.empty() ? lastTime_ : touches.front().timestamp;
    // Speed between the last two events: 10 points in 0.02 gives 500. Events with equal timestamps
    // keep the earlier value, which avoids dividing by zero.
    if (t > lastTime_) velocity_ = (c - lastPoint_) * (1.0 / (t - lastTime_));
    lastPoint_ = c;
    lastTime_ = t;
    if (state() == GestureState::Possible) {
        if (static_cast<int>(numberOfTouches()) >= minTouches_ && dist(c, start_) >= kHysteresis)
            setState(GestureState::Began);
    } else {
        setState(GestureState::Changed);
    }
}

// Only lifting the last finger ends the pan; with two down and one lifted, it goes on.
void PanGestureRecognizer::touchesEnded(const TouchList& touches) {
    // The touch being lifted is still counted here.
    if (numberOfTouches() > touches.size()) return;
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
    else
        setState(GestureState::Ended);
}

Point PanGestureRecognizer::translationInView(const View* v) const {
    Point c = centroid();
    if (!v) return c - anchor_;
    // Subtracting two converted points cancels the view's origin and leaves the offset in its own
    // axes and scale.
    return v->convertPointFrom(c, nullptr) - v->convertPointFrom(anchor_, nullptr);
}

// Moves the anchor so that translationInView() returns t right now. With the centroid at 50 and t
// = 0 the anchor becomes 50, and moving on to 60 reads as 10.
void PanGestureRecognizer::setTranslation(Point t, const View* v) {
    Point c = centroid();
    if (!v) {
        anchor_ = c - t;
        return;
    }
    Point local = v->convertPointFrom(c, nullptr) - t;
    anchor_ = v->convertPointTo(local, nullptr);
}

Point PanGestureRecognizer::velocityInView(const View* v) const {
    if (!v) return velocity_;
    Point c = centroid();
    // A velocity has no position, so it is converted as the difference of two points.
    return v->convertPointFrom(c + velocity_, nullptr) - v->convertPointFrom(c, nullptr);
}

void PanGestureRecognizer::reset() {
    velocity_ = {};
    start_ = anchor_ = lastPoint_ = {};
    lastTime_ = 0;
}

// ---- Long press ---------------------------------------------------------------------------

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create(Action action) {
    return std::make_shared<LongPressGestureRecognizer>(std::move(action));
}

// A second finger fails a press that is still being timed; one that has begun is unaffected, since
// fail() acts only on Possible.
void LongPressGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (numberOfTouches() > 1) {
        setState(GestureState::Failed);
        return;
    }
    start_ = touches.empty() ? Point{} : touches.front().location;
    // Time alone begins the press. Moving too far or lifting early fails it, and commit() then
    // stops this timer.
    startTimer(minDuration_, [this] {
        if (state() == GestureState::Possible) setState(GestureState::Began);
    });
}

// The movement limit holds only until the press begins; after that each move is reported as
// Changed.
void LongPressGestureRecognizer::touchesMoved(const TouchList& touches) {
    if (state() == GestureState::Possible) {
        for (auto& t : touches)
            if (dist(t.location, start_) > allowable_) {
                setState(GestureState::Failed);
                return;
            }
    } else {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchList&) {
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
    else
        setState(GestureState::Ended);
}

// ---- Pinch --------------------------------------------------------------------------------

std::shared_ptr<PinchGestureRecognizer> PinchGestureRecognizer::create(Action action) {
    return std::make_shared<PinchGestureRecognizer>(std::move(action));
}

double PinchGestureRecognizer::distance() const {
    const auto& t = currentTouches();
    return t.size() >= 2 ? dist(t[0].location, t[1].location) : 0;
}

void PinchGestureRecognizer::touchesBegan(const TouchList& touches) {
    if (numberOfTouches() > 2) return;
    // The second finger sets the base distance. factor_ takes the current scale, so the scale
    // carries on from there without a jump.
    if (numberOfTouches() == 2) {
        startDistance_ = distance();
        factor_ = scale_;
        lastTime_ = touches.empty() ? 0 : touches.front().timestamp;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchList& touches) {
    // A base distance of 0, from two fingers on one point, would make the division below
    // meaningless.
    if (numberOfTouches() < 2 || startDistance_ <= 0) return;
    double d = distance();
    double t = touches.empty() ? lastTime_ : touches.front().timestamp;
    // Fingers 100 apart that spread to 150 give 1.5 when factor_ is 1.
    double s = factor_ * d / startDistance_;
    if (t > lastTime_) velocity_ = (s - scale_) / (t - lastTime_);
    lastTime_ = t;
    if (state() == GestureState::Possible) {
        // Under 4 points of change nothing begins, and scale_ keeps its old value.
        if (std::fabs(d - startDistance_) < 4) return;
        scale_ = s;
        setState(GestureState::Began);
    } else {
        scale_ = s;
        setState(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchList& touches) {
    if (numberOfTouches() > touches.size() + 1) return;  // still two fingers left
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
    else
        setState(GestureState::Ended);
}

// Rebases factor_ so that the present distance yields s. From 100 to 200 with s = 1, factor_
// becomes 0.5, and spreading to 220 then gives 1.1.
void PinchGestureRecognizer::setScale(double s) {
    if (!std::isfinite(s)) return;
    double d = distance();
    if (d > 0 && startDistance_ > 0) factor_ = s * startDistance_ / d;
    scale_ = s;
}

// Factor and scale return to 1, not 0, because they multiply.
void PinchGestureRecognizer::reset() {
    startDistance_ = 0;
    factor_ = scale_ = 1;
    velocity_ = 0;
    lastTime_ = 0;
}

}  // namespace platform
