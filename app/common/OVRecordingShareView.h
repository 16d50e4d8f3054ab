// The share sheet: a white panel (80 % opaque) across the bottom of the window, 188 high, with
// "分享到", a WeChat-chat button ("微信"), a WeChat-Moments button ("朋友圈") and a cancel button. The
// WeChat buttons run the caller's blocks and leave the sheet open; cancel runs its block and then
// closes the sheet; a tap on the dimmed area closes it without the block, a tap on the panel does
// not. The QQ block is kept but no control runs it.
//
//   auto sheet = std::make_shared<OVRecordingShareView>();
//   sheet->weChatBtnActionBlock = [weak] { if (auto self = weak.lock()) self->selectIndex(0); };
//   sheet->showInView(window);
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/controls/OVUpButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>

class OVRecordingShareView : public OVPopShadowView {
public:
    static constexpr double kPanelHeight = 188;
    static constexpr double kButtonWidth = 60;
    static constexpr double kWeChatHeight = 120;
    static constexpr double kCircleHeight = 82;
    static constexpr double kCentreGap = 80;
    static constexpr double kButtonTop = 44;
    static constexpr double kCancelHeight = 44;

    OVRecordingShareView();
    std::string className() const override { return "OVRecordingShareView"; }

    using Block = std::function<void()>;
    Block cancleBtnActionBlock;
    Block qqBtnActionBlock;
    Block weChatBtnActionBlock;
    Block circleBtnActionBlock;

    const std::shared_ptr<platform::View>& viewBg() const { return viewBg_; }
    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<OVUpButton>& weChatBtn() const { return weChatBtn_; }
    const std::shared_ptr<OVUpButton>& circleFriendBtn() const { return circleFriendBtn_; }
    const std::shared_ptr<platform::Button>& cancleBtn() const { return cancleBtn_; }

    void weChatBtnAction();
    void circleBtnAction();
    void qqBtnAction();
    void cancleBtnAction();

    void subViewLayout() override;
    void changeLayoutAnimate() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::View> viewBg_;
    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<OVUpButton> weChatBtn_;
    std::shared_ptr<OVUpButton> circleFriendBtn_;
    std::shared_ptr<platform::Button> cancleBtn_;
};
