/*
 * Builds a new label on each call and hands it to the text view; its font is fixed, so it does not
 * follow the text view's own.
 */
#include "platform/ui/Label.h"
#include "ui/extensions/UITextView+OrVi_Placeholder.h"

namespace OrVi_Placeholder {

void setPlaceholder(platform::TextView& textView, std::string_view placeholder,
                    const platform::Color& color) {
    auto label = platform::Label::create();
    label->setText(placeholder);
    label->setNumberOfLines(1);
    label->setTextColor(color);
    label->setFont(platform::Font::systemFont(14));
    textView.setPlaceholderLabel(label);  // adds it as a subview
}

}  // namespace OrVi_Placeholder
