// A text view with a placeholder label of its own (white background, any number of lines, system
// font 15, grey), 8 below its top and 8 from its left, as wide as the screen less 56: shown while
// the view is empty, hidden while it holds text. It hears its own edits as its own delegate; the
// platform posts no text-change notification of text views.
//
//   auto text = MineFeedbackTextView::create({0, 0, 355, 120});
//   text->setPlaceholder("请输入您的意见");
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <string>

class MineFeedbackTextView : public platform::TextView, public platform::TextViewDelegate {
public:
    static std::shared_ptr<MineFeedbackTextView> create(platform::Rect frame = {});
    explicit MineFeedbackTextView(platform::Rect frame = {});
    std::string className() const override { return "MineFeedbackTextView"; }

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text);
    const std::shared_ptr<platform::Label>& feedbackPlaceholderLabel();

    // Shows the placeholder while the view is empty, hides it otherwise.
    void cancelPlaceholder();
    void textViewDidChange(platform::TextView&) override { cancelPlaceholder(); }

private:
    std::string placeholder_;
    std::shared_ptr<platform::Label> placeholderLabel_;
};
