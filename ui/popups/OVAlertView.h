// The confirmation pop-up: over the whole container, a white 270 × 150 box (tag 9999) with a
// message, a cancel button on the left and a done button on the right. It grows from the middle.
// Done closes first and then runs its block (so a pop-up the block shows lies above the closing
// alert); cancel runs its block first, then closes; a tap beside the box closes it without either.
//
//   auto alert = OVAlertView::initAlertView("确定退出登录？", "确定", "取消", [] { signOut(); }, nullptr);
//   alert->showInView(window);
#pragma once

#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <string>

class OVAlertView : public OVPopShadowView {
public:
    using Block = std::function<void()>;
    static constexpr double kMessageMargin = 15;  // between the message and the box's sides

    // Either block may be empty.
    static std::shared_ptr<OVAlertView> initAlertView(const std::string& message, const std::string& doneName,
                                                      const std::string& cancelName, Block doneBlock,
                                                      Block cancelBlock);
    OVAlertView(const std::string& message, const std::string& doneName, const std::string& cancelName,
                Block doneBlock, Block cancelBlock);
    std::string className() const override { return "OVAlertView"; }

    Block doneBlock;
    Block cancelBlock;

    const std::shared_ptr<platform::View>& box() const { return box_; }
    const std::shared_ptr<platform::Label>& content() const { return content_; }
    const std::shared_ptr<OVButton>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<OVButton>& doneBtn() const { return doneBtn_; }
    const std::shared_ptr<platform::View>& hline() const { return hline_; }
    const std::shared_ptr<platform::View>& vline() const { return vline_; }

    void doneAction();
    void cancelAction();

    void subViewLayout() override;
    void changeLayoutAnimate() override;

private:
    std::shared_ptr<platform::View> box_;
    std::shared_ptr<platform::Label> content_;
    std::shared_ptr<OVButton> cancelBtn_;
    std::shared_ptr<OVButton> doneBtn_;
    std::shared_ptr<platform::View> hline_;
    std::shared_ptr<platform::View> vline_;
};
