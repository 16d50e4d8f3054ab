#include "platform/device/Telephony.h"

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

}  // namespace platform
