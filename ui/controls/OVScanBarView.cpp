/*
 * Assembles a scanner overlay and animates a line through its frame. creatContent builds the views
 * in a fixed order: the bands are laid out against the frame and the line lives inside it, so the
 * frame comes first, and the title and back button are raised last. startAnimation then works only
 * on the constraints kept from that build, reading the frame's side from one and moving the line
 * with the other.
 */
#include "ui/controls/OVScanBarView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Animation.h"
#include "ui/extensions/ImageNames.h"

namespace {
using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

// A missing image gives null, which leaves the image view without a picture. The caps keep the
// left and top margins unstretched, so the frame's corners keep their shape.
std::shared_ptr<platform::Image> stretched(std::string_view name, double leftCap, double topCap) {
    auto image = platform::Image::named(name);
    return image ? image->stretchable(leftCap, topCap) : nullptr;
}

// An equality with multiplier 1. A fixed size passes no second view and NotAnAttribute, so the
// constant alone counts.
std::shared_ptr<LayoutConstraint> constraint(platform::View& first, LayoutAttribute a, platform::View* second,
                                             LayoutAttribute b, double constant) {
    return LayoutConstraint::create(first, a, LayoutRelation::Equal, second, b, 1, constant);
}
}  // namespace

std::shared_ptr<OVScanBarView> OVScanBarView::create(platform::Rect frame) {
    return std::make_shared<OVScanBarView>(frame);
}

OVScanBarView::OVScanBarView(platform::Rect frame) : View(frame) {
    setBackgroundColor(platform::Color::clear());
    creatContent();
}

void OVScanBarView::creatContent() {
    auto back = OVButton::initWithTarget(this, &OVScanBarView::backBtnAction);
    back->setImage(platform::Image::named("btn_return"));
    addSubview(back);
    back->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(*this).offset(10);
        make.top().equalTo(*this).offset(30);
        make.size().equalTo(platform::Size{60, 30});
    });
    backBtn_ = back;

    auto title = platform::Label::create();
    title->setTextAlignment(platform::TextAlignment::Center);
    title->setText("扫一扫");
    title->setFont(platform::Font::boldSystemFont(18));
    title->setTextColor(platform::Color::white());
    addSubview(title);
    title->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().equalTo(*this);
        // The back button is centred at y 45 (30 plus half of 30), and the title, 21 high, is
        // centred on the same line.
        make.centerY().equalTo(*back);
        make.size().equalTo(platform::Size{150, 21});
    });
    title_ = title;

    auto frameView = platform::ImageView::create(stretched(ImageNames::app("bg_scan"), 30, 30));
    // The scan line is a subview that starts and ends its run partly or wholly outside the frame;
    // clipping hides those parts.
    frameView->setClipsToBounds(true);
    // These constraints are made by hand, so the ones derived from the view's frame must be off or
    // they would conflict.
    frameView->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(frameView);
    // Despite its name this member holds the width. The height has a constraint of its own, so a
    // change of size must set both to keep the frame square, as startAnimation assumes.
    containerHeightConstraint_ =
        constraint(*frameView, LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, kFrameSide);
    addConstraint(containerHeightConstraint_);
    addConstraint(constraint(*frameView, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute,
                             kFrameSide));
    addConstraint(constraint(*frameView, LayoutAttribute::CenterX, this, LayoutAttribute::CenterX, 1));
    addConstraint(constraint(*frameView, LayoutAttribute::CenterY, this, LayoutAttribute::CenterY, 1));
    lineBlock_ = frameView;

    // Needs lineBlock_ to be set, since the bands take the frame from it.
    setOverView();

    auto scanLine = platform::ImageView::create(stretched(ImageNames::app("bg_scan_red"), 1, 10));
    scanLine->setTranslatesAutoresizingMaskIntoConstraints(false);
    frameView->addSubview(scanLine);
    // The resting place before startAnimation: the line, 40 high, begins 5 points above the
    // frame's top edge.
    scanLineTopConstraint_ =
        constraint(*scanLine, LayoutAttribute::Top, frameView.get(), LayoutAttribute::Top, -5);
    frameView->addConstraint(scanLineTopConstraint_);
    frameView->addConstraint(
        constraint(*scanLine, LayoutAttribute::Left, frameView.get(), LayoutAttribute::Left, 5));
    frameView->addConstraint(
        constraint(*scanLine, LayoutAttribute::Right, frameView.get(), LayoutAttribute::Right, -5));
    frameView->addConstraint(
        constraint(*scanLine, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, 40));
    line_ = scanLine;

    auto prompt = platform::Label::create();
    prompt->setTextAlignment(platform::TextAlignment::Center);
    prompt->setText("将二维码放入框内，即可自动扫描");
    prompt->setAdjustsFontSizeToFitWidth(true);
    prompt->setFont(platform::Font::boldSystemFont(16));
    prompt->setTextColor(Extend::colorWithHexString("969696"));
    addSubview(prompt);
    prompt->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(frameView, LayoutAttribute::Bottom).offset(17);
        make.leading().equalTo(*this).offset(60);
        make.trailing().equalTo(*this).offset(-60);
        make.height().equalTo(21);
    });
    promptCard_ = prompt;

    // The bands were added after these two and cover them; raising them keeps them bright. The
    // hint was added after the bands and needs no raising.
    bringSubviewToFront(title.get());
    bringSubviewToFront(back.get());
}

// The upper and lower bands span the full width and the side bands only the frame's height. They
// therefore meet without overlapping; an overlap of translucent bands would show as a darker
// patch.
void OVScanBarView::setOverView() {
    auto frameView = lineBlock();
    creatView([&](platform::ConstraintMaker& make) {  // above the frame
        make.leading().top().trailing().equalTo(*this);
        make.bottom().equalTo(frameView, LayoutAttribute::Top);
    });
    creatView([&](platform::ConstraintMaker& make) {  // left of it
        make.leading().equalTo(*this);
        make.trailing().equalTo(frameView, LayoutAttribute::Leading);
        make.top().height().equalTo(frameView);
    });
    creatView([&](platform::ConstraintMaker& make) {  // below it
        make.leading().bottom().trailing().equalTo(*this);
        make.top().equalTo(frameView, LayoutAttribute::Bottom);
    });
    creatView([&](platform::ConstraintMaker& make) {  // right of it
        make.leading().equalTo(frameView, LayoutAttribute::Trailing);
        make.top().bottom().equalTo(frameView);
        make.trailing().equalTo(*this);
    });
}

void OVScanBarView::creatView(const std::function<void(platform::ConstraintMaker&)>& layout) {
    auto band = platform::View::create();
    // Grey level 0 with alpha 0.6: black that lets the camera picture show through.
    band->setBackgroundColor(platform::Color::white(0, 0.6));
    addSubview(band);
    band->makeConstraints(layout);
}

void OVScanBarView::backBtnAction(platform::Button&) {
    // The block is looked up at each tap, so it may be set or replaced after the overlay was
    // created.
    if (backBlock) backBlock();
}

void OVScanBarView::startAnimation() {
    double side = containerHeightConstraint_->constant();
    // With a side of 268 the top runs from -263 to 263. At the start the line's lower end is at
    // -223, well above the frame, and at the end just its first 5 points are still inside.
    scanLineTopConstraint_->setConstant(5 - side);
    // Applies the start position before the animation begins; without this pass the sweep would
    // start from wherever the line was last laid out.
    layoutIfNeeded();
    platform::animateWithDuration(1.5, 0, platform::AnimationOptionRepeat, [this, side] {
        scanLineTopConstraint_->setConstant(side - 5);
        // Changing a constant moves nothing by itself. The layout pass inside the block is what
        // turns the new position into an animated change.
        layoutIfNeeded();
    });
}
