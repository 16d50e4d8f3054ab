// The live library's text field: 16-point 333333 text, a coloured placeholder and a thin white
// bottom line. Its left name label is given no width, so no name shows and the text starts at
// the left edge.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

class OVTextField : public platform::TextField {
public:
    static platform::Color defaultPlaceholderColor();  // c9c9c9

    static std::shared_ptr<OVTextField> create(
        platform::Rect frame, const std::optional<std::string>& leftName,
        const std::optional<std::string>& placeholder,
        const platform::Color& placeholderColor = defaultPlaceholderColor());
    explicit OVTextField(platform::Rect frame = {}) : platform::TextField(frame) {}
    std::string className() const override { return "OVTextField"; }

    void setup(const std::optional<std::string>& leftName, const std::optional<std::string>& placeholder,
               const platform::Color& placeholderColor);
    platform::Rect leftViewRectForBounds(const platform::Rect& bounds) const override;
};

// An OVTextField that starts secure with an eye button: showing the text switches its image to
// highlightedImage and begins editing; hiding it switches back to normalImage.
class OVPasswordTextField : public OVTextField {
public:
    static std::shared_ptr<OVPasswordTextField> create(platform::Rect frame,
                                                       const std::optional<std::string>& leftName,
                                                       const std::optional<std::string>& placeholder,
                                                       const std::string& normalImage,
                                                       const std::string& highlightedImage) {
        return create(frame, leftName, placeholder, defaultPlaceholderColor(), normalImage, highlightedImage);
    }
    static std::shared_ptr<OVPasswordTextField> create(platform::Rect frame,
                                                       const std::optional<std::string>& leftName,
                                                       const std::optional<std::string>& placeholder,
                                                       const platform::Color& placeholderColor,
                                                       const std::string& normalImage,
                                                       const std::string& highlightedImage);
    using OVTextField::OVTextField;
    std::string className() const override { return "OVPasswordTextField"; }

    const std::string& normalImage() const { return normalImage_; }
    const std::string& highlightedImage() const { return highlightedImage_; }
    void passwordBtnAction(platform::Button& sender);
    // A 30-point square at the top right.
    platform::Rect rightViewRectForBounds(const platform::Rect& bounds) const override;

private:
    std::string normalImage_;
    std::string highlightedImage_;
};
