/*
 * Builds a password row in which two buttons share one place and the editing state decides which
 * of them shows. Starting to edit brings up the save button; a successful doneAction hands over
 * the text, ends editing and brings the show/hide button back. The row's view tree owns the parts,
 * and the members are weak references that are locked at each use.
 */
#include "ui/controls/OVCellPwdTextFieldView.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/ui/Constraints.h"

using platform::Color;

OVCellPwdTextFieldView::OVCellPwdTextFieldView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(Color::clear());
    createContent();
    // Must follow createContent: the style is applied through the button references, which are
    // empty before it.
    setViewStyle(0);
}

void OVCellPwdTextFieldView::createContent() {
    // Added first so that it lies behind the buttons and the field.
    auto bkg = platform::View::create();
    bkg->setBackgroundColor(Color::white().withAlpha(0.3));
    addSubview(bkg);
    bkg->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().equalTo(*this);
        make.top().equalTo(*this).offset(5);
        make.bottom().equalTo(*this).offset(-5);
    });
    bkgView_ = bkg;

    // Both buttons get the same 44 × 44 square at the trailing edge, so only one should be visible
    // at a time.
    auto place = [this](OVButton& b) {
        b.setImageEdgeInsets({0, 10, 0, 0});
        addSubview(b.shared_from_this());
        b.makeConstraints([&](platform::ConstraintMaker& make) {
            make.size().equalTo(platform::Size{44, 44});
            make.centerY().trailing().equalTo(*this);
        });
    };
    auto btn = OVButton::initWithTarget(this, &OVCellPwdTextFieldView::btnAction);
    btn->setImage(platform::Image::named("btn_password_hiding"));
    btn->setImage(platform::Image::named("btn_password_visible"), platform::ControlStateSelected);
    btn->setSelected(false);
    place(*btn);
    btn_ = btn;

    auto done = OVButton::initWithTarget(this, &OVCellPwdTextFieldView::doneAction);
    done->setHidden(true);
    done->setImage(platform::Image::named("btn_preservation"));
    place(*done);
    doneBtn_ = done;

    auto field = platform::TextField::create();
    field->setKeyboardType(platform::KeyboardType::Default);
    field->setReturnKeyType(platform::ReturnKeyType::Done);
    field->setSecureTextEntry(true);
    field->setDelegate(this);
    addSubview(field);
    field->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(*this).offset(10);
        make.centerY().height().equalTo(*this);
        // The field ends where the show/hide button begins; the save button has the same frame, so
        // the swap leaves the field's width alone.
        make.trailing().equalTo(btn, platform::LayoutAttribute::Leading);
    });
    textField_ = field;
}

void OVCellPwdTextFieldView::setViewStyle(int64_t style) {
    viewStyle_ = style;
    if (auto b = btn_.lock()) b->setHidden(style != 0);
    if (auto d = doneBtn_.lock()) d->setHidden(style == 0);
}

void OVCellPwdTextFieldView::setText(std::string_view text) {
    if (auto f = textField_.lock()) f->setText(text);
}

void OVCellPwdTextFieldView::btnAction(OVButton& sender) {
    bool wasVisible = sender.isSelected();
    sender.setSelected(!wasVisible);
    // The old state is the new secure setting: a tap while the text was visible (true) makes the
    // entry secure again.
    if (auto f = textField_.lock()) f->setSecureTextEntry(wasVisible);
}

// Swaps the buttons directly and leaves viewStyle_ as it is.
void OVCellPwdTextFieldView::textFieldDidBeginEditing(platform::TextField&) {
    if (auto b = btn_.lock()) b->setHidden(true);
    if (auto d = doneBtn_.lock()) d->setHidden(false);
}

bool OVCellPwdTextFieldView::textFieldShouldReturn(platform::TextField&) {
    doneAction();
    return true;
}

// Reached from the save button and from the return key. The early returns leave the keyboard and
// the buttons untouched, so the user can go on typing.
void OVCellPwdTextFieldView::doneAction() {
    if (!pwdBlock_) return;
    auto field = textField_.lock();
    // A field that is gone is treated like an empty one and leads to the prompt.
    std::string text = field ? field->text() : std::string();
    if (text.empty()) {
        PushVC::showMBProgressHUDInWindow("请输入密码");
        return;
    }
    pwdBlock_(text);
    endEditing(true);
    if (auto b = btn_.lock()) b->setHidden(false);
    if (auto d = doneBtn_.lock()) d->setHidden(true);
}

void OVCellPwdTextFieldView::layoutSubviews() {
    platform::View::layoutSubviews();
    // The capsule is inset by 5 at the top and bottom, hence the 10: a row 44 high has a capsule
    // 34 high and a radius of 17. It is recomputed here because it depends on the current height.
    if (auto bkg = bkgView_.lock()) bkg->layer().cornerRadius = (bounds().height() - 10) / 2;
}
