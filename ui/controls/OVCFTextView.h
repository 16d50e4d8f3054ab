// A text view that shows emoticon text (OVCFTextModel): over every 20 × 20 attachment it lays an
// image view playing the attachment's GIF, bottom-aligned with the attachment's line.
#pragma once

#include "platform/ui/TextView.h"

#include <memory>

class OVCFTextView : public platform::TextView {
public:
    static std::shared_ptr<OVCFTextView> create(platform::Rect frame = {}) {
        return std::make_shared<OVCFTextView>(frame);
    }
    using TextView::TextView;
    std::string className() const override { return "OVCFTextView"; }

    // Shows the text, drops every image view among the subviews and lays new ones over the 20 × 20
    // attachments (walking from the end), then leaves the empty selection at 0.
    void setAttributedText(const platform::AttributedString& text);
};
