// The chat input bars: a 50-point bar with one text field that rises from the bottom of the key
// window, rides on the keyboard while the user types, and hands the typed text to its opener's
// block. The text is capped at 300 UTF-16 units. A dim layer covers the window while the bar is
// up; a tap on it hides the bar.
//
// - OVTextInputView: the bar of every role; a "取消" button, sends only with the Send key; its dim
//   layer lies behind the screen's content, so taps beside the bar reach the room.
// - OVSwitchInputView: a teacher's bar with the room-wide chat-ban toggle and a "发送" button.
// - OVLiveTextInputView: a bar without buttons under a red top line; hiding it hands its block "".
//
// A bar is made for one opening: once it hides or closes it leaves the window, and later closes,
// taps and keyboard notices do nothing.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVChatInputBar : public platform::View, public platform::TextFieldDelegate {
public:
    using ContentStrBlock = std::function<void(const std::string& text)>;
    static constexpr double kHeight = 50;
    static constexpr size_t kMaxLength = 300;
    static constexpr const char* kTooLong = "最多输入300个字符串";

    ~OVChatInputBar() override;

    // Takes the bar away without sending.
    virtual void close();
    // Hides the bar (the dim layer's tap).
    virtual void tapBg();

    // The frame rule: the asked y and height (not below 0); x and width by the bar's kind.
    void setBarFrame(platform::Rect asked);

    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    std::shared_ptr<platform::View> dimLayer() const { return dimLayer_.lock(); }

    // The cap, after every change of the field's text.
    void textFieldDidChange(platform::TextField& field);
    // The Send key: the text (unchanged, empty too) to the block, then the bar hides.
    bool textFieldShouldReturn(platform::TextField& field) override;

    void keyboardWillShow(const platform::Notification& n);
    void keyboardWillChangeFrame(const platform::Notification& n);
    void keyboardWillHide(const platform::Notification& n);
    virtual void keyboardDidHide(const platform::Notification& n) = 0;

protected:
    OVChatInputBar();
    // Shows the bar in the key window with the given background; `dimBehind` puts the dim layer
    // behind the window's content.
    void show(ContentStrBlock block, const platform::Color& background, bool dimBehind);
    // x and width of the bar on this device.
    virtual bool insetOnNotchedPhones() const { return false; }
    // The keyboard height a non-phone device places the bar by.
    virtual double correctedKeyboardHeight(double keyboardHeight) const = 0;
    // Ends editing in the key window (true) or in the bar only.
    void hideAnimated(bool editingInWindow);
    void removeAtOnce();
    bool gone() const { return gone_; }
    void addField(const platform::Color& background, double cornerRadius);
    // The 45 × 30 text button 10 inside the bar's right edge.
    void addTrailingButton(const std::shared_ptr<OVButton>& button, std::string_view title);

    ContentStrBlock contentStrBlock_;
    std::shared_ptr<platform::TextField> textField_;

private:
    void addBackView(platform::View& window, bool behind);
    void removeDimLayer();

    std::weak_ptr<platform::View> dimLayer_;
    std::vector<platform::NotificationCenter::Token> observations_;
    bool gone_ = false;
};

class OVTextInputView : public OVChatInputBar {
public:
    static std::shared_ptr<OVTextInputView> create() { return std::make_shared<OVTextInputView>(); }
    OVTextInputView();
    std::string className() const override { return "OVTextInputView"; }
    void showWithTextInputViewContentStrBlock(ContentStrBlock block);
    void close() override;
    void tapBg() override { hideAnimated(true); }
    // "取消": hides, sends nothing.
    void sendBtn() { tapBg(); }
    void keyboardDidHide(const platform::Notification&) override { close(); }
    const std::shared_ptr<OVButton>& cancelButton() const { return sendBtn_; }

protected:
    bool insetOnNotchedPhones() const override { return true; }
    double correctedKeyboardHeight(double keyboardHeight) const override;

private:
    std::shared_ptr<OVButton> sendBtn_;
};

class OVSwitchInputView : public OVChatInputBar {
public:
    using SwitchBlock = std::function<void(bool banOn)>;
    static std::shared_ptr<OVSwitchInputView> create() { return std::make_shared<OVSwitchInputView>(); }
    OVSwitchInputView();
    std::string className() const override { return "OVSwitchInputView"; }
    void setSelect(bool on) { select_ = on; }
    bool select() const { return select_; }
    void showWithTextInputViewContentStrBlock(ContentStrBlock block, SwitchBlock switchBlock);
    void close() override { removeAtOnce(); }
    void tapBg() override { hideAnimated(false); }
    // "发送": the field's text to the block, then hides.
    void sendBtn();
    // The toggle flips and reports its new state; the bar stays.
    void switchAction();
    void keyboardDidHide(const platform::Notification&) override {}
    const std::shared_ptr<OVButton>& switchBtn() const { return switchBtn_; }
    const std::shared_ptr<OVButton>& sendButton() const { return sendBtn_; }

protected:
    double correctedKeyboardHeight(double keyboardHeight) const override { return keyboardHeight; }

private:
    bool select_ = false;
    SwitchBlock switchBlock_;
    std::shared_ptr<OVButton> switchBtn_, sendBtn_;
};

class OVLiveTextInputView : public OVChatInputBar {
public:
    static std::shared_ptr<OVLiveTextInputView> create() { return std::make_shared<OVLiveTextInputView>(); }
    OVLiveTextInputView();
    std::string className() const override { return "OVLiveTextInputView"; }
    void showWithTextInputViewContentStrBlock(ContentStrBlock block);
    void close() override { removeAtOnce(); }
    void tapBg() override;
    void sendBtn() { tapBg(); }
    void keyboardDidHide(const platform::Notification&) override;

protected:
    double correctedKeyboardHeight(double keyboardHeight) const override;
};
