// A tab bar controller: one controller per tab, the selected one's view above the tab bar.
//
//   auto tabs = std::make_shared<platform::TabBarController>();
//   home->tabBarItem() = {"首页", platform::Image::named("tab_home"),
//   platform::Image::named("tab_home_sel")}; tabs->setViewControllers({homeNav, mineNav});
//   tabs->tabBar()->tapItem(1);       // as a user's tap: asks the delegate, then selects
#pragma once

#include "platform/ui/BarPictures.h"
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

// App-wide defaults of every tab bar (the platform's "appearance"); a bar's own value wins. Bars
// read it whenever they lay out.
struct TabBarAppearance {
    std::optional<Color> backgroundColor;
    std::optional<Color> barTintColor;
    std::optional<std::shared_ptr<Image>> backgroundImage;
    std::optional<std::shared_ptr<Image>> shadowImage;
    std::optional<Color> tintColor;
    std::optional<Color> unselectedItemTintColor;
};

// The bar: one button per controller's tab bar item (title, image, selected image; a navigation
// controller without a title or image of its own shows its root controller's item), the image
// above the title (system font 10). Item images are drawn as templates: the selected item's image
// (its selected image, else its image) and title in the bar's tint colour, the others in the
// unselected item tint (grey by default). The bar tint (else the background colour, white by
// default) fills the bar; a background image covers it; a shadow image lies along its top edge,
// above it. The selected colour is the bar's tint colour (its own, else the appearance's).
class TabBar : public View {
public:
    static constexpr double kHeight = 49;
    explicit TabBar(TabBarController* owner);
    std::string className() const override { return "TabBar"; }
    static TabBarAppearance& appearance();
    const std::vector<std::shared_ptr<Button>>& itemButtons() const { return buttons_; }
    // What a user's tap on item `index` does (the delegate may refuse).
    void tapItem(size_t index);

    std::optional<Color> barTintColor() const;
    void setBarTintColor(std::optional<Color> c) { barTint_ = c; }
    std::shared_ptr<Image> backgroundImage() const;
    void setBackgroundImage(std::shared_ptr<Image> image) { backgroundImage_ = std::move(image); }
    std::shared_ptr<Image> shadowImage() const;
    void setShadowImage(std::shared_ptr<Image> image) { shadowImage_ = std::move(image); }
    std::optional<Color> defaultTintColor() const override { return appearance().tintColor; }
    Color unselectedItemTintColor() const;
    void setUnselectedItemTintColor(std::optional<Color> c) { unselectedTint_ = c; }
    const std::shared_ptr<ImageView>& backgroundImageView() const { return pictures_.background; }
    const std::shared_ptr<ImageView>& shadowImageView() const { return pictures_.shadow; }

    void layoutSubviews() override;

private:
    friend class TabBarController;
    void rebuild(const std::vector<std::shared_ptr<ViewController>>& vcs, size_t selected);
    // Puts the current colours and tinted images on the bar and its buttons.
    void applyLook();
    TabBarController* owner_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<TabBarItem> items_;
    BarPictures pictures_;
    std::optional<Color> barTint_;
    std::optional<std::shared_ptr<Image>> backgroundImage_;
    std::optional<std::shared_ptr<Image>> shadowImage_;
    std::optional<Color> unselectedTint_;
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
