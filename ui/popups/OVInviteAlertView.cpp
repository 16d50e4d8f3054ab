/*
 * Builds a two-button alert in its constructor and takes it through a single showing. The phase
 * only moves forward, Built to Shown to Closing: showInView accepts an alert in Built, and
 * cancelButtonClick accepts one in Shown. Both button handlers, the tap on the dimming view and
 * hidden lead to cancelButtonClick, which starts the fade of the dimming view and that of the
 * alert. The button handlers alone go on to run a block. The constraints are made in showInView,
 * since they need the container to be the alert's parent.
 */
#include "ui/popups/OVInviteAlertView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "ui/popups/PopupParts.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

// Used in both constraint passes of showInView, so the size stays the same and the animation
// changes the position alone.
constexpr platform::Size kBoxSize{280, 170};

// `color` is the hex text of the normal title colour; the pressed colour is gray for both buttons.
// No action is attached here, the constructor adds it with addTarget.
std::shared_ptr<OVButton> inviteButton(const std::string& title, const char* color) {
    auto b = OVButton::initWithTarget();
    b->setTitle(title);
    b->titleLabel()->setFont(platform::Font::systemFont(17));
    b->setTitleColor(Extend::colorWithHexString(color), platform::ControlStateNormal);
    b->setTitleColor(platform::Color::gray(), platform::ControlStateHighlighted);
    return b;
}

}  // namespace

// make_shared matters here: showInView, animationHide and both button handlers call
// shared_from_this, which needs an alert that is owned by a shared_ptr.
std::shared_ptr<OVInviteAlertView> OVInviteAlertView::initWithFrame(
    platform::Rect frame, const std::string& title, const std::string& content, const std::string& doneStr,
    const std::string& cancelStr, DoneBlock doneBlock, CancelBlock cancelBlock) {
    return std::make_shared<OVInviteAlertView>(frame, title, content, doneStr, cancelStr,
                                               std::move(doneBlock), std::move(cancelBlock));
}

// The parameters are named `done`, `cancel`, `doneBlk` and `cancelBlk` so that `doneStr`,
// `cancelStr`, `doneBlock` and `cancelBlock` below mean the members; the two block parameters are
// empty after the moves.
OVInviteAlertView::OVInviteAlertView(platform::Rect frame, const std::string& title,
                                     const std::string& content, const std::string& done,
                                     const std::string& cancel, DoneBlock doneBlk, CancelBlock cancelBlk)
    : platform::View(frame),
      titleStr(title),
      contentStr(content),
      doneStr(done),
      cancelStr(cancel),
      doneBlock(std::move(doneBlk)),
      cancelBlock(std::move(cancelBlk)) {
    const platform::Color lineColor = Extend::colorWithHexString("dcdcdc");
    backGroundView_ = platform::View::create();
    backGroundView_->setBackgroundColor(platform::Color::white());
    backGroundView_->layer().cornerRadius = 2;
    title_ = platform::Label::create();
    title_->setTextAlignment(platform::TextAlignment::Center);
    title_->setFont(platform::Font::systemFont(17));
    title_->setTextColor(Extend::colorWithHexString("333333"));
    title_->setText(titleStr);
    content_ = platform::Label::create();
    // 0 lifts the limit on lines, so a long message wraps inside the area that layout() gives it,
    // 180 wide and 76 high.
    content_->setNumberOfLines(0);
    content_->setFont(platform::Font::systemFont(15));
    content_->setTextColor(Extend::colorWithHexString("646464"));
    content_->setText(contentStr);
    line_ = orvi::popups::divider(lineColor);
    line2_ = orvi::popups::divider(lineColor);
    cancelBtn_ = inviteButton(cancelStr, "646464");
    cancelBtn_->addTarget(this, &OVInviteAlertView::cancelBtnAction, platform::ControlEventTouchUpInside);
    doneBtn_ = inviteButton(doneStr, "00a9fe");
    doneBtn_->addTarget(this, &OVInviteAlertView::doneBtnAction, platform::ControlEventTouchUpInside);
    addSubview(backGroundView_);
    // A braced list needs one element type, so the labels and buttons are cast to the View pointer
    // that line_ and line2_ already are. Each of the six must be inside the box before layout()
    // ties it to the box and to its siblings.
    for (auto& v : {std::static_pointer_cast<platform::View>(title_),
                    std::static_pointer_cast<platform::View>(content_), line_, line2_,
                    std::static_pointer_cast<platform::View>(doneBtn_),
                    std::static_pointer_cast<platform::View>(cancelBtn_)})
        backGroundView_->addSubview(v);
}

const std::shared_ptr<platform::View>& OVInviteAlertView::shadowView() {
    // Kept after the first call, so the view that showInView adds to the container is the same one
    // that animationHideShadowView fades out.
    if (!shadowView_) shadowView_ = orvi::popups::dimmingView(ref(), [this] { tapAction(); });
    return shadowView_;
}

// Works upwards from the bottom edge of the 280 × 170 box: line_ takes y 126 to 170 between the
// buttons, line2_ lies on top of it from 125.5 to 126, and each button fills one side, 139.75 wide
// and 44 high. Needs the alert's own size from showInView, as the box merely follows the alert's
// edges.
void OVInviteAlertView::layout() {
    const auto& box = backGroundView_;
    box->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(*this); });
    title_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(box);
        make.left().equalTo(box).offset(8);
        make.right().equalTo(box).offset(-8);
        make.height().equalTo(65);
    });
    line_->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(44);
        make.width().equalTo(0.5);
        make.bottom().centerX().equalTo(box);
    });
    line2_->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(box);
        make.height().equalTo(0.5);
        make.bottom().equalTo(line_, LayoutAttribute::Top);
    });
    content_->makeConstraints([&](ConstraintMaker& make) {
        make.left().equalTo(box).offset(50);
        make.right().equalTo(box).offset(-50);
        // The title is 65 high with its text centred, so the message may start 15 inside it: at y
        // 50, ending at 126 where line_ begins.
        make.top().equalTo(title_, LayoutAttribute::Bottom).offset(-15);
        make.bottom().equalTo(line_, LayoutAttribute::Top);
    });
    cancelBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.left().bottom().equalTo(box);
        make.top().equalTo(line2_, LayoutAttribute::Bottom);
        make.right().equalTo(line_, LayoutAttribute::Left);
    });
    doneBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.right().bottom().equalTo(box);
        make.top().equalTo(line2_, LayoutAttribute::Bottom);
        make.left().equalTo(line_, LayoutAttribute::Right);
    });
}

void OVInviteAlertView::showInView(const std::shared_ptr<platform::View>& container) {
    // A null container leaves the phase at Built, so the alert can still be shown later.
    if (!container) {
        platform::logWarn("ui", "OVInviteAlertView: no container to show in");
        return;
    }
    if (phase_ != Phase::Built) {
        platform::logWarn("ui", "OVInviteAlertView: an alert is shown once; this showing is refused");
        return;
    }
    phase_ = Phase::Shown;
    auto shadow = shadowView();
    // The dimming view goes in first so that the alert lies above it and its buttons get the
    // touches.
    container->addSubview(shadow);
    container->addSubview(shared_from_this());
    shadow->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(container); });
    shadow->setAlpha(0);
    // The start position, just below the container's visible area. In a container of 375 × 667 the
    // box begins at x 47.5, y 667.
    makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(container, LayoutAttribute::Bottom);
        make.size().equalTo(kBoxSize);
        make.centerX().equalTo(container);
    });
    layout();
    // Settles the start position at once; without this pass the animation would have no place
    // below the container to start from.
    container->layoutIfNeeded();
    // Replaces the first set instead of adding to it, because the old top constraint would
    // contradict the centring. In the 375 × 667 container the box now belongs at y 248.5.
    remakeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(kBoxSize);
        make.center().equalTo(container);
    });
    platform::animateWithDuration(0.3, [&] {
        shadow->setAlpha(0.4);
        // The layout pass has to run inside the animation block: this is what turns the changed
        // constraints into a movement.
        container->layoutIfNeeded();
    });
}

void OVInviteAlertView::hidden() {
    cancelButtonClick();
}

void OVInviteAlertView::tapAction() {
    cancelButtonClick();
}

void OVInviteAlertView::cancelButtonClick() {
    // Stops a second tap during the fade from starting the fades again.
    if (phase_ != Phase::Shown) return;  // not shown yet, or already closing
    phase_ = Phase::Closing;
    animationHideShadowView();
    animationHide();
}

void OVInviteAlertView::animationHideShadowView() {
    orvi::popups::fadeOutAndRemove(shadowView());
}

void OVInviteAlertView::animationHide() {
    orvi::popups::fadeOutAndRemove(shared_from_this());
}

void OVInviteAlertView::doneBtnAction() {
    // Holds the alert until the handler returns. The block may drop the caller's last reference,
    // and without `keep` that would destroy `doneBlock` and `userInfo` while they are in use.
    auto keep = shared_from_this();
    // Closing is only started here; the block runs right after, while the alert is still fading.
    hidden();
    if (doneBlock) doneBlock(userInfo);
}

void OVInviteAlertView::cancelBtnAction() {
    // As in doneBtnAction, keeps `cancelBlock` alive while it runs.
    auto keep = shared_from_this();
    hidden();
    if (cancelBlock) cancelBlock();
}
