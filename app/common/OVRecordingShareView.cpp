/*
 * Builds a bottom panel whose controls forward taps to optional blocks set by the caller. The
 * constructor creates and nests the views without sizes; each layout pass then computes their
 * frames from the sheet's bounds. Cancel is the one action here that also closes the sheet.
 */
#include "app/common/OVRecordingShareView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

OVRecordingShareView::OVRecordingShareView() {
    viewBg_ = platform::View::create();
    viewBg_->setBackgroundColor(platform::Color::white().withAlpha(0.8));
    viewBg_->setTag(kContentBoxTag);
    label_ = platform::Label::create();
    label_->setText(platform::localizedString("分享到"));
    label_->setTextColor(Extend::colorWithHexString("666666"));
    label_->setFont(platform::Font::systemFont(14));
    // No shared or weak pointer to the sheet can be had inside its constructor, so the closures
    // take a plain one. It is valid only while the sheet lives.
    auto* self = this;
    weChatBtn_ = OVUpButton::create({}, "微信", platform::Image::named("微信-1"),
                                    [self](platform::Control&) { self->weChatBtnAction(); });
    circleFriendBtn_ = OVUpButton::create({}, "朋友圈", platform::Image::named("朋友圈-1"),
                                          [self](platform::Control&) { self->circleBtnAction(); });
    cancleBtn_ = platform::Button::create();
    cancleBtn_->setTitle(platform::localizedString("取消"));
    cancleBtn_->setTitleColor(platform::Color::black());
    cancleBtn_->titleLabel()->setFont(platform::Font::systemFont(18));
    cancleBtn_->setBackgroundColor(platform::Color::white());
    cancleBtn_->addTarget(this, &OVRecordingShareView::cancleBtnAction, platform::ControlEventTouchUpInside);
    addSubview(viewBg_);
    for (std::shared_ptr<platform::View> v : {std::static_pointer_cast<platform::View>(label_),
                                              std::static_pointer_cast<platform::View>(weChatBtn_),
                                              std::static_pointer_cast<platform::View>(circleFriendBtn_),
                                              std::static_pointer_cast<platform::View>(cancleBtn_)})
        viewBg_->addSubview(v);
}

void OVRecordingShareView::weChatBtnAction() {
    // An unset block makes the tap do nothing; calling an empty std::function would throw.
    if (weChatBtnActionBlock) weChatBtnActionBlock();
}

void OVRecordingShareView::circleBtnAction() {
    if (circleBtnActionBlock) circleBtnActionBlock();
}

void OVRecordingShareView::qqBtnAction() {
    if (qqBtnActionBlock) qqBtnActionBlock();
}

void OVRecordingShareView::cancleBtnAction() {
    // The block or the closing may drop the last outside reference to the sheet. This local one
    // keeps the object alive until the method returns, so the sheet must be owned by a shared
    // pointer.
    auto keep = shared_from_this();
    if (cancleBtnActionBlock) cancleBtnActionBlock();
    hidden();
}

void OVRecordingShareView::subViewLayout() {
    // Frames follow the sheet's own size (layoutSubviews).
}

void OVRecordingShareView::changeLayoutAnimate() {
    // Pins the sheet to its superview's edges, so it must already have been added to one.
    remakeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(superview()); });
}

void OVRecordingShareView::layoutSubviews() {
    OVPopShadowView::layoutSubviews();
    const platform::Rect b = bounds();
    const double centre = b.width() / 2;
    // In bounds of 375 by 667 the panel starts at y = 667 - 188 = 479. The centre is 187.5, so the
    // two share buttons start at x = 187.5 - 80 - 60 = 47.5 and x = 187.5 + 80 = 267.5. Frames of
    // the panel's children are relative to the panel.
    viewBg_->setFrame({0, b.height() - kPanelHeight, b.width(), kPanelHeight});
    const platform::Size labelSize = label_->sizeThatFits({b.width(), kPanelHeight});
    label_->setFrame({15, 10, labelSize.width, labelSize.height});
    weChatBtn_->setFrame({centre - kCentreGap - kButtonWidth, kButtonTop, kButtonWidth, kWeChatHeight});
    circleFriendBtn_->setFrame({centre + kCentreGap, kButtonTop, kButtonWidth, kCircleHeight});
    cancleBtn_->setFrame({0, kPanelHeight - kCancelHeight, b.width(), kCancelHeight});
}
