// The on-screen keyboard: it comes up when a text input (text field, text view) becomes first
// responder and goes down when the input stops being first responder, unless another input
// takes over at once (the keyboard then stays up and is announced again for the new input).
//
// Each change posts, synchronously, will-change-frame and will-show (or will-hide) with the
// begin and end frames (screen coordinates) and the animation duration in the user info; after
// that duration (on the Clock) follow did-change-frame and did-show (or did-hide), unless the
// keyboard changed again meanwhile. The nearest keyboard-avoiding scroll view around the input
// moves its content clear of the keyboard (ScrollView::keyboardWillShow / keyboardWillHide).
//
//   platform::NotificationCenter::defaultCenter().addObserver(self, platform::kKeyboardWillShowNotification,
//       [weak](const platform::Notification& n) {
//           auto info = platform::KeyboardInfo::from(n);
//           if (auto s = weak.lock(); s && info) s->moveAbove(info->endFrame, info->duration);
//       });
//
// Main thread only.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/OwnedTimer.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>

namespace platform {

class View;
class ScrollView;

inline constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "KeyboardDidChangeFrameNotification";
// User-info keys: Rect, Rect, double (seconds).
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";

// The user info of a keyboard notification, read back.
struct KeyboardInfo {
    Rect beginFrame;
    Rect endFrame;
    double duration = 0;
    // Nothing when the notification carries no keyboard frames.
    static std::optional<KeyboardInfo> from(const Notification& n);
};

class Keyboard {
public:
    static constexpr double kAnimationDuration = 0.25;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is: along the screen's bottom edge when visible, just below it otherwise.
    Rect frame() const;
    // The keyboard's height: the one set, else 291 points on a phone in portrait, 209 in
    // landscape, 398 on a tablet.
    double height() const;
    void setHeight(std::optional<double> h) { height_ = h; }
    // Where the keyboard stands when shown (or hidden) on the current screen.
    Rect frameAt(bool shown) const;

    // Called by the text inputs when they begin and end editing.
    void inputBegan(View& input);
    void inputEnded(View& input);

    // While held (a first-responder switch is under way), an ending input does not take the
    // keyboard down; View::becomeFirstResponder holds it around the old responder's resignation.
    class Hold {
    public:
        Hold() { ++Keyboard::shared().holds_; }
        ~Hold() { --Keyboard::shared().holds_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    // Takes the keyboard down when it is up (a responder without keyboard took over).
    void dismiss();

    // Tests: hidden, no height set, nothing pending.
    void reset();

private:
    Keyboard() = default;
    void announce(bool show, Rect begin, Rect end);

    bool visible_ = false;
    int holds_ = 0;
    OwnedTimer didTimer_;  // the did-notifications of the latest change
    std::optional<double> height_;
    std::weak_ptr<ScrollView> avoiding_;
};

}  // namespace platform
