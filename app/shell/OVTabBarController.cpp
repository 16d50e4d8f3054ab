/*
 * Fills the tab bar when its view loads, wrapping each screen in a navigation controller that
 * carries the tab's title and pictures. The set of tabs is decided once, at that moment, from the
 * logo manager's flag, and a later change of the flag does not alter a bar already built.
 */
#include "app/shell/OVTabBarController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/home/OVLCViewController.h"
#include "app/home/OVV53RoomViewController.h"
#include "app/profile/OVMyViewController.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>

namespace {

std::shared_ptr<OVNavigationController> tab(std::shared_ptr<platform::ViewController> screen,
                                            const std::string& title, const std::string& image,
                                            const std::string& selectedImage) {
    auto nav = OVNavigationController::create(std::move(screen));
    auto& item = nav->tabBarItem();
    // The title is looked up as a localization key while the picture names are used as given, even
    // where both are the same text.
    item.title = platform::localizedString(title);
    item.image = platform::Image::named(image);
    item.selectedImage = platform::Image::named(selectedImage);
    return nav;
}

}  // namespace

void OVTabBarController::viewDidLoad() {
    platform::TabBarController::viewDidLoad();
    auto home = tab(std::make_shared<OVV53RoomViewController>(), "首页", "首页", "首页-选中");
    auto mine = tab(std::make_shared<OVMyViewController>(), "我的", "我的", "我的-选中");
    // The profile tab is at index 1 here and at index 2 in the other branch, so a fixed index does
    // not always mean the same screen.
    if (OVChangeLogoManager::shareInstance().isChange()) {
        setViewControllers({home, mine});
    } else {
        auto lc = tab(std::make_shared<OVLCViewController>(), "学习中心", "学习中心-默认", "学习中心-选中");
        setViewControllers({home, lc, mine});
    }
    tabBar()->setTintColor(Extend::colorWithHexString(kTintHex));
    // Unlike the tint above, which belongs to this bar, these settings go to the shared appearance
    // object.
    auto& appearance = platform::TabBar::appearance();
    appearance.backgroundColor = platform::Color::white();
    appearance.barTintColor = platform::Color::white();
    appearance.backgroundImage = std::shared_ptr<platform::Image>();
    appearance.shadowImage = std::shared_ptr<platform::Image>();
}
