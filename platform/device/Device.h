// Device facts, their one home: model name, system version, idiom, orientation and machine id.
// Tests set them (a tablet, a landscape device); everything else reads them from here.
//
//   platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
//   if (platform::Device::current().idiom() == platform::DeviceIdiom::Pad) { … }
#pragma once

#include <string>

namespace platform {

enum class DeviceIdiom { Phone, Pad };
enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

// Main thread only, like the views that read it.
class Device {
public:
    static Device& current();

    // Defaults: "iPhone", model identifier "iPhone10,3", system "iOS" "13.0", phone, portrait.
    const std::string& model() const { return model_; }
    void setModel(std::string m) { model_ = std::move(m); }
    const std::string& modelIdentifier() const { return modelIdentifier_; }
    void setModelIdentifier(std::string m) { modelIdentifier_ = std::move(m); }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& systemName() const { return systemName_; }
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string v) { systemVersion_ = std::move(v); }
    DeviceIdiom idiom() const { return idiom_; }
    void setIdiom(DeviceIdiom i) { idiom_ = i; }
    DeviceOrientation orientation() const { return orientation_; }
    // Posts "DeviceOrientationDidChangeNotification" when it changes.
    void setOrientation(DeviceOrientation o);
    // A stable id for this installation ("identifierForVendor"), settable by tests.
    const std::string& identifierForVendor() const { return vendorId_; }
    void setIdentifierForVendor(std::string id) { vendorId_ = std::move(id); }

    // Back to the defaults.
    void reset();

private:
    Device() { reset(); }
    std::string model_, modelIdentifier_, name_, systemName_, systemVersion_, vendorId_;
    DeviceIdiom idiom_ = DeviceIdiom::Phone;
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

inline constexpr const char* kDeviceOrientationDidChangeNotification =
    "DeviceOrientationDidChangeNotification";

}  // namespace platform
