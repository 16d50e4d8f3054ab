// The navigation controller of every stack of the app: each tab's and the sign-in root's. Its bar
// is white with no hairline and a faint red shadow; a tab's root screen shows the tab bar and every
// screen pushed above it hides it. The top screen decides rotation; the status-bar text is the
// style a screen picked with changeStatusStyle.
#pragma once

#include "platform/ui/NavigationController.h"

#include <cstdint>
#include <memory>

class OVNavigationController : public platform::NavigationController,
                               public platform::NavigationControllerDelegate {
public:
    // A new stack holding `root` (none: empty).
    static std::shared_ptr<OVNavigationController> create(
        std::shared_ptr<platform::ViewController> root = nullptr);
    OVNavigationController();
    std::string className() const override { return "OVNavigationController"; }

    // 0 the default (dark) status-bar text, 1 light text.
    int64_t statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int64_t style) { statusBarStyle_ = style; }
    // Sets the field only; the status bar follows at the platform's next refresh.
    void changeStatusStyle(int64_t style) { statusBarStyle_ = style; }

    platform::StatusBarStyle preferredStatusBarStyle() const override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    void viewDidLoad() override;
    // Over a non-empty stack the pushed screen hides the bottom bar.
    void pushViewController(std::shared_ptr<platform::ViewController> vc, bool animated);
    // The bar's look (app-wide defaults, then this bar's picture, shadow image and layer shadow).
    void setupNavigationBar();

    // Pushes through the platform's pointer reach this too: a screen about to be shown over a
    // non-empty stack hides the bottom bar.
    void willShowViewController(platform::NavigationController&, platform::ViewController& vc,
                                bool animated) override;

private:
    int64_t statusBarStyle_ = 0;
};
