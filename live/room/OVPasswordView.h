// The class-password pop-up: a dimmed screen with a 270 × 140 white box titled "输入课堂密码",
// one plain text field and the buttons "取消" and "确定". Confirm ends editing, hands the typed text
// ("" when nothing was typed) to the completion and closes; cancel closes without the completion
// (its cancelBlock runs instead).
// A tap outside the box does not close it. The box sits in a keyboard-avoiding scroll view that
// keeps it above the keyboard. One pop-up per attempt, shown once.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <string>

class OVPasswordView : public OVPopShadowView {
public:
    using PasswordBlock = std::function<void(const std::string& password)>;

    static constexpr double kBoxWidth = 270;
    static constexpr double kBoxHeight = 140;

    static std::shared_ptr<OVPasswordView> initWithDidBlock(PasswordBlock block);
    explicit OVPasswordView(PasswordBlock block);
    std::string className() const override { return "OVPasswordView"; }

    const PasswordBlock& passwordBlock() const { return passwordBlock_; }
    // Runs when cancel closes the pop-up (the entry ends there).
    std::function<void()> cancelBlock;
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    const std::shared_ptr<platform::View>& whiteView() const { return whiteView_; }
    const std::shared_ptr<OVButton>& done() const { return done_; }
    const std::shared_ptr<platform::TextField>& textInput() const { return textInput_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<OVButton>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<platform::View>& vLine() const { return vLine_; }

    void doneAction();
    void cancelBtnAction();

    void showInView(const std::shared_ptr<platform::View>& container) override;
    void subViewLayout() override;
    void changeLayoutAnimate() override;
    void layoutSubviews() override;

private:
    void creatLayout();
    // Scrolls the whole box clear of a keyboard that is coming up.
    void keepBoxAboveKeyboard();

    PasswordBlock passwordBlock_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<platform::View> whiteView_;
    std::shared_ptr<OVButton> done_;
    std::shared_ptr<platform::TextField> textInput_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<OVButton> cancelBtn_;
    std::shared_ptr<platform::View> vLine_;
};
