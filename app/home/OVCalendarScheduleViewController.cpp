/*
 * Sets up a plain titled screen and colours its bar through one helper, called from both
 * appearance callbacks so that the look is restored on each return.
 */
#include "app/home/OVCalendarScheduleViewController.h"

#include "app/common/OVNavigationController.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "ui/extensions/ImageNames.h"

platform::StatusBarStyle OVCalendarScheduleViewController::preferredStatusBarStyle() const {
    return platform::StatusBarStyle::LightContent;
}

void OVCalendarScheduleViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    setTitle("2017年8月课表");
    tabBarItem().title = "课表";
}

void OVCalendarScheduleViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    setColouredBar();
}

// Again once shown: a first push joins the stack only after viewWillAppear.
void OVCalendarScheduleViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    setColouredBar();
}

void OVCalendarScheduleViewController::setColouredBar() {
    // The cast gives null when the screen is not yet on a navigation stack or the stack is of
    // another class. Only the status style is skipped then; the background call below runs either
    // way.
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(navigationController()))
        nav->changeStatusStyle(1);
    navBackgroundImage::setNavBackgroundImage(*this, platform::Image::named(ImageNames::app("title")));
}
