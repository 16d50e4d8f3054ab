// An alert with a title, a message, cancel on the left and confirm on the right, in a white
// 280 × 170 box that rises into the middle of its container over its own dimming view and fades
// out when closed. Both buttons close first and then run their block; confirm hands its block
// `userInfo`. A tap on the dimming view closes it without either block. Shown once.
#pragma once

#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"

#include <any>
#include <functional>
#include <memory>
#include <string>

class OVInviteAlertView : public platform::View {
public:
    using DoneBlock = std::function<void(const std::any& userInfo)>;
    using CancelBlock = std::function<void()>;

    // Built, not shown; the frame is replaced by the layout of showInView. Either block may be empty.
    static std::shared_ptr<OVInviteAlertView> initWithFrame(platform::Rect frame, const std::string& title,
                                                            const std::string& content,
                                                            const std::string& doneStr,
                                                            const std::string& cancelStr, DoneBlock doneBlock,
                                                            CancelBlock cancelBlock);
    OVInviteAlertView(platform::Rect frame, const std::string& title, const std::string& content,
                      const std::string& doneStr, const std::string& cancelStr, DoneBlock doneBlock,
                      CancelBlock cancelBlock);
    std::string className() const override { return "OVInviteAlertView"; }

    // The texts given at construction; changing them later does not change what is shown.
    std::string titleStr, contentStr, doneStr, cancelStr;
    DoneBlock doneBlock;
    CancelBlock cancelBlock;
    // Handed to doneBlock.
    std::any userInfo;

    // The dimming view (black, alpha 0.4; a tap on it closes the alert), made on first use.
    const std::shared_ptr<platform::View>& shadowView();
    const std::shared_ptr<platform::View>& backGroundView() const { return backGroundView_; }
    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& content() const { return content_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::View>& line2() const { return line2_; }
    const std::shared_ptr<OVButton>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<OVButton>& doneBtn() const { return doneBtn_; }

    // Adds the dimming view and the alert to `container`; the box rises from below into the
    // middle while the dimming fades in (0.3 s).
    void showInView(const std::shared_ptr<platform::View>& container);
    // Closes without running a block.
    void hidden();
    void tapAction();
    // Both fade-outs (0.3 s), after which the alert and its dimming leave the container.
    void cancelButtonClick();
    void animationHideShadowView();
    void animationHide();
    void doneBtnAction();
    void cancelBtnAction();
    // The constraints of the box's content.
    void layout();

private:
    enum class Phase { Built, Shown, Closing };

    std::shared_ptr<platform::View> shadowView_;
    std::shared_ptr<platform::View> backGroundView_;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<platform::Label> content_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<platform::View> line2_;
    std::shared_ptr<OVButton> cancelBtn_;
    std::shared_ptr<OVButton> doneBtn_;
    Phase phase_ = Phase::Built;
};
