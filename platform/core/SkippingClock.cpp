#include "platform/core/SkippingClock.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

namespace platform {

namespace {

std::atomic<int> gTransfers{0};

std::vector<std::function<bool()>>& probes() {
    static std::vector<std::function<bool()>> list;
    return list;
}

// The clock that paces the main loop's waits, and whether it is running the loop right now (its
// own pumping, and Clock::advance's waits inside it, must not come back to it).
SkippingClock* gPacer = nullptr;
bool gPacerTurning = false;

class TurningScope {
public:
    TurningScope() : saved_(gPacerTurning) { gPacerTurning = true; }
    ~TurningScope() { gPacerTurning = saved_; }
    TurningScope(const TurningScope&) = delete;
    TurningScope& operator=(const TurningScope&) = delete;

private:
    bool saved_;
};

// Clock time a step moves when only timers are left: small enough that what a timer posts to the
// main loop runs close to when it would have.
constexpr double kStep = 0.05;
// Real time the main loop waits for work from other threads before such a step, and the slice it
// runs while something real is under way.
constexpr double kQuiet = 0.002;
constexpr double kBusySlice = 0.005;
constexpr double kTolerance = 1e-9;

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void RealWork::begin() {
    gTransfers.fetch_add(1);
}

void RealWork::end() {
    gTransfers.fetch_sub(1);
}

int RealWork::transfers() {
    return gTransfers.load();
}

bool RealWork::underWay() {
    if (gTransfers.load() > 0 || DispatchQueue::poolJobsUnderWay() > 0) return true;
    return std::ranges::any_of(probes(), [](const auto& probe) { return probe(); });
}

void RealWork::addProbe(std::function<bool()> probe) {
    probes().push_back(std::move(probe));
}

SkippingClock::SkippingClock(bool paceRunLoop) : paceRunLoop_(paceRunLoop) {
    auto& clock = Clock::shared();
    if (!clock.isVirtual()) {
        clock.useVirtual();
        switched_ = true;
    }
    switches_ = clock.switches();
    if (paceRunLoop_) gPacer = this;
}

SkippingClock::~SkippingClock() {
    if (gPacer == this) gPacer = nullptr;
    if (switched_ && hasClock()) Clock::shared().useReal();
}

bool SkippingClock::hasClock() const {
    return Clock::shared().switches() == switches_;
}

SkippingClock* SkippingClock::pacing() {
    if (!RunLoop::isMainThread() || gPacer == nullptr || gPacerTurning || !gPacer->hasClock()) return nullptr;
    return gPacer;
}

void SkippingClock::turn(double most, const std::function<bool()>& done, bool skip) {
    auto& loop = RunLoop::main();
    loop.drain();
    if (done && done()) return;
    const bool busy = !skip || RealWork::underWay();
    loop.runUntil([&] { return done && done(); }, busy ? kBusySlice : kQuiet);
    if (done && done()) return;
    const double now = realNow();
    const double move = std::min(busy || RealWork::underWay() ? now - lastReal_ : kStep, most);
    lastReal_ = now;
    if (move > 0) Clock::shared().advance(move);
}

void SkippingClock::settle(double seconds, double graceSeconds) {
    TurningScope turning;
    auto& clock = Clock::shared();
    const double start = realNow();
    const double end = clock.monotonic() + seconds;
    lastReal_ = start;
    for (;;) {
        const double left = end - clock.monotonic();
        if (left > kTolerance) {
            turn(left, nullptr, true);
            continue;
        }
        // Past its clock time a settle goes on only for transfers in flight, and with real time.
        if (graceSeconds <= 0 || RealWork::transfers() == 0 || realNow() - start > seconds + graceSeconds)
            break;
        turn(INFINITY, nullptr, true);
    }
    RunLoop::main().drain();
}

bool SkippingClock::waitUntil(const std::function<bool()>& done, double seconds, bool skip) {
    TurningScope turning;
    auto& clock = Clock::shared();
    const double start = realNow();
    const double end = clock.monotonic() + seconds;
    lastReal_ = start;
    while (!done()) {
        const double left = end - clock.monotonic();
        if (left <= kTolerance && realNow() - start >= seconds) return done();
        turn(std::max(left, 0.0), done, skip);
    }
    return true;
}

}  // namespace platform
