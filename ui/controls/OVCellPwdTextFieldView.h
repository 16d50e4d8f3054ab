// The password row the class cells lay over their review area: a translucent white capsule with
// a secure text field, a show/hide button and, while editing, a save button in its place. Saving
// (the button or the return key) hands the text to pwdBlock and ends editing; an empty text shows
// "请输入密码" in the window's HUD and editing goes on; without a pwdBlock saving does nothing.
#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class OVCellPwdTextFieldView : public platform::View, public platform::TextFieldDelegate {
public:
    using PwdBlock = std::function<void(const std::string& password)>;

    static std::shared_ptr<OVCellPwdTextFieldView> create(platform::Rect frame = {}) {
        return std::make_shared<OVCellPwdTextFieldView>(frame);
    }
    explicit OVCellPwdTextFieldView(platform::Rect frame = {});
    std::string className() const override { return "OVCellPwdTextFieldView"; }

    const PwdBlock& pwdBlock() const { return pwdBlock_; }
    void setPwdBlock(PwdBlock block) { pwdBlock_ = std::move(block); }
    int64_t viewStyle() const { return viewStyle_; }
    // 0: the show/hide button shows; otherwise the save button.
    void setViewStyle(int64_t style);
    // The field's text (the cells put the class's stored password there).
    void setText(std::string_view text);

    std::shared_ptr<platform::View> bkgView() const { return bkgView_.lock(); }
    std::shared_ptr<OVButton> btn() const { return btn_.lock(); }
    std::shared_ptr<OVButton> doneBtn() const { return doneBtn_.lock(); }
    std::shared_ptr<platform::TextField> textField() const { return textField_.lock(); }

    // Show/hide: selected means the text is visible.
    void btnAction(OVButton& sender);
    void doneAction();
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    void layoutSubviews() override;

private:
    void createContent();

    PwdBlock pwdBlock_;
    int64_t viewStyle_ = 0;
    std::weak_ptr<platform::View> bkgView_;
    std::weak_ptr<OVButton> btn_;
    std::weak_ptr<OVButton> doneBtn_;
    std::weak_ptr<platform::TextField> textField_;
};
