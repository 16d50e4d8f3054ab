#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

namespace platform {

ImageView::ImageView(std::shared_ptr<Image> image) : View(Rect{{0, 0}, image ? image->size() : Size{}}) {
    setUserInteractionEnabled(false);
    setImage(std::move(image));
}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::refreshContents() { layer().contents = highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

void ImageView::setImage(std::shared_ptr<Image> image) {
    bool sizeChanged = (image ? image->size() : Size{}) != (image_ ? image_->size() : Size{});
    image_ = std::move(image);
    imageShownAt_ = Clock::shared().monotonic();
    refreshContents();
    if (sizeChanged) invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
    refreshContents();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    refreshContents();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images) {
    std::erase(images, nullptr);
    animationImages_ = std::move(images);
    if (animationImages_.empty()) animating_ = false;
}

void ImageView::setAnimationDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        logWarn("ui.imageview", "animation duration {} ignored", seconds);
        return;
    }
    animationDuration_ = seconds;
}

void ImageView::setAnimationRepeatCount(int count) { animationRepeatCount_ = std::max(0, count); }

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    animationStart_ = Clock::shared().monotonic();
}

void ImageView::stopAnimating() { animating_ = false; }

bool ImageView::isAnimating() const {
    if (animating_) {
        if (animationRepeatCount_ == 0) return true;
        double cycle = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
        return Clock::shared().monotonic() - animationStart_ < cycle * animationRepeatCount_;
    }
    return image_ && image_->frames().size() > 1;
}

std::shared_ptr<Image> ImageView::frameAt(const std::vector<std::shared_ptr<Image>>& frames, double duration,
                                          double elapsed) {
    if (frames.empty()) return nullptr;
    double cycle = duration > 0 ? duration : frames.size() / 30.0;
    double t = std::fmod(std::max(0.0, elapsed), cycle);
    auto index = static_cast<size_t>(t / cycle * static_cast<double>(frames.size()));
    return frames[std::min(index, frames.size() - 1)];
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    double now = Clock::shared().monotonic();
    if (animating_ && isAnimating()) return frameAt(animationImages_, animationDuration_, now - animationStart_);
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    if (image_ && image_->frames().size() > 1) return frameAt(image_->frames(), image_->duration(), now - imageShownAt_);
    return image_;
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Size ImageView::intrinsicContentSize() const {
    if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return image_->size();
}

}  // namespace platform
