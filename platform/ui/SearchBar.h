// A search bar: a search text field and an optional cancel button, 44 points high. The shared
// appearance (set through `SearchBar::appearance()`) styles the text fields and the cancel items
// of every search bar: bars made later take it at creation, bars already made when they next
// enter a window.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class SearchBar : public View {
public:
    struct Appearance {
        std::optional<Font> textFieldFont;
        std::optional<Color> textFieldTextColor;
        std::optional<std::string> cancelTitle;
        std::optional<Font> cancelTitleFont;  // the cancel item's title text attributes, normal state
    };
    static Appearance& appearance();

    static std::shared_ptr<SearchBar> create(Rect frame = {}) { return std::make_shared<SearchBar>(frame); }
    explicit SearchBar(Rect frame = {});

    const std::shared_ptr<TextField>& searchField() const { return field_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancel_; }
    bool showsCancelButton() const { return !cancel_->isHidden(); }
    void setShowsCancelButton(bool shows);
    void setPlaceholder(std::string text) { field_->setPlaceholder(std::move(text)); }
    std::string text() const { return field_->text(); }

    void layoutSubviews() override;
    void didMoveToWindow() override { applyAppearance(); }

private:
    void applyAppearance();
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
};

}  // namespace platform
