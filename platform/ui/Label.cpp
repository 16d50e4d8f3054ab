/*
 * Keeps a label's text in plain and, optionally, attributed form, and measures and draws it. text_
 * holds the characters in both cases, so tests for emptiness look at it alone, while attributed_
 * takes precedence in measuring and drawing. The fitting and intrinsic sizes come from measure()
 * with the unshrunk font; plain drawing uses displayFont(), which may shrink it to the current
 * bounds.
 */
#include "platform/ui/Label.h"

#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

Label::Label(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
    setBackgroundColor(std::nullopt);
}

void Label::textChanged() {
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void Label::setText(std::string_view text) {
    text_ = std::string(text);
    attributed_.reset();
    textChanged();
}

AttributedString Label::attributedText() const {
    if (attributed_) return *attributed_;
    TextAttributes a;
    a.font = font_;
    a.foregroundColor = textColor_;
    return AttributedString(text_, a);
}

void Label::setAttributedText(const AttributedString& text) {
    attributed_ = text;
    text_ = text.string();
    textChanged();
}

void Label::setFont(const Font& font) {
    font_ = font;
    if (attributed_) attributed_->addAttributes({.font = font}, attributed_->fullRange());
    textChanged();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    // Colour does not affect the measured size, so no textChanged() is needed.
    if (attributed_) attributed_->addAttributes({.foregroundColor = color}, attributed_->fullRange());
}

void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    if (attributed_) {
        for (auto& run : attributed_->runs()) {
            // Starts from the run's own paragraph style so that only its alignment is replaced.
            ParagraphStyle p = run.attributes.paragraphStyle.value_or(ParagraphStyle{});
            p.alignment = a;
            attributed_->addAttributes({.paragraphStyle = p}, run.range);
        }
    }
}

void Label::setNumberOfLines(int n) {
    numberOfLines_ = std::max(0, n);
    textChanged();
}

void Label::setLineBreakMode(LineBreakMode m) {
    lineBreakMode_ = m;
    textChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool on) {
    adjustsFontSize_ = on;
    setNeedsLayout();
}

void Label::setMinimumScaleFactor(double f) {
    // std::clamp would hand NaN straight back, so non-finite values are turned away first.
    if (!std::isfinite(f)) {
        logWarn("ui.label", "non-finite minimum scale factor ignored");
        return;
    }
    minimumScaleFactor_ = std::clamp(f, 0.0, 1.0);
}

void Label::setPreferredMaxLayoutWidth(double w) {
    if (!std::isfinite(w) || w < 0) return;
    preferredMaxWidth_ = w;
    textChanged();
}

Font Label::displayFont() const {
    double width = bounds().width();
    // Shrinking applies to a single line only; several lines wrap instead.
    if (!adjustsFontSize_ || numberOfLines_ != 1 || width <= 0 || text_.empty()) return font_;
    double natural = font_.widthOf(text_);
    if (natural <= width) return font_;
    // The natural width exceeds a positive width here, so the scale lies between 0 and 1. Width
    // 100 for text 125 wide gives 0.8, turning 17 points into 13.6. A minimum factor of 0.9 stops
    // at 15.3, and the text is then still too wide and left to the line-break mode.
    double scale = width / natural;
    if (minimumScaleFactor_ > 0) scale = std::max(scale, minimumScaleFactor_);
    return font_.withSize(font_.pointSize() * scale);
}

TextLayout Label::displayedLayout() const {
    Font f = displayFont();
    double width = bounds().width();
    return f.layout(text_, width > 0 ? width : 0, numberOfLines_, lineBreakMode_);
}

// Size of the text for a wrapping width (≤ 0: none), limited to numberOfLines.
Size Label::measure(double width) const {
    return measure(width, numberOfLines_);
}

Size Label::measure(double width, int lines) const {
    if (text_.empty()) return {0, 0};
    // A single line is measured at its natural width; sizeThatFits() caps the result itself.
    if (lines == 1) width = 0;
    if (attributed_) {
        // boundingSize() is not given the line limit, so the height is capped below. With fonts 20
        // and 24 high and two lines allowed, the cap is 48, even if the taller font appears in
        // just one line.
        Size s = attributed_->boundingSize({width, 0}, font_);
        if (lines > 0) {
            // Lines of the tallest font, as many as allowed.
            double lineH = font_.lineHeight();
            for (auto& run : attributed_->runs())
                if (run.attributes.font) lineH = std::max(lineH, run.attributes.font->lineHeight());
            s.height = std::min(s.height, lines * lineH);
        }
        return s;
    }
    return font_.layout(text_, width, lines, lineBreakMode_).size;
}

Size Label::sizeThatFits(Size size) const {
    // Zero, negative, infinite and NaN widths all mean no wrapping width.
    double w = size.width > 0 && std::isfinite(size.width) ? size.width : 0;
    Size s = measure(w);
    if (w > 0) s.width = std::min(s.width, w);
    // Rounded up so that a fraction of a point is not cut off: 83.2 becomes 84.
    return {std::ceil(s.width), std::ceil(s.height)};
}

Size Label::intrinsicContentSize() const {
    double w = 0;
    // Before the label has a width, and with no preferred one, this stays 0 and the text is
    // measured unwrapped.
    if (numberOfLines_ != 1) w = preferredMaxWidth_ > 0 ? preferredMaxWidth_ : bounds().width();
    Size s = measure(w);
    return {std::ceil(s.width), std::ceil(s.height)};
}

Rect Label::textRectForBounds(const Rect& bounds, int lines) const {
    // Empty text keeps the width but takes no height.
    if (text_.empty()) return {bounds.origin, {bounds.width(), 0}};
    double h = attributed_ ? measure(bounds.width(), lines).height
                           : displayFont().layout(text_, bounds.width(), lines, lineBreakMode_).size.height;
    return {bounds.origin, {bounds.width(), std::min(h, bounds.height())}};
}

void Label::drawTextInRect(Canvas& canvas, const Rect& rect) const {
    if (text_.empty()) return;
    double h = attributed_ ? measure(rect.width()).height : displayedLayout().size.height;
    // Text 20 high in a rectangle 50 high starts 15 below its top. Text higher than the rectangle
    // starts at the top, as the offset never goes negative, and its area is cut to the rectangle's
    // height.
    Rect area{{rect.minX(), rect.minY() + std::max(0.0, (rect.height() - h) / 2)},
              {rect.width(), std::min(h, rect.height())}};
    if (attributed_) {
        drawAttributedString(canvas, *attributed_, area, font_, textColor_, alignment_, numberOfLines_,
                             lineBreakMode_);
        return;
    }
    // For plain text, alignments other than Center and Right draw as Left; the attributed path
    // above passes alignment_ on unchanged.
    HorizontalAlignment a = alignment_ == TextAlignment::Center  ? HorizontalAlignment::Center
                            : alignment_ == TextAlignment::Right ? HorizontalAlignment::Right
                                                                 : HorizontalAlignment::Left;
    canvas.drawText(text_, area, displayFont(), textColor_, a, numberOfLines_, lineBreakMode_);
}

void Label::drawContent(Canvas& canvas) const {
    if (bounds().isEmpty()) return;  // a label without area shows nothing
    drawTextInRect(canvas, bounds());
}

}  // namespace platform
