// Device facts: the defaults every screen reads, settable by tests, orientation changes posted
// once per change, and reset.
#include "platform/device/Device.h"

#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The device is one object shared by the whole process, so each test hands it back reset;
// otherwise a model or orientation set here would show up in later tests.
struct DeviceTest : ::testing::Test {
    Device& device = Device::current();
    void TearDown() override { device.reset(); }
};

TEST_F(DeviceTest, DefaultsAreAPortraitPhone) {
    EXPECT_EQ(device.model(), "iPhone");
    EXPECT_EQ(device.modelIdentifier(), "iPhone10,3");
    EXPECT_EQ(device.systemName(), "iOS");
    EXPECT_EQ(device.systemVersion(), "13.0");
    EXPECT_EQ(device.idiom(), DeviceIdiom::Phone);
    EXPECT_EQ(device.orientation(), DeviceOrientation::Portrait);
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(device.identifierForVendor().size(), 36u);
    EXPECT_EQ(&Device::current(), &device);  // the one home of device facts
}

TEST_F(DeviceTest, TestsSetFactsAndResetBringsTheDefaultsBack) {
    device.setModel("iPad");
    device.setModelIdentifier("iPad8,1");
    device.setName("课堂平板");
    device.setSystemVersion("12.4");
    device.setIdiom(DeviceIdiom::Pad);
    device.setIdentifierForVendor("11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(device.model(), "iPad");
    EXPECT_EQ(device.modelIdentifier(), "iPad8,1");
    EXPECT_EQ(device.name(), "课堂平板");
    EXPECT_EQ(device.systemVersion(), "12.4");
    EXPECT_EQ(device.idiom(), DeviceIdiom::Pad);
    EXPECT_EQ(device.identifierForVendor(), "11111111-2222-4333-8444-555555555555");
    device.reset();
    EXPECT_EQ(device.model(), "iPhone");
    EXPECT_EQ(device.idiom(), DeviceIdiom::Phone);
    // The default identifier is a fixed value, not a fresh one per reset, so tests can compare
    // against it.
    EXPECT_EQ(device.identifierForVendor(), "00000000-0000-4000-8000-000000000000");
}

TEST_F(DeviceTest, OrientationChangesArePostedOncePerChange) {
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        kDeviceOrientationDidChangeNotification, {}, nullptr, [&](const Notification&) { ++posts; });
    device.setOrientation(DeviceOrientation::LandscapeRight);
    // Sets the same orientation again: the value stays and the count must remain 1.
    device.setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(device.orientation(), DeviceOrientation::LandscapeRight);
    // Read straight after the setter with no loop pumped, so the notification has to be delivered
    // before setOrientation returns.
    EXPECT_EQ(posts, 1);
    device.setOrientation(DeviceOrientation::FaceUp);
    EXPECT_EQ(posts, 2);
    // Orientation goes from FaceUp back to its default here, yet the count stays at 2.
    device.reset();  // a reset is no change the device reports
    EXPECT_EQ(posts, 2);
    // The observer captures posts by reference, so it must go before this function returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
