// The bottom sheet the class-length and start-time pickers share: a white sheet 275 high on the
// pop-up's bottom edge with "取消" (left, 666666) and "确定" (right, red) — both only close — a
// title between them, a separator under them and a wheel area filling the rest (234 high). The
// pop-up covers the whole view it is shown in; a tap on its dimmed part or on the sheet's plain
// background closes it, a tap on a button or a wheel does not.
#pragma once

#include "platform/ui/Label.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <memory>
#include <string>

class OVPickerSheetView : public OVPopShadowView {
public:
    static constexpr double kSheetHeight = 275;

    const std::shared_ptr<platform::View>& bkgView();
    const std::shared_ptr<OVButton>& cancelBtn();
    const std::shared_ptr<OVButton>& doneBtn();
    const std::shared_ptr<platform::Label>& tLB();
    const std::shared_ptr<platform::View>& line();

    // Both buttons are wired to cancelBtnAction; each closes the pop-up.
    void cancelBtnAction();
    void doneBtnAction();

    void subViewLayout() override;
    // Pins the pop-up's edges to its container's.
    void changeLayoutAnimate() override;
    // A touch on a wheel does not close the pop-up either.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;

protected:
    // `titleKey`: the Chinese text of the title, looked up in the strings table when the title is made.
    explicit OVPickerSheetView(std::string titleKey);
    // The view of the wheel area (made by the subclass on first use).
    virtual std::shared_ptr<platform::View> wheelArea() = 0;
    // Adds the sheet to the pop-up and the buttons, title, separator and wheel area to the sheet.
    void addSheet();

private:
    std::string titleKey_;
    std::shared_ptr<platform::View> bkgView_, line_;
    std::shared_ptr<OVButton> cancelBtn_, doneBtn_;
    std::shared_ptr<platform::Label> tLB_;
};
