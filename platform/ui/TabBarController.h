// A tab bar controller: one controller per tab, the selected one's view above the tab bar.
//
//   auto tabs = std::make_shared<platform::TabBarController>();
//   home->tabBarItem() = {"首页", platform::Image::named("tab_home"),
//   platform::Image::named("tab_home_sel")}; tabs->setViewControllers({homeNav, mineNav});
//   tabs->tabBar()->tapItem(1);       // as a user's tap: asks the delegate, then selects
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// The bar: one button per controller's tab bar item (title, image, selected image).
class TabBar : public View {
public:
    static constexpr double kHeight = 49;
    explicit TabBar(TabBarController* owner) : owner_(owner) { setBackgroundColor(Color::white()); }
    std::string className() const override { return "TabBar"; }
    const std::vector<std::shared_ptr<Button>>& itemButtons() const { return buttons_; }
    // What a user's tap on item `index` does (the delegate may refuse).
    void tapItem(size_t index);
    void layoutSubviews() override;

private:
    friend class TabBarController;
    void rebuild(const std::vector<std::shared_ptr<ViewController>>& vcs, size_t selected);
    TabBarController* owner_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

class TabBarController : public ViewController {
public:
    static constexpr size_t kNoSelection = static_cast<size_t>(-1);
    TabBarController();
    std::string className() const override { return "TabBarController"; }

    // Sets the tabs (controllers shown elsewhere are left out); the first is selected, or the
    // previously selected controller when it stays.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return childViewControllers();
    }
    // The program's selection: no delegate call. An index out of range is ignored.
    void setSelectedIndex(size_t index);
    size_t selectedIndex() const { return selected_; }
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& vc);
    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
    void setDelegate(TabBarControllerDelegate* d) { delegate_ = d; }
    TabBarControllerDelegate* delegate() const { return delegate_; }

    // Hides the bar while the selected navigation stack holds a controller that asks for it.
    void updateTabBarVisibility();

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
    StatusBarStyle preferredStatusBarStyle() const override;
    unsigned supportedInterfaceOrientations() const override;

private:
    friend class TabBar;
    class Container;
    void layoutContainer();
    std::shared_ptr<TabBar> tabBar_;
    size_t selected_ = kNoSelection;
    TabBarControllerDelegate* delegate_ = nullptr;
};

}  // namespace platform
