#include "platform/ui/SearchBar.h"

#include "platform/ui/Label.h"

#include <algorithm>

namespace platform {

SearchBar::Appearance& SearchBar::appearance() {
    static Appearance a;
    return a;
}

SearchBar::SearchBar(Rect frame) : View(frame) {
    setBackgroundColor(Color::rgb255(201, 201, 206));
    field_ = TextField::create();
    field_->setBackgroundColor(Color::white());
    field_->layer().cornerRadius = 5;
    addSubview(field_);
    cancel_ = Button::create(ButtonType::System);
    cancel_->setTitle("Cancel");
    cancel_->setHidden(true);
    addSubview(cancel_);
    applyAppearance();
    layoutSubviews();
}

void SearchBar::setShowsCancelButton(bool shows) {
    cancel_->setHidden(!shows);
    setNeedsLayout();
    layoutSubviews();
}

void SearchBar::applyAppearance() {
    const Appearance& a = appearance();
    if (a.textFieldFont) field_->setFont(*a.textFieldFont);
    if (a.textFieldTextColor) field_->setTextColor(*a.textFieldTextColor);
    if (a.cancelTitle) cancel_->setTitle(*a.cancelTitle);
    if (a.cancelTitleFont) cancel_->titleLabel()->setFont(*a.cancelTitleFont);
}

void SearchBar::layoutSubviews() {
    const Size size = bounds().size;
    const double cancelWidth = showsCancelButton() ? 60 : 0;
    field_->setFrame({8, 8, std::max(0.0, size.width - 16 - cancelWidth), std::max(0.0, size.height - 16)});
    cancel_->setFrame({size.width - cancelWidth - 4, 0, cancelWidth, size.height});
}

}  // namespace platform
