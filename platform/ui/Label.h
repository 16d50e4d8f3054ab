// A text label: plain or attributed text in a font and colour, aligned, on a number of lines
// (0: any) with a line-break mode, optionally shrinking its font to fit its width. Measures with
// the deterministic metrics of Font.h. Takes no touches by default.
//
//   auto title = platform::Label::create();
//   title->setText("距开课还剩");
//   title->setFont(platform::Font::systemFont(15));
//   title->setTextAlignment(platform::TextAlignment::Center);
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class Label : public View {
public:
    static std::shared_ptr<Label> create(Rect frame = {}) { return std::make_shared<Label>(frame); }
    explicit Label(Rect frame = {});
    std::string className() const override { return "Label"; }

    // Setting the text drops any attributed text; setting attributed text sets the text to its
    // characters. Setting font, colour or alignment applies to the whole attributed text.
    const std::string& text() const { return text_; }
    void setText(std::string_view text);
    // The attributed text (the plain text in the label's font and colour when none was set).
    AttributedString attributedText() const;
    void setAttributedText(const AttributedString& text);
    bool hasAttributedText() const { return attributed_.has_value(); }

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    // Smallest scale the shrinking may reach (0: no limit).
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double f);
    // Width at which a multi-line label wraps for its intrinsic size (0: its current width).
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double w);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    // The font as drawn: the label's font, shrunk to fit the width when adjusting.
    Font displayFont() const;
    // The lines as drawn in the current bounds (wrapped, limited and truncated).
    TextLayout displayedLayout() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    // Drawing goes through two steps a subclass may replace: the rectangle the text takes in
    // some bounds (at the bounds' origin and width, as high as its lines, at most `lines` of them,
    // 0: any, and never higher than the bounds), and the drawing of the text in a rectangle,
    // vertically centred there. drawContent draws in the bounds (nothing when they have no area).
    virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
    virtual void drawTextInRect(Canvas& canvas, const Rect& rect) const;
    void drawContent(Canvas& canvas) const override;

private:
    void textChanged();
    Size measure(double width) const;
    Size measure(double width, int lines) const;

    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    double preferredMaxWidth_ = 0;
    bool enabled_ = true;
};

}  // namespace platform
