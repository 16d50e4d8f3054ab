/*
 * Keeps a placeholder label in step with an editable text. The factory makes the view its own
 * delegate, each reported change runs cancelPlaceholder, and that sets the label's hidden state
 * from whether the text is empty.
 */
#include "app/profile/MineFeedbackTextView.h"

#include "platform/ui/Screen.h"

std::shared_ptr<MineFeedbackTextView> MineFeedbackTextView::create(platform::Rect frame) {
    auto view = std::make_shared<MineFeedbackTextView>(frame);
    // Wired here and not in the constructor, so a view made directly has neither its delegate nor
    // the label among its subviews.
    view->setDelegate(view.get());
    view->addSubview(view->feedbackPlaceholderLabel());
    const double width = platform::Screen::main().bounds().width() - 56;
    view->feedbackPlaceholderLabel()->setFrame({8, 8, width, 18});
    return view;
}

MineFeedbackTextView::MineFeedbackTextView(platform::Rect frame) : platform::TextView(frame) {}

const std::shared_ptr<platform::Label>& MineFeedbackTextView::feedbackPlaceholderLabel() {
    if (!placeholderLabel_) {
        placeholderLabel_ = platform::Label::create();
        placeholderLabel_->setBackgroundColor(platform::Color::white());
        placeholderLabel_->setNumberOfLines(0);
        placeholderLabel_->setFont(platform::Font::systemFont(15));
        placeholderLabel_->setTextColor(platform::Color::white(0.5, 1.0));
    }
    return placeholderLabel_;
}

void MineFeedbackTextView::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    auto label = feedbackPlaceholderLabel();
    label->setText(text);
    auto frame = label->frame();
    // Measured at the label's current width, so create must have set the frame first: a 375-wide
    // screen gives 319.
    frame.size.height = label->sizeThatFits({frame.size.width, 0}).height;
    label->setFrame(frame);
}

void MineFeedbackTextView::cancelPlaceholder() {
    feedbackPlaceholderLabel()->setHidden(!text().empty());
}
