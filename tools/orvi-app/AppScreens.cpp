// The app's part of the host: its delegate, its reduced-variant switch and the screens a walk may
// push by class name.
#include "app/home/OVLCViewController.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "app/profile/OVFeedbackViewController.h"
#include "app/profile/OVMyViewController.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/rooms/OVV53RoomViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Find4ViewController.h"
#include "app/shell/Login4ViewController.h"
#include "app/shell/OVBaseViewController.h"
#include "app/shell/OVChangeLogoManager.h"
#include "app/shell/OVGuideViewController.h"
#include "app/shell/OVSettingLanguageController.h"
#include "app/shell/Regist4ViewController.h"
#include "tools/orvi-app/AppRegistry.h"

#include <memory>

namespace orvi::app {

namespace {

template <class T>
void screen(const char* name) {
    registerScreen(name, [] { return std::make_shared<T>(); });
}

}  // namespace

void registerAppScreens() {
    setLauncher([] { return std::make_shared<AppDelegate>(); });
    setReducedVariantSwitch([](bool on) { OVChangeLogoManager::shareInstance().setIsChange(on); });

    screen<OVSettingLanguageController>("OVSettingLanguageController");
    screen<Login4ViewController>("Login4ViewController");
    screen<OVBaseViewController>("OVBaseViewController");
    screen<OVGuideViewController>("OVGuideViewController");
    screen<Regist4ViewController>("Regist4ViewController");
    screen<Find4ViewController>("Find4ViewController");
    screen<OVV53RoomViewController>("OVV53RoomViewController");
    screen<OVLCViewController>("OVLCViewController");
    screen<OVMyViewController>("OVMyViewController");
    screen<OVRecordingManagerViewController>("OVRecordingManagerViewController");

    // Profile and certification.
    screen<OVPersonalAndInstitutionViewController>("OVPersonalAndInstitutionViewController");
    screen<OVEditPerAndinsViewController>("OVEditPerAndinsViewController");
    screen<OVAuditViewController>("OVAuditViewController");
    screen<OVFeedbackViewController>("OVFeedbackViewController");
}

}  // namespace orvi::app
