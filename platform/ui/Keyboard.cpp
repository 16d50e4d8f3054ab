/*
 * Turns focus changes of text inputs into one shared keyboard state, notifications and calls to
 * the surrounding scroll view. inputBegan() and dismiss() read the old frame, flip visible_ and
 * pass both frames to announce(), which posts the will-notifications at once and leaves the
 * did-notifications to a timer. inputEnded() reaches dismiss() only when no Hold is alive.
 */
#include "platform/ui/Keyboard.h"

#include "platform/device/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace platform {

std::optional<KeyboardInfo> KeyboardInfo::from(const Notification& n) {
    auto begin = n.userInfo.find(kKeyboardFrameBeginUserInfoKey);
    auto end = n.userInfo.find(kKeyboardFrameEndUserInfoKey);
    auto duration = n.userInfo.find(kKeyboardAnimationDurationUserInfoKey);
    if (begin == n.userInfo.end() || end == n.userInfo.end()) return std::nullopt;
    // The pointer form of any_cast yields null on a wrong type instead of throwing. Both frames
    // are required, while a missing or mistyped duration reads as 0.
    const Rect* b = std::any_cast<Rect>(&begin->second);
    const Rect* e = std::any_cast<Rect>(&end->second);
    if (!b || !e) return std::nullopt;
    KeyboardInfo info{*b, *e, 0};
    if (duration != n.userInfo.end())
        if (const double* d = std::any_cast<double>(&duration->second)) info.duration = *d;
    return info;
}

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::height() const {
    if (height_) return *height_;
    if (Device::current().idiom() == DeviceIdiom::Pad) return 398;
    return isLandscape(Screen::main().orientation()) ? 209 : 291;
}

Rect Keyboard::frameAt(bool shown) const {
    Rect screen = Screen::main().bounds();
    double h = height();
    // On a portrait phone screen 800 points high with no height set, y is 509 when shown and 800
    // when hidden.
    return {{0, shown ? screen.height() - h : screen.height()}, {screen.width(), h}};
}

Rect Keyboard::frame() const {
    return frameAt(visible_);
}

void Keyboard::inputBegan(View& input) {
    // Must be read before visible_ changes, since frame() depends on it. If the keyboard is
    // already up, begin equals end and the change is still announced.
    Rect begin = frame();
    visible_ = true;
    Rect end = frameAt(true);
    // The nearest keyboard-avoiding scroll view around the input.
    std::shared_ptr<ScrollView> avoiding;
    // Walks outward and stops at the first match that a shared_ptr owns; without such an owner the
    // lock gives null and the search goes on.
    for (View* v = input.superviewPtr(); v && !avoiding; v = v->superviewPtr())
        if (auto* s = dynamic_cast<ScrollView*>(v); s && s->avoidsKeyboard)
            avoiding = std::dynamic_pointer_cast<ScrollView>(s->weak_from_this().lock());
    // When focus moves within the same scroll view it gets no hide call, just another show.
    if (auto old = avoiding_.lock(); old && old != avoiding) old->keyboardWillHide();
    avoiding_ = avoiding;
    announce(true, begin, end);
    if (avoiding) {
        // The end frame is in screen coordinates, so the window's origin is subtracted for the
        // scroll view.
        Rect inWindow = end;
        if (const View* w = input.window()) inWindow = end.offsetBy(-w->frame().x(), -w->frame().y());
        avoiding->keyboardWillShow(inWindow, input);
    }
}

void Keyboard::inputEnded(View&) {
    if (holds_ > 0) return;
    dismiss();
}

void Keyboard::dismiss() {
    if (!visible_) return;
    Rect begin = frame();
    // Set before anyone is told, so observers that ask during will-hide already see the keyboard
    // as hidden.
    visible_ = false;
    if (auto avoiding = avoiding_.lock()) avoiding->keyboardWillHide();
    avoiding_.reset();
    announce(false, begin, frameAt(false));
}

void Keyboard::announce(bool show, Rect begin, Rect end) {
    UserInfo info{{kKeyboardFrameBeginUserInfoKey, begin},
                  {kKeyboardFrameEndUserInfoKey, end},
                  {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration}};
    auto& center = NotificationCenter::defaultCenter();
    center.post(kKeyboardWillChangeFrameNotification, {}, info);
    center.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, {}, info);
    // The did-notifications follow when the keyboard's move is over, unless it moved again.
    didTimer_.startOneShot(kAnimationDuration, [show, info] {
        auto& c = NotificationCenter::defaultCenter();
        c.post(kKeyboardDidChangeFrameNotification, {}, info);
        c.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, {}, info);
    });
}

void Keyboard::reset() {
    visible_ = false;
    holds_ = 0;
    didTimer_.stop();
    height_.reset();
    avoiding_.reset();
}

}  // namespace platform
