/*
 * Turns the callbacks of an echo object into one stream of results. startPing() only starts that
 * object; its start callback creates the repeating timer, each tick asks for one packet, and the
 * sent callback records the request in pingItems_ and queues its time-out on the main queue.
 * Whichever comes first, reply or time-out, removes the item and reports, so the other finds
 * nothing. pingItems_ has no lock, so the echo callbacks must arrive on the main thread as well.
 */
#include "foundation/device/OVPingTester.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& factoryMutex() {
    static std::mutex mu;
    return mu;
}

OVPingTester::EchoFactory& echoFactory() {
    static OVPingTester::EchoFactory factory;
    return factory;
}

}  // namespace

void OVPingTester::setEchoFactory(EchoFactory factory) {
    std::lock_guard lock(factoryMutex());
    echoFactory() = std::move(factory);
}

platform::PingError OVPingTester::timeoutError() {
    return {"NSURLErrorDomain", 111, "The ping request timed out."};
}

std::shared_ptr<OVPingTester> OVPingTester::initWithHostName(const std::string& hostName) {
    std::shared_ptr<OVPingTester> tester(new OVPingTester());
    // The factory is copied out under the lock and called after its release, so a factory that
    // itself calls setEchoFactory() cannot deadlock on this non-recursive mutex.
    EchoFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = echoFactory();
    }
    tester->ping_ =
        factory ? factory(hostName) : platform::makeIcmpPing(hostName, platform::PingAddressStyle::Any);
    // Needs the finished shared_ptr, so it cannot move into the constructor.
    if (tester->ping_) tester->ping_->setDelegate(tester);
    return tester;
}

OVPingTester::~OVPingTester() {
    platform::logDebug("ping", "OVPingTester dealloc");
    if (timer_ && timer_->isValid()) timer_->invalidate();
    if (ping_) ping_->stop();
}

void OVPingTester::startPing() {
    if (ping_) ping_->start();
}

void OVPingTester::stopPing() {
    if (ping_) ping_->stop();
    // Dropping the timer lets a later start pass the guard in actionTimer() and schedule a new
    // one.
    if (timer_ && timer_->isValid()) {
        timer_->invalidate();
        timer_.reset();
    }
}

void OVPingTester::actionTimer() {
    if (timer_) return;
    timer_ = platform::Timer::scheduled(
        timings_.pingIntervalSeconds, true, shared_from_this(), platform::Timer::Hold::Strong,
        std::function<void(OVPingTester&, platform::Timer&)>(
            [](OVPingTester& self, platform::Timer&) { self.sendPingData(); }));
}

void OVPingTester::sendPingData() {
    if (ping_) ping_->sendPing();
}

void OVPingTester::report(float milliseconds, const std::optional<platform::PingError>& error) {
    // A delegate that has been destroyed is skipped; the block still gets the result.
    if (auto d = delegate.lock()) d->didPingSucccessWithTime(milliseconds, error);
    if (pingTesterBlock) pingTesterBlock(milliseconds, error);
}

void OVPingTester::simplePingDidStart(const std::string&) {
    actionTimer();
}

void OVPingTester::simplePingDidFail(const platform::PingError& error) {
    report(-1, error);
}

void OVPingTester::simplePingDidSendPacket(uint16_t sequence) {
    auto item = std::make_shared<OVPingItem>();
    item->sequence = sequence;
    item->sentAt = platform::Clock::shared().monotonic();
    pingItems_.push_back(item);
    // The closure holds the tester and the item, so both live until the check has run. With the
    // default timings a request sent at 10.0 s is checked at 11.5 s, when the next one, sent at
    // 11.0 s, is still waiting. The search compares the item's pointer, not its 16-bit sequence,
    // which can come round again.
    platform::DispatchQueue::main()->after(timings_.pingTimeoutSeconds, [self = shared_from_this(), item] {
        auto it = std::find(self->pingItems_.begin(), self->pingItems_.end(), item);
        if (it == self->pingItems_.end()) return;  // answered in time
        platform::logDebug("ping", "超时---->");
        self->pingItems_.erase(it);
        self->report(-1, timeoutError());
    });
}

void OVPingTester::simplePingDidFailToSendPacket(uint16_t, const platform::PingError& error) {
    platform::logWarn("ping", "发包失败--->{}", error.description);
    report(-1, error);
}

void OVPingTester::simplePingDidReceiveReply(uint16_t sequence) {
    // Measured from the send of this very request; a late reply (already timed out) is dropped.
    auto it = std::find_if(pingItems_.begin(), pingItems_.end(),
                           [sequence](const auto& item) { return item->sequence == sequence; });
    if (it == pingItems_.end()) {
        platform::logDebug("ping", "reply to {} after its time-out ignored", sequence);
        return;
    }
    // Read through the iterator before the erase invalidates it. A send at 10.000 s and a reply at
    // 10.042 s give 42 ms.
    const double elapsed = platform::Clock::shared().monotonic() - (*it)->sentAt;
    pingItems_.erase(it);
    report(static_cast<float>(elapsed * 1000.0), std::nullopt);
}

void OVPingTester::simplePingDidReceiveUnexpectedPacket() {
    platform::logDebug("ping", "did Receive Unexpected Packet");
}
