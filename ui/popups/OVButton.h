// The house buttons: OVButton (corner radius 1, white 16-point title that shrinks to fit, light
// grey while pressed, a background colour that is 3691e3 when none is given, a free userInfo
// slot), its red call-to-action form OVRedButton and the selectable top-up tile
// OVRoundCornerButton.
//
// The target and action given at creation run on touch-up-inside. They are either a block (empty:
// the button only displays) or a target and method as Control::addTarget takes them:
//
//   doneBtn_ = OVButton::initWithTarget(this, &OVAlertView::doneAction);     // clear background
//   auto pay = OVRedButton::initWithTarget([weak](platform::Control&) { ... });
//   auto blue = OVButton::initWithFrame({0, 0, 100, 40});                     // 3691e3, no action
#pragma once

#include "platform/ui/Button.h"

#include <any>
#include <memory>
#include <optional>
#include <utility>

class OVButton : public platform::Button {
public:
    using Action = platform::Control::Action;

    // Clear background.
    static std::shared_ptr<OVButton> initWithTarget(Action action = {});
    template <class T, class M>
    static std::shared_ptr<OVButton> initWithTarget(T&& target, M method) {
        auto b = initWithTarget();
        b->addTarget(std::forward<T>(target), method, platform::ControlEventTouchUpInside);
        return b;
    }
    // A zero frame with the given background (nullopt: 3691e3).
    static std::shared_ptr<OVButton> initWithBackBround(std::optional<platform::Color> background,
                                                        Action action = {});
    static std::shared_ptr<OVButton> initWithFrame(platform::Rect frame,
                                                   std::optional<platform::Color> background, Action action);
    // The house look without an action: background 3691e3, or the given one.
    static std::shared_ptr<OVButton> initWithFrame(platform::Rect frame = {});
    static std::shared_ptr<OVButton> initWithFrame(platform::Rect frame,
                                                   std::optional<platform::Color> background);

    explicit OVButton(platform::Rect frame = {}) : platform::Button(frame) {}
    std::string className() const override { return "OVButton"; }

    // The house look, then the action for touch-up-inside (an empty action adds nothing).
    void setupwithBackBround(std::optional<platform::Color> background, Action action);
    // Corner radius 1, system 16 title shrinking to fit, white title (light grey while
    // highlighted), the background colour or 3691e3.
    void custemSetupWithBackBround(std::optional<platform::Color> background);
    // Clips to the bounds and shows one-colour background images: `normal`, and `highlighted`
    // while pressed.
    void setBackgroundWithNormalColor(const platform::Color& normal, const platform::Color& highlighted);

    // Free for the caller.
    std::any userInfo;
};

// Background FC3A2A and a cd3131 shadow (opacity 0.52, offset (0, 2)) over the house look.
class OVRedButton : public OVButton {
public:
    static std::shared_ptr<OVRedButton> initWithTarget(Action action = {});
    template <class T, class M>
    static std::shared_ptr<OVRedButton> initWithTarget(T&& target, M method) {
        auto b = initWithTarget();
        b->addTarget(std::forward<T>(target), method, platform::ControlEventTouchUpInside);
        return b;
    }
    using OVButton::OVButton;
    std::string className() const override { return "OVRedButton"; }
};

// A cd3131 title on white; selected, a white title on cd3131. System font 24, clipped to its
// radius-1 corners. The caller sets the titles and the selected state.
class OVRoundCornerButton : public OVButton {
public:
    static std::shared_ptr<OVRoundCornerButton> initWithFrame(platform::Rect frame = {});
    using OVButton::OVButton;
    std::string className() const override { return "OVRoundCornerButton"; }
};
