// The alert with a one-line text field under its prompt; it is itself the 270 × 150 white box and
// slides up from below its container. Done hands its block the field's text ("" when nothing was
// typed) and then closes; cancel runs its block and closes. A tap on the alert's own surface
// beside the field and the buttons closes it without either block; the dimmed area around it
// does not.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <string>

class OVInputPasswordView : public OVPopShadowView {
public:
    using DoneBlock = std::function<void(const std::string& text)>;
    using CancelBlock = std::function<void()>;

    // Either block may be empty.
    static std::shared_ptr<OVInputPasswordView> initAlertView(const std::string& message,
                                                              const std::string& doneName,
                                                              const std::string& cancelName,
                                                              DoneBlock doneBlock, CancelBlock cancelBlock);
    OVInputPasswordView(const std::string& message, const std::string& doneName,
                        const std::string& cancelName, DoneBlock doneBlock, CancelBlock cancelBlock);
    std::string className() const override { return "OVInputPasswordView"; }

    DoneBlock doneBlock;
    CancelBlock cancelBlock;

    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<OVButton>& cancleBtn() const { return cancleBtn_; }
    const std::shared_ptr<OVButton>& doneBtn() const { return doneBtn_; }
    const std::shared_ptr<platform::View>& hline() const { return hline_; }
    const std::shared_ptr<platform::View>& vline() const { return vline_; }

    void doneAction();
    void cancelAction();

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<OVButton> cancleBtn_;
    std::shared_ptr<OVButton> doneBtn_;
    std::shared_ptr<platform::View> hline_;
    std::shared_ptr<platform::View> vline_;
};
