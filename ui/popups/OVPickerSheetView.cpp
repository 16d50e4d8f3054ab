/*
 * Supplies the common frame of a picker pop-up, while the subclass supplies the wheels through
 * wheelArea(). The parts are made by their accessors on first use, so they can be asked for in any
 * order and each is made once. A subclass has to call addSheet before the showing, because
 * subViewLayout ties the parts to each other and to the sheet. Showing, closing and the tap
 * recogniser come from OVPopShadowView with its defaults, the slide and tap-to-close.
 */
#include "ui/popups/OVPickerSheetView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Touch.h"

// Keeps the key alone; the lookup waits until tLB() first makes the label.
OVPickerSheetView::OVPickerSheetView(std::string titleKey) : titleKey_(std::move(titleKey)) {}

// Kept out of the constructor because wheelArea() is pure virtual and can't be reached while the
// base is being built. The subclass calls this once its own part is constructed.
void OVPickerSheetView::addSheet() {
    addSubview(bkgView());
    bkgView()->addSubview(cancelBtn());
    bkgView()->addSubview(doneBtn());
    bkgView()->addSubview(tLB());
    bkgView()->addSubview(line());
    bkgView()->addSubview(wheelArea());
}

const std::shared_ptr<platform::View>& OVPickerSheetView::bkgView() {
    if (!bkgView_) {
        bkgView_ = platform::View::create();
        bkgView_->setBackgroundColor(platform::Color::white());
    }
    return bkgView_;
}

const std::shared_ptr<OVButton>& OVPickerSheetView::cancelBtn() {
    if (!cancelBtn_) {
        cancelBtn_ = OVButton::initWithTarget(this, &OVPickerSheetView::cancelBtnAction);
        cancelBtn_->setTitle(platform::localizedString("取消"));
        cancelBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
        cancelBtn_->setTitleColor(Extend::colorWithHexString("666666"));
    }
    return cancelBtn_;
}

const std::shared_ptr<OVButton>& OVPickerSheetView::doneBtn() {
    if (!doneBtn_) {
        doneBtn_ = OVButton::initWithTarget(this, &OVPickerSheetView::cancelBtnAction);
        doneBtn_->setTitle(platform::localizedString("确定"));
        doneBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Right);
        doneBtn_->setTitleColor(platform::Color::red());
    }
    return doneBtn_;
}

const std::shared_ptr<platform::Label>& OVPickerSheetView::tLB() {
    if (!tLB_) {
        tLB_ = platform::Label::create();
        tLB_->setText(platform::localizedString(titleKey_));
        tLB_->setTextColor(Extend::colorWithHexString("333333"));
        tLB_->setFont(platform::Font::systemFont(18));
        tLB_->setTextAlignment(platform::TextAlignment::Center);
    }
    return tLB_;
}

const std::shared_ptr<platform::View>& OVPickerSheetView::line() {
    if (!line_) {
        line_ = platform::View::create();
        line_->setBackgroundColor(Extend::colorWithHexString("E7E7E7"));
    }
    return line_;
}

void OVPickerSheetView::cancelBtnAction() {
    hidden();
}

void OVPickerSheetView::doneBtnAction() {
    hidden();
}

// Stacks the sheet from its top: buttons from y 5 to 35, separator from 40 to 41, and the wheel
// area takes the remaining 275 - 41 = 234.
void OVPickerSheetView::subViewLayout() {
    auto sheet = bkgView();
    sheet->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(*this);
        make.height().equalTo(kSheetHeight);
    });
    cancelBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{90, 30});
        make.leading().equalTo(sheet).offset(8);
        make.top().equalTo(sheet).offset(5);
    });
    doneBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        // Size and top follow the cancel button, so changing that one moves both; the title is
        // centred on it too, at y 20.
        make.size().equalTo(*cancelBtn());
        make.top().equalTo(*cancelBtn());
        make.trailing().equalTo(sheet).offset(-8);
    });
    tLB()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{200, 20});
        make.centerY().equalTo(*cancelBtn());
        make.centerX().equalTo(sheet);
    });
    line()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().equalTo(sheet);
        make.height().equalTo(1);
        make.top().equalTo(doneBtn(), platform::LayoutAttribute::Bottom).offset(5);
    });
    wheelArea()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(sheet);
        make.top().equalTo(line(), platform::LayoutAttribute::Bottom);
    });
}

// The pop-up must cover the container: the sheet then sits on the container's bottom edge, and
// taps on the dimmed part land on the pop-up, which lies above the dimming view and owns the
// recogniser.
void OVPickerSheetView::changeLayoutAnimate() {
    auto container = superview();
    // Without a container there is nothing to pin to, and the constraints are left as they are.
    if (!container) return;
    makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
}

bool OVPickerSheetView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                            const platform::Touch& touch) {
    // A touch on a wheel usually hits a view nested inside the picker, and the base judges little
    // more than the hit view itself, so the whole chain of parents is searched. A touch whose view
    // is gone skips the loop and is left to the base.
    for (auto v = touch.view.lock(); v; v = v->superview())
        if (platform::as<platform::PickerView>(v)) return false;
    return OVPopShadowView::gestureRecognizerShouldReceiveTouch(recognizer, touch);
}
