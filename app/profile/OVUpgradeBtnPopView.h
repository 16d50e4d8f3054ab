// The pop-up that asks for an institution's name when a person's certification is upgraded: a
// white 270 × 140 box with "升级为机构", a grey field and "取消" / "确定" under a rule, kept above
// the keyboard. Only its buttons close it; "确定" hands the field's text to the block as it stands
// (the page checks it) and closes only once the block takes the name, so a name the page refuses
// can be corrected in place; a tap on "确定" while it closes hands over nothing.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <string>

class OVUpgradeBtnPopView : public OVPopShadowView {
public:
    // Answers whether the name was taken (the pop-up closes) or refused (it stays).
    using UpgradeBlock = std::function<bool(const std::string& name)>;
    static constexpr platform::Size kBoxSize{270, 140};

    static std::shared_ptr<OVUpgradeBtnPopView> initWithDidBlock(UpgradeBlock block);
    explicit OVUpgradeBtnPopView(UpgradeBlock block);
    std::string className() const override { return "OVUpgradeBtnPopView"; }

    UpgradeBlock upgradeBlock;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    const std::shared_ptr<platform::View>& whiteView() const { return whiteView_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<platform::TextField>& textInput() const { return textInput_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::View>& vLine() const { return vLine_; }
    const std::shared_ptr<platform::Button>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<platform::Button>& done() const { return done_; }

    // Ends editing, hands the text to the block, closes when the block takes it.
    void doneAction();
    void cancelBtnAction();

    void subViewLayout() override { creatLayout(); }
    void changeLayoutAnimate() override;
    void creatLayout();

private:
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::View> contentView_, whiteView_, line_, vLine_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<platform::TextField> textInput_;
    std::shared_ptr<platform::Button> cancelBtn_, done_;
    bool closing_ = false;
};
