// An image view: shows an image (or its highlighted image) drawn by the view's content mode, and
// plays animations — a list of images over a duration, or an animated image (a GIF) by itself.
// Animation frames follow the shared Clock, so on the virtual clock a test advances time and
// reads displayedImage(). Takes no touches by default.
//
//   auto avatar = platform::ImageView::create(platform::Image::named("头像"));
//   avatar->setContentMode(platform::ContentMode::ScaleAspectFill);
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform {

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(std::shared_ptr<Image> image = nullptr) {
        return std::make_shared<ImageView>(std::move(image));
    }
    // Sized to the image (zero frame without one).
    explicit ImageView(std::shared_ptr<Image> image = nullptr);
    explicit ImageView(Rect frame);
    std::string className() const override { return "ImageView"; }

    const std::shared_ptr<Image>& image() const { return image_; }
    // An animated image starts playing at once (and loops) while the view shows it.
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

    // Frame animation: images shown one after another over animationDuration (0: 1/30 s per
    // image), animationRepeatCount times (0: without end), between startAnimating and
    // stopAnimating; afterwards the view shows `image` again.
    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds);
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count);
    void startAnimating();
    void stopAnimating();
    // True while animation images play (or an animated image is shown).
    bool isAnimating() const;

    // What the view shows now: the current animation frame, else the (highlighted) image.
    std::shared_ptr<Image> displayedImage() const;
    // Where an image of that size is drawn in the bounds, by the content mode.
    Rect imageRect(Size imageSize) const;
    void drawContent(Canvas& canvas) const override;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

private:
    static std::shared_ptr<Image> frameAt(const std::vector<std::shared_ptr<Image>>& frames, double duration,
                                          double elapsed);

    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
    double imageShownAt_ = 0;
};

}  // namespace platform
