// An input row of the account forms: a capsule (corner radius half its height) holding a text
// field and, at its right end, a round code button whose tap hands the owner the button and the
// field's text. Five styles:
//   0  field, button with the picture "btn_last" (40 × 40)     3  field disabled on grey c8c8c8,
//   1  as 0 with secure entry                                     text 646464; button 90 × 40
//   2  field only (button hidden)                               4  field, button 90 × 40
// A style may be set again at any time; an unknown style number only resets the common look.
// The row never starts the button's count-down itself: its owner does, with the button it gets.
#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "ui/controls/OVCountDownButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class OVLoginTextField : public platform::View {
public:
    using ButtonBlock = std::function<void(OVCountDownButton& button, const std::string& text)>;

    static std::shared_ptr<OVLoginTextField> initWithFrame(platform::Rect frame,
                                                           const std::string& placeholder, int64_t style,
                                                           ButtonBlock block);
    explicit OVLoginTextField(platform::Rect frame = {}) : platform::View(frame) {}
    std::string className() const override { return "OVLoginTextField"; }

    std::shared_ptr<platform::TextField> textField() const { return textField_.lock(); }
    std::shared_ptr<OVCountDownButton> button() const { return button_.lock(); }
    int64_t loginTextFieldStyle() const { return loginTextFieldStyle_; }
    ButtonBlock buttonBlock;

    void setLoginTextFieldStyle(int64_t style, const std::string& placeholder, ButtonBlock block);
    void buttonAction();
    void layoutSubviews() override;

private:
    void creatContent();
    void sizeButton(double width);

    std::weak_ptr<platform::TextField> textField_;
    std::weak_ptr<OVCountDownButton> button_;
    int64_t loginTextFieldStyle_ = 0;
};
