// A window: the root of a view tree that tests tap into and HUDs and pop-ups cover. One window is
// the key window (the application's main window); the process holds it while it is key.
// The content view fills the window and stays below everything added to the window later.
//
//   auto window = platform::Window::create();   // 375 × 812, the default screen
//   window->setContentView(loginView);
//   window->makeKeyAndVisible();
//   platform::ProgressHUD::showHUDAddedTo(platform::Window::keyWindow(), true);
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class Window : public View {
public:
    static constexpr Rect kDefaultFrame{{0, 0}, {375, 812}};

    static std::shared_ptr<Window> create(Rect frame = kDefaultFrame) { return std::make_shared<Window>(frame); }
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

private:
    void registerWindow();
    std::shared_ptr<View> contentView_;
};

}  // namespace platform
