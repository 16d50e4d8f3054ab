// Shared by the payment screens' tests: the profile fixture (loopback API, signed-in session of its
// account, a navigation stack in a key window) on the virtual clock, with a fresh platform store.
#pragma once

#include "app/payments/OVIAPManager.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/device/Store.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "testing/Fixtures.h"

#include <string>

namespace orvi::test {

class PayTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        platform::store::PaymentQueue::defaultQueue().reset();
        OVIAPManager::shared()->forgetPayment();
        platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    }
    void TearDown() override {
        platform::store::PaymentQueue::defaultQueue().reset();
        OVIAPManager::shared()->forgetPayment();
        ProfileTest::TearDown();
    }
    static platform::store::PaymentQueue& store() { return platform::store::PaymentQueue::defaultQueue(); }
    // The message of the alert the screen presents, or "".
    static std::string alertMessage(platform::ViewController& screen) {
        auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
        return alert ? alert->message().value_or("") : std::string();
    }
    // Lets the poller's one-second wait pass and its request be answered.
    bool pollOnce(const std::function<bool()>& done) {
        for (int i = 0; i < 5; ++i) {
            loopback::settle(0.05);
            clock.advance(1.0);
            if (loopback::runUntil(done, 0.5)) return true;
        }
        return false;
    }

    loopback::VirtualClockScope clock;
};

}  // namespace orvi::test
