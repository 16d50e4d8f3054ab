/*
 * Keeps a button's per-state values and shows those of the current state in three child views:
 * background, image and title. Setters and state changes go through refresh(), which copies the
 * values into the views and asks for layout. layoutSubviews() then takes the frames from the
 * overridable rectangle methods, two of which share place() for the side-by-side arrangement.
 * sizeThatFits() measures the same image and title without placing them.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace platform {

Button::Button(Rect frame, ButtonType type)
    : Control(frame),
      type_(type),
      backgroundView_(std::make_shared<ImageView>()),
      imageView_(std::make_shared<ImageView>()),
      titleLabel_(std::make_shared<Label>()) {
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    // Added first so that the background lies behind the image and the title.
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    titles_.set(state, std::move(title));
    refresh();
}
std::optional<std::string> Button::titleForState(unsigned state) const {
    return titles_.get(state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    titleColors_.set(state, color);
    refresh();
}
std::optional<Color> Button::titleColorForState(unsigned state) const {
    return titleColors_.get(state);
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    // A null image is turned into nullopt to erase the state's entry. Stored as a null pointer it
    // would count as a value and block the fallback to the Normal image.
    images_.set(state, image ? std::optional(std::move(image)) : std::nullopt);
    refresh();
}
std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    return images_.get(state).value_or(nullptr);
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    backgroundImages_.set(state, image ? std::optional(std::move(image)) : std::nullopt);
    refresh();
}
std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return backgroundImages_.get(state).value_or(nullptr);
}

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
    attributedTitles_.set(state, std::move(title));
    refresh();
}
std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
    return attributedTitles_.get(state);
}

Color Button::currentTitleColor() const {
    // The lookup already falls back to the Normal colour, so the type decides only when neither
    // the state nor Normal has one.
    if (auto c = titleColorForState(state())) return *c;
    return type_ == ButtonType::System ? tintColor() : Color::white();
}

void Button::stateDidChange() {
    refresh();
}

// Puts the current state's values into the parts.
void Button::refresh() {
    // The attributed lookup falls back to Normal too, so a Normal attributed title also wins over
    // a plain title set just for the current state.
    if (auto at = currentAttributedTitle()) {
        titleLabel_->setAttributedText(*at);
    } else {
        titleLabel_->setText(currentTitle().value_or(""));
        titleLabel_->setTextColor(currentTitleColor());
    }
    titleLabel_->setHidden(titleLabel_->text().empty());
    imageView_->setImage(currentImage());
    imageView_->setHidden(!imageView_->image());
    backgroundView_->setImage(currentBackgroundImage());
    backgroundView_->setHidden(!backgroundView_->image());
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

void Button::setContentEdgeInsets(const EdgeInsets& in) {
    contentInsets_ = in;
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

void Button::setTitleEdgeInsets(const EdgeInsets& in) {
    titleInsets_ = in;
    // Title and image insets move the parts but are not counted by sizeThatFits(), so the
    // intrinsic size stays valid here, unlike with the content insets.
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& in) {
    imageInsets_ = in;
    setNeedsLayout();
}

Size Button::titleSize() const {
    if (titleLabel_->text().empty()) return {0, 0};
    return titleLabel_->intrinsicContentSize();
}

Size Button::imageSize() const {
    auto img = currentImage();
    return img ? img->size() : Size{0, 0};
}

Rect Button::contentRectForBounds(const Rect& bounds) const {
    return bounds.inset(contentInsets_);
}

// Places image and title side by side within the content rectangle.
void Button::place(const Rect& content, Rect* imageOut, Rect* titleOut) const {
    Size img = imageSize();
    Size title = titleSize();
    Rect imageBox = content.inset(imageInsets_);
    Rect titleBox = content.inset(titleInsets_);
    auto h = contentHorizontalAlignment();
    auto v = contentVerticalAlignment();
    // The image keeps its full width and the title gets the rest: in a box 100 wide with an image
    // of 30, a title of 90 is cut to 70. The outer max keeps the width at zero when the image
    // alone overfills the box.
    title.width = std::max(0.0, std::min(title.width, titleBox.width() - img.width));
    // Fill widens only the title; the image is not stretched sideways.
    if (h == ContentHorizontalAlignment::Fill) title.width = std::max(0.0, titleBox.width() - img.width);
    double total = img.width + title.width;

    // Image and title are aligned as one group, but each in its own inset box. Centred in 0 to 100
    // with widths 20 and 40, the group starts at 20 and the title at 40. A left title inset of 10
    // then moves the title alone to 45, half the inset.
    auto x = [&](const Rect& box, double offsetInGroup, double width) {
        switch (h) {
            case ContentHorizontalAlignment::Left:
            case ContentHorizontalAlignment::Fill:
                return box.minX() + offsetInGroup;
            case ContentHorizontalAlignment::Right:
                return box.maxX() - total + offsetInGroup;
            case ContentHorizontalAlignment::Center:
                break;
        }
        (void)width;
        return box.midX() - total / 2 + offsetInGroup;
    };
    // Fill rewrites the height through the reference, so the caller must build its rectangle after
    // this call.
    auto y = [&](const Rect& box, double& height) {
        switch (v) {
            case ContentVerticalAlignment::Top:
                return box.minY();
            case ContentVerticalAlignment::Bottom:
                return box.maxY() - height;
            case ContentVerticalAlignment::Fill:
                height = box.height();
                return box.minY();
            case ContentVerticalAlignment::Center:
                break;
        }
        return box.midY() - height / 2;
    };
    if (imageOut) {
        double ih = img.height;
        double iy = y(imageBox, ih);
        *imageOut = {{x(imageBox, 0, img.width), iy}, {img.width, ih}};
    }
    if (titleOut) {
        // A title taller than its box is cut to the box height; the image keeps its own height
        // unless the alignment is Fill.
        double th = std::min(title.height, std::max(0.0, titleBox.height()));
        if (v == ContentVerticalAlignment::Fill) th = titleBox.height();
        double ty = y(titleBox, th);
        *titleOut = {{x(titleBox, img.width, title.width), ty}, {title.width, th}};
    }
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
    Rect r;
    place(contentRect, nullptr, &r);
    return r;
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
    Rect r;
    place(contentRect, &r, nullptr);
    return r;
}

void Button::layoutSubviews() {
    // A system button's default colour is its tint, which comes from its ancestors.
    if (!currentAttributedTitle()) titleLabel_->setTextColor(currentTitleColor());
    Rect content = contentRectForBounds(bounds());
    backgroundView_->setFrame(backgroundRectForBounds(bounds()));
    // Frames are taken through the virtual methods, so a subclass that overrides one moves that
    // part without replacing the layout.
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

Size Button::sizeThatFits(Size) const {
    Size img = imageSize();
    Size title = titleSize();
    Size bg;
    if (auto b = currentBackgroundImage()) bg = b->size();
    double w = img.width + title.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(img.height, title.height) + contentInsets_.top + contentInsets_.bottom;
    // The background image sets a minimum: 20 of image, 40 of title and 10 of inset on each side
    // need 80, but a background 100 wide makes it 100. The proposed size is ignored.
    return {std::max(w, bg.width), std::max(h, bg.height)};
}

}  // namespace platform
