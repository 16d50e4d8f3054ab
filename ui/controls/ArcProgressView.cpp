/*
 * Draws a busy indicator with one shape layer that is moved by layer animations alone. The layer
 * and the animations are built on first request and then kept, so a later start reuses them.
 * Starting runs two animations side by side: a group that lets the arc grow and shrink, and a
 * rotation of the whole layer.
 */
#include "ui/controls/ArcProgressView.h"

#include "platform/core/Log.h"

#include <cmath>
#include <limits>

namespace {
constexpr std::string_view kArcProgressViewTag = "ui.spinner";
// The platform's "endless": the largest single-precision float as a repeat count.
constexpr double kEndless = std::numeric_limits<float>::max();

// From 0 to `to`, ease-in-ease-out, repeating without end and kept on the layer.
std::shared_ptr<platform::BasicAnimation> endless(const char* keyPath, double to, double duration) {
    auto a = platform::BasicAnimation::create(keyPath);
    a->fromValue = 0.0;
    a->toValue = to;
    a->duration = duration;
    a->repeatCount = kEndless;
    a->removedOnCompletion = false;
    a->timingFunction = platform::TimingFunction::EaseInEaseOut;
    return a;
}

platform::Rect centredSquare(platform::Point centre, double side) {
    return {{centre.x - side / 2, centre.y - side / 2}, {side, side}};
}
}  // namespace

std::shared_ptr<ArcProgressView> ArcProgressView::create() {
    return initWithProgressIndicatorStyle(0);
}

std::shared_ptr<ArcProgressView> ArcProgressView::initWithProgressIndicatorStyle(int64_t style) {
    if (style != 0 && style != 1) {
        platform::logWarn(kArcProgressViewTag, "unknown spinner style {} made small", style);
        style = 0;
    }
    double side = style == 1 ? 40 : 22;
    auto view = std::make_shared<ArcProgressView>(platform::Rect{{0, 0}, {side, side}});
    // Must follow construction: the constructor centres a 22-point layer in the frame, at (9, 9)
    // for side 40, and style 1 then widens it about that centre to (0, 0, 40, 40).
    view->setProgressIndicatorStyle(style);
    return view;
}

ArcProgressView::ArcProgressView(platform::Rect frame) : View(frame) {
    layer().addSublayer(progressLayer());
}

const std::shared_ptr<platform::ShapeLayer>& ArcProgressView::progressLayer() {
    if (!progressLayer_) {
        progressLayer_ = platform::ShapeLayer::create();
        platform::Size size = frame().size;
        progressLayer_->frame = centredSquare({size.width / 2, size.height / 2}, 22);
        // The radius leaves room for half the line width: 10.5 + 0.5 = 11, so the stroke just fits
        // the 22-point square.
        progressLayer_->path = platform::ShapeLayer::Arc{{11, 11}, 10.5, 0, 2 * M_PI, true};
        progressLayer_->fillColor = platform::Color::clear();
        progressLayer_->lineWidth = 1;
        progressLayer_->strokeColor = platform::Color::lightGray();
        progressLayer_->strokeStart = 0;
        progressLayer_->strokeEnd = 0;
        progressLayer_->lineCap = platform::LineCap::Round;
    }
    return progressLayer_;
}

void ArcProgressView::setProgressIndicatorStyle(int64_t style) {
    style_ = style;
    if (style != 1) return;
    auto& arc = progressLayer();
    arc->frame = centredSquare({arc->frame.midX(), arc->frame.midY()}, 40);
    // A full turn that begins at -90 degrees, the top, instead of at the right. Radius 19 plus
    // half the line of 2 gives 20, which just fills the 40-point square.
    arc->path = platform::ShapeLayer::Arc{{20, 20}, 19, -M_PI / 2, 3 * M_PI / 2, true};
    arc->lineWidth = 2;
}

void ArcProgressView::setStrokeColor(const platform::Color& color) {
    strokeColor_ = color;
    progressLayer()->strokeColor = color;
}

const std::shared_ptr<platform::BasicAnimation>& ArcProgressView::rotateAnimation() {
    if (!rotate_) rotate_ = endless("transform.rotation.z", 2 * M_PI, 1.0);
    return rotate_;
}

const std::shared_ptr<platform::BasicAnimation>& ArcProgressView::strokeAnimatinEnd() {
    if (!strokeEnd_) {
        strokeEnd_ = endless("strokeEnd", 0.95, 2.0);
        strokeEnd_->fillMode = platform::FillMode::Forwards;
    }
    return strokeEnd_;
}

const std::shared_ptr<platform::BasicAnimation>& ArcProgressView::strokeAnimatinStart() {
    if (!strokeStart_) {
        strokeStart_ = endless("strokeStart", 0.95, 1.0);
        // Counted from the start of the group. The tail waits 1 s while the head runs ahead, then
        // covers the same 0 to 0.95 in the remaining 1 s, so both meet at 2 s and the arc closes
        // to nothing before the next round.
        strokeStart_->beginTime = 1.0;
        strokeStart_->fillMode = platform::FillMode::Forwards;
    }
    return strokeStart_;
}

const std::shared_ptr<platform::AnimationGroup>& ArcProgressView::animationGroup() {
    if (!group_) {
        group_ = platform::AnimationGroup::create();
        group_->animations = {strokeAnimatinStart(), strokeAnimatinEnd()};
        // Spans the head's 2 s and the tail's 1 s wait plus 1 s run; a shorter group would cut the
        // chase off before the tail catches up.
        group_->duration = 2.0;
        group_->repeatCount = kEndless;
        group_->timingFunction = platform::TimingFunction::EaseInEaseOut;
    }
    return group_;
}

void ArcProgressView::startProgressAnimating() {
    platform::addAnimation(*progressLayer(), animationGroup(), "group");
    platform::addAnimation(*progressLayer(), rotateAnimation(), "rotate");
}

void ArcProgressView::stopProgressAnimating() {
    platform::removeAllAnimations(*progressLayer());
}
