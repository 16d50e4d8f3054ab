// A window: the root of a view tree that tests tap into and HUDs and pop-ups cover. One window is
// the key window (the application's main window); the process holds it while it is key.
// The content view fills the window and stays below everything added to the window later.
//
//   auto window = platform::Window::create();   // the main screen's size (375 × 812 by default)
//   window->setContentView(loginView);
//   window->makeKeyAndVisible();
//   platform::ProgressHUD::showHUDAddedTo(platform::Window::keyWindow(), true);
#pragma once

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform {

class ViewController;

class Window : public View {
public:
    static constexpr Rect kDefaultFrame{{0, 0}, Screen::kDefaultPortraitSize};

    // A window filling the main screen, or with the given frame.
    static std::shared_ptr<Window> create() { return std::make_shared<Window>(Screen::main().bounds()); }
    static std::shared_ptr<Window> create(Rect frame) { return std::make_shared<Window>(frame); }
    // Hidden until made visible.
    explicit Window(Rect frame = kDefaultFrame);
    ~Window() override;
    std::string className() const override { return "Window"; }
    bool isWindow() const override { return true; }

    // Shows the window and makes it the key window (the previous key window resigns).
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // The key window, or nothing.
    static std::shared_ptr<Window> keyWindow();
    // The windows that have been made key or visible and are still alive, oldest first.
    static std::vector<std::shared_ptr<Window>> windows();

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Replaces the content view (the old one leaves the window); nullptr removes it.
    void setContentView(std::shared_ptr<View> view);

    void layoutSubviews() override;

    // The root controller (ViewController.cpp): its view becomes the content view. Replacing it
    // makes the old root and what it presents disappear and lets them go; the new root appears
    // when the window is visible (else when it is made visible).
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> vc);

private:
    void rootWillShow();
    std::shared_ptr<ViewController> rootViewController_;
    void registerWindow();
    std::shared_ptr<View> contentView_;
};

}  // namespace platform
