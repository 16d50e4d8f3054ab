// The app's text field: an optional left and right image, a coloured placeholder, a bottom line
// and two looks chosen by fieldImageStyle: 0, a white box with corner radius 3 whose text starts
// 8 points in (any left image dropped); otherwise a clear field with a 30-point left icon over a
// d8d8d8 underline. setPwdBtn adds an eye button that shows and hides a secure text.
//
// A placeholder given as nothing leaves the field without one.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OVTextFieldImage : public platform::TextField {
public:
    static platform::Color defaultPlaceholderColor();  // c9c9c9

    static std::shared_ptr<OVTextFieldImage> create(
        platform::Rect frame, const std::optional<std::string>& leftName,
        const std::optional<std::string>& placeholder,
        const platform::Color& placeholderColor = defaultPlaceholderColor());
    // A field with no look yet; style it with setupLeftImageName.
    explicit OVTextFieldImage(platform::Rect frame = {}) : platform::TextField(frame) {}
    std::string className() const override { return "OVTextFieldImage"; }

    void setup(const std::optional<std::string>& leftName, const std::optional<std::string>& placeholder,
               const platform::Color& placeholderColor);
    // Images are looked up by name in the app's images; a name that finds none shows nothing.
    void setupLeftImageName(const std::optional<std::string>& leftName,
                            const std::optional<std::string>& rightName,
                            const std::optional<std::string>& placeholder,
                            const platform::Color& placeholderColor);

    int64_t fieldImageStyle() const { return fieldImageStyle_; }
    void setFieldImageStyle(int64_t style);
    const std::shared_ptr<platform::View>& line() const { return line_; }
    void setLineColor(const platform::Color& color);

    // An eye button (normal image while hidden, selected image while shown) as the right view.
    // The field's secure entry is the caller's to set.
    void setPwdBtn(std::shared_ptr<platform::Image> normal, std::shared_ptr<platform::Image> selected);
    // Flips secure entry keeping the text, switches to the ASCII keyboard, and shows the new
    // state in the button's selected state (selected: the text is visible).
    virtual void passwordBtnAction(platform::Button& sender);

    platform::Rect leftViewRectForBounds(const platform::Rect& bounds) const override;
    platform::Rect rightViewRectForBounds(const platform::Rect& bounds) const override;

protected:
    // Flips secure entry, keeping the text and choosing the ASCII keyboard; answers whether the
    // text was hidden before.
    bool toggleSecureKeepingText();

private:
    int64_t fieldImageStyle_ = 0;
    std::shared_ptr<platform::View> line_;
};

// An OVTextFieldImage that starts secure and carries an eye button showing the image named
// normalImage while the text is hidden and highlightedImage while it is visible.
class OVPasswordTextFieldImage : public OVTextFieldImage {
public:
    static platform::Color defaultPlaceholderColor();  // 999999

    static std::shared_ptr<OVPasswordTextFieldImage> create(platform::Rect frame,
                                                            const std::optional<std::string>& leftName,
                                                            const std::optional<std::string>& placeholder,
                                                            const std::string& normalImage,
                                                            const std::string& highlightedImage) {
        return create(frame, leftName, placeholder, defaultPlaceholderColor(), normalImage, highlightedImage);
    }
    static std::shared_ptr<OVPasswordTextFieldImage> create(platform::Rect frame,
                                                            const std::optional<std::string>& leftName,
                                                            const std::optional<std::string>& placeholder,
                                                            const platform::Color& placeholderColor,
                                                            const std::string& normalImage,
                                                            const std::string& highlightedImage);
    using OVTextFieldImage::OVTextFieldImage;
    std::string className() const override { return "OVPasswordTextFieldImage"; }

    const std::string& normalImage() const { return normalImage_; }
    const std::string& highlightedImage() const { return highlightedImage_; }
    // As the base, but the state shows in the button's normal image.
    void passwordBtnAction(platform::Button& sender) override;
    // 30 points wide, 15 clear of the right edge.
    platform::Rect rightViewRectForBounds(const platform::Rect& bounds) const override;

private:
    std::string normalImage_;
    std::string highlightedImage_;
};
