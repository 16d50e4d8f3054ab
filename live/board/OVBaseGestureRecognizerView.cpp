/*
 * Puts a see-through layer with a title strip and two buttons over a view and turns touches on it
 * into calls to blocks set by the owner. The constructor builds the recognizers and subviews, and
 * initWithFrame then adds the constraints, which need those subviews to exist. A recognizer calls
 * its member handler, which forwards to the matching block; with no block set the gesture is
 * dropped.
 */
#include "live/board/OVBaseGestureRecognizerView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"

std::shared_ptr<OVBaseGestureRecognizerView> OVBaseGestureRecognizerView::initWithFrame(
    platform::Rect frame) {
    auto overlay = std::make_shared<OVBaseGestureRecognizerView>(frame);
    overlay->createLayout();
    return overlay;
}

OVBaseGestureRecognizerView::OVBaseGestureRecognizerView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::clear());
    layer().borderWidth = 1;
    layer().borderColor = Extend::colorWithHexString("cd3131");

    // The callbacks hold a bare this, so the recognizers must not fire once the overlay is
    // destroyed.
    auto tap = platform::TapGestureRecognizer::create(
        [this](platform::GestureRecognizer& g) {
            tapAction(static_cast<platform::TapGestureRecognizer&>(g));
        },
        1);
    tap->setNumberOfTouchesRequired(1);
    addGestureRecognizer(tap);
    auto panner = platform::PanGestureRecognizer::create(
        [this](platform::GestureRecognizer& g) { pan(static_cast<platform::PanGestureRecognizer&>(g)); });
    // Pan and pinch take the overlay as delegate; its answer of true to simultaneous recognition
    // lets a drag and a pinch run together.
    panner->setDelegate(this);
    addGestureRecognizer(panner);
    auto pincher = platform::PinchGestureRecognizer::create(
        [this](platform::GestureRecognizer& g) { pinch(static_cast<platform::PinchGestureRecognizer&>(g)); });
    pincher->setDelegate(this);
    addGestureRecognizer(pincher);

    titleLB_ = platform::Label::create();
    titleLB_->setBackgroundColor(platform::Color::clear());
    titleLB_->setText("标题");
    titleLB_->setTextAlignment(platform::TextAlignment::Center);
    titleLB_->setTextColor(platform::Color::white());
    titleLB_->setFont(platform::Font::systemFont(14));
    closeBtn_ = OVButton::initWithTarget();
    closeBtn_->setImage(Util::setImageName("文档的关闭"));
    closeBtn_->setIdentifier("windowClose");
    otherBtn_ = OVButton::initWithTarget();
    otherBtn_->setIdentifier("windowOther");
    // The title spans the full width, so the buttons are added after it to lie on top at the right
    // end.
    addSubview(titleLB_);
    addSubview(closeBtn_);
    addSubview(otherBtn_);
}

void OVBaseGestureRecognizerView::createLayout() {
    titleLB_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().top().trailing().equalTo(*this);
        m.height().equalTo(kTitleHeight);
    });
    closeBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(titleLB_, platform::LayoutAttribute::Height);
        m.trailing().top().equalTo(*this);
    });
    otherBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(closeBtn_);
        m.top().equalTo(*this);
        // The offset is negative because the gap runs left from the close button: in an overlay
        // 300 wide, closeBtn spans 270 to 300 and otherBtn 232 to 262.
        m.trailing().equalTo(closeBtn_, platform::LayoutAttribute::Leading).offset(-kButtonGap);
    });
}

void OVBaseGestureRecognizerView::tapAction(platform::TapGestureRecognizer& tap) {
    if (tap.numberOfTapsRequired() == 1 && tapBlock_) tapBlock_(*this, tap);
}

void OVBaseGestureRecognizerView::pan(platform::PanGestureRecognizer& g) {
    if (panBlock_) panBlock_(g);
}

void OVBaseGestureRecognizerView::pinch(platform::PinchGestureRecognizer& g) {
    if (pichBlock_) pichBlock_(g);
}
