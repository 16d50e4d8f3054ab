/*
 * Keeps the device's telephony facts in one process-wide object and passes simulated call events
 * to handlers. Getters copy a value out under the same mutex the setters take. Call centres have
 * their own path: create() enters each in a weak list, which simulateCallEvent() turns into owning
 * pointers before it runs the handlers on a temporary thread.
 */
#include "platform/device/Telephony.h"

#include <thread>
#include <vector>

namespace platform {

Telephony& Telephony::current() {
    static Telephony telephony;
    return telephony;
}

std::optional<Carrier> Telephony::subscriberCellularProvider() const {
    std::lock_guard lock(mu_);
    return carrier_;
}

void Telephony::setCarrier(std::optional<Carrier> carrier) {
    std::lock_guard lock(mu_);
    carrier_ = std::move(carrier);
}

std::optional<std::string> Telephony::currentRadioAccessTechnology() const {
    std::lock_guard lock(mu_);
    return radio_;
}

void Telephony::setRadioAccessTechnology(std::optional<std::string> technology) {
    std::lock_guard lock(mu_);
    radio_ = std::move(technology);
}

std::optional<StatusBarNetworkItem> Telephony::statusBarNetworkItem() const {
    std::lock_guard lock(mu_);
    return statusItem_;
}

void Telephony::setStatusBarNetworkItem(std::optional<StatusBarNetworkItem> item) {
    std::lock_guard lock(mu_);
    statusItem_ = item;
}

void Telephony::reset() {
    std::lock_guard lock(mu_);
    carrier_.reset();
    radio_.reset();
    statusItem_ = StatusBarNetworkItem{};
}

namespace {

// Every call centre made, held weakly: a gone one is skipped and pruned.
std::mutex& centresMutex() {
    static std::mutex mu;
    return mu;
}
std::vector<std::weak_ptr<CallCenter>>& centres() {
    static std::vector<std::weak_ptr<CallCenter>> list;
    return list;
}

}  // namespace

std::shared_ptr<CallCenter> CallCenter::create() {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<CallCenter> centre(new CallCenter());
    std::lock_guard lock(centresMutex());
    auto& list = centres();
    std::erase_if(list, [](const std::weak_ptr<CallCenter>& c) { return c.expired(); });
    list.push_back(centre);
    return centre;
}

CallCenter::~CallCenter() = default;

void CallCenter::setCallEventHandler(Handler handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
}

// Returns a copy, so mu_ is free again before the handler runs and a handler may call
// setCallEventHandler() on its own centre.
CallCenter::Handler CallCenter::handler() const {
    std::lock_guard lock(mu_);
    return handler_;
}

void CallCenter::simulateCallEvent(const Call& call) {
    std::vector<std::shared_ptr<CallCenter>> live;
    {
        // The lock ends with this block, before any handler runs, so a handler can call create(),
        // which takes the same mutex.
        std::lock_guard lock(centresMutex());
        for (const auto& weak : centres())
            if (auto centre = weak.lock()) live.push_back(std::move(centre));
    }
    std::thread service([&live, &call] {
        for (const auto& centre : live)
            if (auto handler = centre->handler()) handler(call);
    });
    // The thread borrows live and call by reference, so both must outlast it.
    service.join();
}

}  // namespace platform
