/*
 * Runs a multi-line text view that scrolls by moving its own bounds origin, with a selection,
 * tappable links and a placeholder label. Typing, pasting and deleting go through change(), which
 * asks the delegate, edits the attributed text, moves the caret, scrolls to it and then reports.
 * Replacing the whole text skips the delegate but brings selection, placeholder and offset back
 * into line. Selection and link ranges count UTF-16 units of the current text, so they have to be
 * clamped, cleared or checked when it changes.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>

namespace platform {

TextView::TextView(Rect frame) : View(frame) {
    setClipsToBounds(true);
}

// Content coordinates: the origin is 0, not the bounds origin, because that is the scroll offset
// and would make the text follow the scrolling.
Rect TextView::textArea() const {
    return Rect{{0, 0}, bounds().size}.inset(inset_);
}

double TextView::contentHeight() const {
    return sizeThatFits({bounds().width(), 0}).height;
}

// Only y is used. Content 300 high in a view 100 high allows 0 to 200; shorter content allows only
// 0. Bounds are set only on a real change, since layoutSubviews calls this on each layout.
void TextView::setContentOffset(Point offset) {
    const double most = std::max(0.0, contentHeight() - bounds().height());
    const double y = std::clamp(offset.y, 0.0, most);
    if (y != bounds().y()) setBounds({{bounds().x(), y}, bounds().size});
}

// Moves as little as needed to show the selection's end with its inset. With a height of 100, a
// bottom inset of 8 and a caret ending at 150, an offset of 0 becomes 58. The top test comes
// second, so in a view too low for the line the caret's top wins.
void TextView::scrollToCaret() {
    const Rect caret = firstRectForRange({selected_.end(), 0});
    double y = bounds().y();
    if (caret.maxY() + inset_.bottom > y + bounds().height())
        y = caret.maxY() + inset_.bottom - bounds().height();
    if (caret.minY() - inset_.top < y) y = caret.minY() - inset_.top;
    setContentOffset({0, y});
}

void TextView::setText(std::string_view text) {
    text_ = AttributedString(text, {.font = font_, .foregroundColor = textColor_});
    // Link ranges belong to the old text and would mark arbitrary characters in the new one.
    links_.clear();
    clampSelection();
    updatePlaceholder();
    // Looks like a no-op but clamps the offset again, as the new text may be shorter.
    setContentOffset(contentOffset());
}

void TextView::setAttributedText(const AttributedString& text) {
    text_ = text;
    links_.clear();
    clampSelection();
    updatePlaceholder();
    setContentOffset(contentOffset());
}

void TextView::setFont(const Font& font) {
    font_ = font;
    // Overrides the font over the whole text, including runs that had their own; font_ itself
    // serves empty text and text set later.
    text_.addAttributes({.font = font}, text_.fullRange());
}

void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    text_.addAttributes({.foregroundColor = c}, text_.fullRange());
}

void TextView::setEditable(bool on) {
    editable_ = on;
    if (!on && isFirstResponder()) resignFirstResponder();
}

// The location is clamped first because the room left for the length depends on it. With 5 units
// of text, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}. Subtracting, rather than adding
// location and length, cannot overflow.
void TextView::clampSelection() {
    size_t len = text_.length();
    selected_.location = std::min(selected_.location, len);
    selected_.length = std::min(selected_.length, len - selected_.location);
}

void TextView::setSelectedRange(TextRange range) {
    selected_ = range;
    clampSelection();
    scrollToCaret();
    // Sent even when the clamped range equals the previous one.
    if (auto* d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::setPlaceholderLabel(std::shared_ptr<Label> label) {
    if (placeholder_ && placeholder_->superviewPtr() == this) placeholder_->removeFromSuperview();
    placeholder_ = std::move(label);
    if (placeholder_) addSubview(placeholder_);
    updatePlaceholder();
}

void TextView::updatePlaceholder() {
    if (placeholder_) placeholder_->setHidden(!text_.empty());
    setNeedsLayout();
}

void TextView::layoutSubviews() {
    setContentOffset(contentOffset());  // a new size keeps the offset in range
    if (!placeholder_) return;
    Rect area = textArea();
    Size s = placeholder_->sizeThatFits({area.width(), 0});
    placeholder_->setFrame({area.origin, {area.width(), s.height}});
}

// A width of zero or less asks for the natural width, and the insets are then added to the result.
// Otherwise the width comes back unchanged and the text is measured inside it: 200 with side
// insets of 8 measures at 184. Empty text still counts as one line high.
Size TextView::sizeThatFits(Size size) const {
    double w = size.width > 0 ? size.width - inset_.left - inset_.right : 0;
    Size s = text_.boundingSize({w, 0}, font_);
    double h = std::max(s.height, font_.lineHeight()) + inset_.top + inset_.bottom;
    return {size.width > 0 ? size.width : s.width + inset_.left + inset_.right, h};
}

TextViewDelegate* TextView::delegate() const {
    return delegateLife_.expired() ? nullptr : delegate_;
}

void TextView::setDelegate(TextViewDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

bool TextView::becomeFirstResponder() {
    if (isEditing()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto* d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    if (auto* d = delegate()) d->textViewDidBeginEditing(*this);
    // The did-begin callback may have resigned already, so the keyboard hears only of a view that
    // still has the focus.
    if (isFirstResponder()) Keyboard::shared().inputBegan(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) {
        editing_ = false;
        return true;
    }
    if (auto* d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    forceResignFirstResponder();
    return true;
}

// Skips the should-end question, and clears status and flag before the callback so that the
// delegate sees a view no longer editing.
void TextView::forceResignFirstResponder() {
    if (!isFirstResponder()) return;
    View::resignFirstResponder();
    editing_ = false;
    if (auto* d = delegate()) d->textViewDidEndEditing(*this);
    Keyboard::shared().inputEnded(*this);
}

void TextView::touchesEnded(const TouchList& touches) {
    if (touches.empty()) return;
    const Point p = touches.front().locationIn(this);
    // Links react only while the view is not editable; in an editable view a tap on one goes on to
    // focus the view.
    if (!editable_)
        if (auto link = linkAtPoint(p)) return interactWith(*link);
    if (pointInside(p)) becomeFirstResponder();
}

// Tests the rectangle firstRectForRange gives for each link, and the first match in list order
// wins. Ranges past the end of the text are skipped, since edits do not adjust links. The result
// is a copy.
std::optional<TextLink> TextView::linkAtPoint(Point p) const {
    for (const auto& link : links_)
        if (link.range.end() <= text_.length() && firstRectForRange(link.range).contains(p)) return link;
    return std::nullopt;
}

bool TextView::tapLink(size_t index) {
    if (index >= links_.size()) return false;
    // Passes a copy because interactWith takes a reference, and the delegate may call setText,
    // which clears links_.
    interactWith(TextLink(links_[index]));
    return true;
}

void TextView::interactWith(const TextLink& link) {
    // The delegate may release the view, yet systemOpened_ is still written after its answer.
    auto self = weak_from_this().lock();
    auto* d = delegate();
    if (!d || d->textViewShouldInteractWithURL(*this, link.url, link.range))
        systemOpened_.push_back(link.url);
}

bool TextView::change(TextRange range, const std::string& replacement) {
    if (auto* d = delegate(); d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
    // Empty text has no characters to take attributes from, so the view's own font and colour are
    // given here.
    if (text_.empty()) {
        text_ = AttributedString(replacement, {.font = font_, .foregroundColor = textColor_});
    } else {
        text_.replaceCharacters(range, replacement);
    }
    // Puts the caret after the inserted text: replacing {1, 1} of "abc" with an emoji gives 1 + 2
    // = 3. Selection, placeholder and scrolling are settled before the delegate is told, so it
    // sees a consistent view.
    selected_ = {range.location + utf16Length(replacement), 0};
    clampSelection();
    updatePlaceholder();
    scrollToCaret();
    if (auto* d = delegate()) {
        d->textViewDidChange(*this);
        d->textViewDidChangeSelection(*this);
    }
    return true;
}

bool TextView::typeText(std::string_view text) {
    if (!isEditing() && !becomeFirstResponder()) return false;
    auto self = weak_from_this().lock();
    bool all = true;
    for (auto& key : splitCodePoints(text)) {
        if (!isEditing()) return false;
        // The selection is read again for each key: the first accepted key replaces it, and the
        // next ones go in at the caret that change() leaves behind. A refused key does not stop
        // the rest.
        all = change(selected_, key) && all;
    }
    return all;
}

bool TextView::insertText(std::string_view text) {
    if (!isEditing() && !becomeFirstResponder()) return false;
    auto self = weak_from_this().lock();
    return change(selected_, std::string(text));
}

bool TextView::deleteBackward() {
    if (!isEditing()) return false;
    // A selection is deleted as it stands; only a bare caret is widened to the character before
    // it.
    TextRange r = selected_;
    if (r.length == 0) {
        if (r.location == 0) return false;
        // The character before the cursor (two units for a surrogate pair).
        std::string before = substringUtf16(text_.string(), {0, r.location});
        auto keys = splitCodePoints(before);
        // With the caret at 3 after "a" and an emoji, the last key is 2 units long and the range
        // becomes {1, 2}. The list is empty when the caret sits inside the first character's
        // surrogate pair, and back() must not be called then.
        size_t last = keys.empty() ? 1 : utf16Length(keys.back());
        r = {r.location - last, last};
    }
    auto self = weak_from_this().lock();
    return change(r, "");
}

Rect TextView::firstRectForRange(TextRange range) const {
    return firstLineRect(text_, range, textArea(), font_, alignment_);
}

void TextView::drawContent(Canvas& canvas) const {
    if (links_.empty()) return drawAttributedString(canvas, text_, textArea(), font_, textColor_, alignment_);
    // Link colour goes on a copy, so attributedText keeps the attributes it was given and a new
    // link colour needs no cleanup of the old one.
    AttributedString shown = text_;
    for (const auto& link : links_)
        if (link.range.end() <= shown.length())
            shown.addAttributes({.foregroundColor = linkColor_}, link.range);
    drawAttributedString(canvas, shown, textArea(), font_, textColor_, alignment_);
}

}  // namespace platform
