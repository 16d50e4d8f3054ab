/*
 * Holds the process's single set of device facts, filled with its defaults on first use, and
 * announces orientation changes.
 */
#include "platform/device/Device.h"

#include "platform/core/NotificationCenter.h"

namespace platform {

Device& Device::current() {
    static Device device;
    return device;
}

void Device::reset() {
    model_ = "iPhone";
    modelIdentifier_ = "iPhone10,3";
    name_ = "iPhone";
    systemName_ = "iOS";
    systemVersion_ = "13.0";
    vendorId_ = "00000000-0000-4000-8000-000000000000";
    idiom_ = DeviceIdiom::Phone;
    // Assigned directly, so unlike setOrientation a reset posts nothing.
    orientation_ = DeviceOrientation::Portrait;
}

void Device::setOrientation(DeviceOrientation o) {
    if (o == orientation_) return;
    // Stored before posting so that observers read the new value.
    orientation_ = o;
    NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
}

}  // namespace platform
