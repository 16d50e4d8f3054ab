/*
 * Builds a bar from a text field and a cancel button, and routes the field's return key to the
 * bar's delegate through a small relay object. Styles come from one shared Appearance, copied into
 * the bar at construction and again on window changes. The ground is either an image painted in
 * drawContent or a plain colour, and updateGround decides which whenever the image or the tint
 * changes.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace platform {

SearchBar::Appearance& SearchBar::appearance() {
    // Created on first use and shared by every bar. Changing it doesn't touch existing bars until
    // their applyAppearance runs.
    static Appearance a;
    return a;
}

namespace {

// The bar's field: its text (and placeholder) inset from both edges, inside any side views.
class SearchBarField : public TextField {
public:
    using TextField::TextField;
    Rect textRectForBounds(const Rect& bounds) const override {
        Rect r = TextField::textRectForBounds(bounds);
        // A left view already sets the text off from the edge, so only the right inset remains. A
        // base rect 300 wide becomes 284 without a left view and 292 with one.
        const double left = leftView() ? 0 : SearchBar::kTextInset;
        return {{r.minX() + left, r.minY()},
                {std::max(0.0, r.width() - left - SearchBar::kTextInset), r.height()}};
    }
};

const Color kSearchBarGround = Color::rgb255(201, 201, 206);

}  // namespace

// Tells the bar's delegate about the field's return key.
class SearchBar::FieldRelay : public TextFieldDelegate {
public:
    explicit FieldRelay(SearchBar& bar) : bar_(bar) {}
    bool textFieldShouldReturn(TextField&) override {
        // The delegate is looked up at each key press, so one set after construction is found and
        // a destroyed one is skipped.
        if (auto* d = bar_.delegate()) d->searchBarSearchButtonClicked(bar_);
        return true;
    }

private:
    SearchBar& bar_;
};

SearchBar::SearchBar(Rect frame) : View(frame) {
    setBackgroundColor(kSearchBarGround);
    field_ = std::make_shared<SearchBarField>();
    field_->setReturnKeyType(ReturnKeyType::Search);
    // The field is given a raw pointer, so the bar keeps the relay alive in relay_.
    relay_ = std::make_shared<FieldRelay>(*this);
    field_->setDelegate(relay_.get());
    field_->setBackgroundColor(Color::white());
    field_->layer().cornerRadius = 5;
    addSubview(field_);
    cancel_ = Button::create(ButtonType::System);
    cancel_->setTitle("Cancel");
    cancel_->setHidden(true);
    addSubview(cancel_);
    // Both subviews must exist by now, because styling and layout use them. Coming after the
    // default title, a shared cancelTitle replaces "Cancel".
    applyAppearance();
    layoutSubviews();
}

SearchBarDelegate* SearchBar::delegate() const {
    return delegateLife_.expired() ? nullptr : delegate_;
}

void SearchBar::setDelegate(SearchBarDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

void SearchBar::setBackgroundImage(std::shared_ptr<Image> image) {
    backgroundImage_ = std::move(image);
    updateGround();
}

void SearchBar::setBarTintColor(std::optional<Color> tint) {
    // A tint set while an image is present is stored and shows once the image is removed.
    barTint_ = tint;
    updateGround();
}

void SearchBar::updateGround() {
    // A background image is drawn instead of the ground colour; the tint colours a bar without one.
    if (backgroundImage_)
        setBackgroundColor(Color::clear());
    else
        setBackgroundColor(barTint_.value_or(kSearchBarGround));
}

void SearchBar::drawContent(Canvas& canvas) const {
    if (backgroundImage_ && backgroundImage_->size().width > 0 && backgroundImage_->size().height > 0)
        canvas.drawImage(*backgroundImage_, bounds());
}

void SearchBar::setShowsCancelButton(bool shows) {
    cancel_->setHidden(!shows);
    setNeedsLayout();
    // Laid out at once, so the frames are right when the call returns.
    layoutSubviews();
}

void SearchBar::applyAppearance() {
    const Appearance& a = appearance();
    // Unset entries leave the bar's current style alone, so clearing an entry later doesn't undo
    // it. Set entries overwrite a style given to this bar directly the next time this runs.
    if (a.textFieldFont) field_->setFont(*a.textFieldFont);
    if (a.textFieldTextColor) field_->setTextColor(*a.textFieldTextColor);
    if (a.cancelTitle) cancel_->setTitle(*a.cancelTitle);
    if (a.cancelTitleFont) cancel_->titleLabel()->setFont(*a.cancelTitleFont);
}

void SearchBar::layoutSubviews() {
    const Size size = bounds().size;
    const double cancelWidth = showsCancelButton() ? 60 : 0;
    // In a bar 375 by 44 the field is 359 by 28; with the cancel button shown it is 299 wide and
    // ends at 307, and the button spans 311 to 371.
    field_->setFrame({8, 8, std::max(0.0, size.width - 16 - cancelWidth), std::max(0.0, size.height - 16)});
    cancel_->setFrame({size.width - cancelWidth - 4, 0, cancelWidth, size.height});
}

}  // namespace platform
