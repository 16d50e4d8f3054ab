// A button: per-state title, attributed title, title colour, image and background image; a title
// label and an image view laid out inside the content insets by the content alignment and the
// title and image insets; target-action from Control.
//
// Per-state properties are stored for a state value (ControlStateNormal, Highlighted, Selected,
// Disabled or a combination such as Selected | Highlighted) and read with a fallback: a state
// without its own value shows the Normal one. The current values follow state() at once
// (titleLabel()->text(), imageView()->image() …); frames follow at the next layout pass.
//
//   auto done = platform::Button::create();
//   done->setTitle("知道了");
//   done->setTitleColor(platform::Color::white());
//   done->setTitleColor(platform::Color::lightGray(), platform::ControlStateHighlighted);
//   done->titleLabel()->setFont(platform::Font::systemFont(16));
//   done->addTarget(this, &CountDownView::done, platform::ControlEventTouchUpInside);
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Custom: white titles unless set. System: titles in the tint colour unless set.
enum class ButtonType { Custom, System };

class Button : public Control {
public:
    static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, Rect frame = {}) {
        return std::make_shared<Button>(frame, type);
    }
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    std::string className() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }

    // ---- Per-state properties (nullopt / nullptr removes the state's own value) ----------
    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    // An attributed title wins over the plain title of the same state.
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = ControlStateNormal);
    std::optional<AttributedString> attributedTitleForState(unsigned state) const;

    // The values for state().
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }
    std::optional<AttributedString> currentAttributedTitle() const {
        return attributedTitleForState(state());
    }

    // ---- Parts and layout -----------------------------------------------------------------
    // The title label (set its font here) and the image view; they take no touches.
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    // The view behind both that shows the background image, filling the bounds.
    const std::shared_ptr<ImageView>& backgroundImageView() const { return backgroundView_; }

    const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& in);
    const EdgeInsets& titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& in);
    const EdgeInsets& imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& in);

    // Overridable geometry, in the button's bounds coordinates. The image sits before the title;
    // together they are placed by the content alignment within the content rectangle inset by
    // each one's own insets.
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;
    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }

    void layoutSubviews() override;
    // Image plus title plus the content insets.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    // A glow under the touch while highlighted; headless, it is kept for screens and tests to read.
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }

protected:
    void stateDidChange() override;

private:
    template <class T>
    struct PerState {
        std::map<unsigned, T> values;
        void set(unsigned state, std::optional<T> v) {
            if (v)
                values[state] = std::move(*v);
            else
                values.erase(state);
        }
        std::optional<T> get(unsigned state) const {
            auto it = values.find(state);
            if (it == values.end()) it = values.find(ControlStateNormal);
            return it == values.end() ? std::nullopt : std::optional<T>(it->second);
        }
    };
    void refresh();
    Size titleSize() const;
    Size imageSize() const;
    void place(const Rect& content, Rect* image, Rect* title) const;

    ButtonType type_;
    PerState<std::string> titles_;
    PerState<Color> titleColors_;
    PerState<std::shared_ptr<Image>> images_;
    PerState<std::shared_ptr<Image>> backgroundImages_;
    PerState<AttributedString> attributedTitles_;
    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool showsTouch_ = false;
};

}  // namespace platform
