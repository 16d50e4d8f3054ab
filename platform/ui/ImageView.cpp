/*
 * Chooses what to show from stored state and the shared monotonic clock, then places it in the
 * bounds. Nothing ticks here: setters and startAnimating() only record images and start times, and
 * each drawing asks displayedImage() for the frame due at that moment and imageRect() for its
 * rectangle. A run with a repeat count therefore ends by time passing, without a call to
 * stopAnimating().
 */
#include "platform/ui/ImageView.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"

#include <cmath>

namespace platform {

// The base takes its size from the parameter before the body moves the pointer away.
ImageView::ImageView(std::shared_ptr<Image> image) : View(Rect{{0, 0}, image ? image->size() : Size{}}) {
    setUserInteractionEnabled(false);
    setImage(std::move(image));
}

ImageView::ImageView(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    // Compared before image_ is replaced, as the old size is gone afterwards. No image counts as a
    // zero size.
    bool sizeChanged = (image ? image->size() : Size{}) != (image_ ? image_->size() : Size{});
    image_ = std::move(image);
    imageShownAt_ = Clock::shared().monotonic();
    if (sizeChanged) invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
    // Nulls must go first: the default cycle length is derived from the list's length, and a list
    // of nulls alone has to count as empty and stop the run.
    std::erase(images, nullptr);
    animationImages_ = std::move(images);
    if (animationImages_.empty()) animating_ = false;
}

void ImageView::setAnimationDuration(double seconds) {
    // NaN passes the < 0 test, hence the isfinite check. The earlier duration stays in force.
    if (!std::isfinite(seconds) || seconds < 0) {
        logWarn("ui.imageview", "animation duration {} ignored", seconds);
        return;
    }
    animationDuration_ = seconds;
}

void ImageView::setAnimationRepeatCount(int count) {
    animationRepeatCount_ = std::max(0, count);
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    // Calling this during a run starts it again from the first image.
    animationStart_ = Clock::shared().monotonic();
}

void ImageView::stopAnimating() {
    animating_ = false;
}

bool ImageView::isAnimating() const {
    if (animating_) {
        if (animationRepeatCount_ == 0) return true;
        // With duration 0, 15 images give a cycle of 0.5 s, so a repeat count of 2 plays for 1 s.
        double cycle = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
        return Clock::shared().monotonic() - animationStart_ < cycle * animationRepeatCount_;
    }
    return image_ && image_->frames().size() > 1;
}

std::shared_ptr<Image> ImageView::frameAt(const std::vector<std::shared_ptr<Image>>& frames, double duration,
                                          double elapsed) {
    if (frames.empty()) return nullptr;
    double cycle = duration > 0 ? duration : frames.size() / 30.0;
    // Wraps elapsed time into one cycle, which is positive because frames is not empty. With 4
    // frames over 2 s, elapsed 2.6 leaves t = 0.6, and 0.6 / 2 * 4 = 1.2 picks index 1.
    double t = std::fmod(std::max(0.0, elapsed), cycle);
    auto index = static_cast<size_t>(t / cycle * static_cast<double>(frames.size()));
    // Keeps the index in range should rounding bring it up to the frame count.
    return frames[std::min(index, frames.size() - 1)];
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    double now = Clock::shared().monotonic();
    // animating_ is tested separately because isAnimating() is also true for a multi-frame image_
    // while animationImages_ may be empty.
    if (animating_ && isAnimating())
        return frameAt(animationImages_, animationDuration_, now - animationStart_);
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    if (image_ && image_->frames().size() > 1)
        return frameAt(image_->frames(), image_->duration(), now - imageShownAt_);
    return image_;
}

Size ImageView::sizeThatFits(Size) const {
    return image_ ? image_->size() : Size{};
}

Size ImageView::intrinsicContentSize() const {
    if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return image_->size();
}

Rect ImageView::imageRect(Size s) const {
    Rect b = bounds();
    auto centred = [&](Size size) { return Rect::fromCenter(b.center(), size); };
    // A zero side gives scale 0 instead of a division by zero. For a 200x100 image in 100x100
    // bounds, sx is 0.5 and sy is 1: aspect fit gives 100x50, aspect fill 200x100, which overhangs
    // left and right.
    double sx = s.width > 0 ? b.width() / s.width : 0, sy = s.height > 0 ? b.height() / s.height : 0;
    switch (contentMode()) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return b;
        case ContentMode::ScaleAspectFit:
            return centred({s.width * std::min(sx, sy), s.height * std::min(sx, sy)});
        case ContentMode::ScaleAspectFill:
            return centred({s.width * std::max(sx, sy), s.height * std::max(sx, sy)});
        case ContentMode::Center:
            return centred(s);
        case ContentMode::Top:
            return {{b.midX() - s.width / 2, b.minY()}, s};
        case ContentMode::Bottom:
            return {{b.midX() - s.width / 2, b.maxY() - s.height}, s};
        case ContentMode::Left:
            return {{b.minX(), b.midY() - s.height / 2}, s};
        case ContentMode::Right:
            return {{b.maxX() - s.width, b.midY() - s.height / 2}, s};
        case ContentMode::TopLeft:
            return {b.origin, s};
        case ContentMode::TopRight:
            return {{b.maxX() - s.width, b.minY()}, s};
        case ContentMode::BottomLeft:
            return {{b.minX(), b.maxY() - s.height}, s};
        case ContentMode::BottomRight:
            return {{b.maxX() - s.width, b.maxY() - s.height}, s};
    }
    return b;
}

void ImageView::drawContent(Canvas& canvas) const {
    if (auto img = displayedImage()) canvas.drawImage(*img, imageRect(img->size()));
}

}  // namespace platform
