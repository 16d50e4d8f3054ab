#include "app/shell/OVGuideViewController.h"

#include "foundation/session/RootClass.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Constraints.h"

void OVGuideViewController::viewDidLoad() {
    view()->setBackgroundColor(platform::Color::white());
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    goonButton_ = OVRedButton::initWithTarget([weak](platform::Control&) {
        if (auto self = std::static_pointer_cast<OVGuideViewController>(weak.lock()))
            self->goonButtonAction();
    });
    goonButton_->setTitle("立即体验");
    goonButton_->layer().cornerRadius = 22;
    goonButton_->layer().masksToBounds = true;
    view()->addSubview(goonButton_);
    goonButton_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{180, 44});
        make.centerX().equalTo(view());
        make.bottom().equalTo(view()).offset(-74);
    });
}

void OVGuideViewController::goonButtonAction() {
    platform::UserDefaults::standardUserDefaults().setBool(true, "firstLaunch");
    configVC();
}

void OVGuideViewController::configVC() {
    auto session = RootClass::rootEntity();
    bool signedIn = session && session->device;
    platform::NotificationCenter::defaultCenter().post("changeRootViewController",
                                                       signedIn ? "TabBarController" : "LoginController");
}
