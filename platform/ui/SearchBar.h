// A search bar: a search text field and an optional cancel button, 44 points high. The shared
// appearance (set through `SearchBar::appearance()`) styles the text fields and the cancel items
// of every search bar: bars made later take it at creation, bars already made when they next
// enter a window.
//
// The keyboard's search key tells the bar's delegate (searchBarSearchButtonClicked); the return
// key is of the search type unless set otherwise. A background image replaces the bar's ground (an
// empty image leaves the bar clear); without one the bar tint colours it. The field's text starts
// inset from the field's edge.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class SearchBar;

// Optional callbacks; held without owning, forgotten when the delegate is destroyed.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // The keyboard's search (return) key was pressed in the bar's field.
    virtual void searchBarSearchButtonClicked(SearchBar&) {}

private:
    friend class SearchBar;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class SearchBar : public View {
public:
    // The field's text starts this far in from its left edge (and ends as far from its right).
    static constexpr double kTextInset = 8;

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
    void setText(const std::string& text) { field_->setText(text); }

    SearchBarDelegate* delegate() const;
    void setDelegate(SearchBarDelegate* d);
    ReturnKeyType returnKeyType() const { return field_->returnKeyType(); }
    void setReturnKeyType(ReturnKeyType t) { field_->setReturnKeyType(t); }
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image);
    const std::optional<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> tint);
    void drawContent(Canvas& canvas) const override;

    void layoutSubviews() override;
    void didMoveToWindow() override { applyAppearance(); }

private:
    class FieldRelay;
    void applyAppearance();
    void updateGround();
    std::shared_ptr<FieldRelay> relay_;
    SearchBarDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    std::shared_ptr<Image> backgroundImage_;
    std::optional<Color> barTint_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
};

}  // namespace platform
