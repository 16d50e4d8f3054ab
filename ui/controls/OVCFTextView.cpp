/*
 * Lays image views over the small attachments of a text, finding each place by selecting the
 * attachment and asking the text view for its rectangle.
 */
#include "ui/controls/OVCFTextView.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "ui/controls/OVCFTextAttachment.h"

void OVCFTextView::setAttributedText(const platform::AttributedString& text) {
    // The base class takes the text first, because the rectangles below must come from the new
    // text.
    TextView::setAttributedText(text);
    // A copy of the list, so removing views does not disturb the loop.
    auto subs = subviews();
    for (auto& v : subs)
        if (platform::as<platform::ImageView>(v)) v->removeFromSuperview();

    const platform::Rect emoticon{{0, 0}, {20, 20}};
    auto attachments = attributedText().attachments();
    for (auto it = attachments.rbegin(); it != attachments.rend(); ++it) {
        // The bounds must match exactly; OVCFTextModel gives its attachments this same rectangle,
        // and a change there must be made here too.
        if (!it->second || it->second->bounds != emoticon) continue;
        setSelectedRange(it->first);
        platform::Rect r = firstRectForRange(selectedRange());
        auto overlay = platform::ImageView::create();
        // For a line rectangle at y 100 with height 30, the overlay starts at 110 and ends at 130,
        // the line's bottom.
        overlay->setFrame({{r.x(), r.y() + r.height() - 20}, {20, 20}});
        if (auto gif = std::dynamic_pointer_cast<OVCFTextAttachment>(it->second);
            gif && !gif->gifName().empty())
            overlay->setImage(platform::Image::named(gif->gifName()));
        addSubview(overlay);
    }
    setSelectedRange({0, 0});
}
