/*
 * Runs a one-line text field: its geometry, its editing session and its drawing. Keyboard-style
 * edits go through change(), which asks the delegate, replaces a UTF-16 range of the UTF-8 text
 * and then sends the changed event; setText bypasses all that. Editing needs both the editing_
 * flag and first-responder status, and side views are shown or hidden according to it. Delegate
 * and action callbacks may end editing or release the field, so methods hold a reference to it and
 * check the state again after calling out.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>

namespace platform {

namespace {
EdgeInsets borderInsets(TextBorderStyle s) {
    switch (s) {
        case TextBorderStyle::RoundedRect:
            return {0, 7, 0, 7};
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            return {0, 2, 0, 2};
        case TextBorderStyle::None:
            break;
    }
    return {};
}
}  // namespace

TextField::TextField(Rect frame) : Control(frame) {
    setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

Color TextField::defaultPlaceholderColor() {
    return Color::rgba(0, 0, 0.098, 0.22);
}

void TextField::setText(std::string_view text) {
    text_ = std::string(text);
    invalidateIntrinsicContentSize();
}

void TextField::setPlaceholder(std::string_view text) {
    placeholder_ = AttributedString(text, {.font = font_, .foregroundColor = defaultPlaceholderColor()});
}

void TextField::setAttributedPlaceholder(const AttributedString& text) {
    placeholder_ = text;
}

void TextField::setFont(const Font& font) {
    font_ = font;
    invalidateIntrinsicContentSize();
}

void TextField::setBorderStyle(TextBorderStyle s) {
    borderStyle_ = s;
    setNeedsLayout();
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string out;
    // Counts code points, not bytes or UTF-16 units: "aé" is three bytes but shows two bullets.
    for (size_t i = 0, n = splitCodePoints(text_).size(); i < n; ++i) out += "\u2022";
    return out;
}

// ---- Side views -------------------------------------------------------------------------

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view may have been moved to another parent since; then it is no longer this field's
    // to remove.
    if (leftView_ && leftView_->superviewPtr() == this) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    updateSideViews();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_ && rightView_->superviewPtr() == this) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    updateSideViews();
}

void TextField::setLeftViewMode(TextFieldViewMode m) {
    leftMode_ = m;
    updateSideViews();
}

void TextField::setRightViewMode(TextFieldViewMode m) {
    rightMode_ = m;
    updateSideViews();
}

bool TextField::shows(TextFieldViewMode m) const {
    switch (m) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::WhileEditing:
            return isEditing();
        case TextFieldViewMode::UnlessEditing:
            return !isEditing();
        case TextFieldViewMode::Always:
            return true;
    }
    return false;
}

// Visibility depends on the mode and on isEditing(), so call this after either changes. Layout is
// requested as well.
void TextField::updateSideViews() {
    if (leftView_) leftView_->setHidden(!shows(leftMode_));
    if (rightView_) rightView_->setHidden(!shows(rightMode_));
    setNeedsLayout();
}

// The width is not limited to the bounds. A 20 x 20 view in bounds 200 x 40 lands at x 0, y (40 -
// 20) / 2 = 10.
Rect TextField::leftViewRectForBounds(const Rect& b) const {
    if (!leftView_) return {};
    Size s = leftView_->bounds().size;
    return {{b.minX(), b.minY() + (b.height() - s.height) / 2}, s};
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
    if (!rightView_) return {};
    Size s = rightView_->bounds().size;
    return {{b.maxX() - s.width, b.minY() + (b.height() - s.height) / 2}, s};
}

// Starts from the border inset and cuts only what a shown side view covers beyond it. With
// RoundedRect, bounds 200 wide and both side views 30 wide: the inset leaves 7 to 193, the left
// view's edge at 30 cuts 23 more, and the right view's edge at 170 limits the width to 170 - 30 =
// 140. The max calls keep the width from going negative when the views leave no room.
Rect TextField::textRectForBounds(const Rect& b) const {
    Rect r = b.inset(borderInsets(borderStyle_));
    if (leftView_ && shows(leftMode_)) {
        double edge = leftViewRectForBounds(b).maxX();
        double cut = std::max(0.0, edge - r.minX());
        r = {{r.minX() + cut, r.minY()}, {std::max(0.0, r.width() - cut), r.height()}};
    }
    if (rightView_ && shows(rightMode_)) {
        double edge = rightViewRectForBounds(b).minX();
        r.size.width = std::max(0.0, std::min(r.width(), edge - r.minX()));
    }
    return r;
}

void TextField::layoutSubviews() {
    if (leftView_) leftView_->setFrame(leftViewRectForBounds(bounds()));
    if (rightView_) rightView_->setFrame(rightViewRectForBounds(bounds()));
}

// Ignores the offered size. Border insets and side view widths are added in full, although
// textRectForBounds lets them overlap, so with a side view the result leaves some slack. An empty
// field is measured by its placeholder's plain string in the field's own font.
Size TextField::sizeThatFits(Size) const {
    EdgeInsets in = borderInsets(borderStyle_);
    double w = font_.widthOf(text_.empty() ? placeholder() : displayedText()) + in.left + in.right;
    if (leftView_ && shows(leftMode_)) w += leftView_->bounds().width();
    if (rightView_ && shows(rightMode_)) w += rightView_->bounds().width();
    double h = font_.lineHeight() + (borderStyle_ == TextBorderStyle::RoundedRect ? 10 : 0);
    return {w, h};
}

Size TextField::intrinsicContentSize() const {
    return sizeThatFits({});
}

// ---- Delegate and editing ---------------------------------------------------------------

TextFieldDelegate* TextField::delegate() const {
    // The life token expires with the delegate, so a destroyed delegate reads as null and the raw
    // pointer is not followed. Fetch it anew for each callback, since an earlier one may have
    // destroyed the delegate.
    return delegateLife_.expired() ? nullptr : delegate_;
}

void TextField::setDelegate(TextFieldDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

// Refusals come first and leave the field unchanged. The flag and side views are updated before
// did-begin is reported, so the callbacks already see an editing field. A call while editing
// succeeds without asking or reporting again.
bool TextField::becomeFirstResponder() {
    if (isEditing()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto* d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    // Keeps the field alive to the end of the method even if a callback drops its last other
    // owner.
    auto self = weak_from_this().lock();
    editing_ = true;
    updateSideViews();
    if (auto* d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    // The delegate or an action may already have ended editing; the keyboard must not then be told
    // that input began.
    if (isFirstResponder()) Keyboard::shared().inputBegan(*this);
    return true;
}

bool TextField::resignFirstResponder() {
    // First-responder status may have gone by another route; clear the leftover flag and succeed
    // without asking the delegate.
    if (!isFirstResponder()) {
        editing_ = false;
        return true;
    }
    if (auto* d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    forceResignFirstResponder();
    return true;
}

// Ends editing without asking the delegate; resignFirstResponder asks first and then comes here.
// Status and flag are dropped before the callbacks, so isEditing() is already false when did-end
// arrives.
void TextField::forceResignFirstResponder() {
    if (!isFirstResponder()) return;
    auto self = weak_from_this().lock();
    View::resignFirstResponder();
    editing_ = false;
    updateSideViews();
    if (auto* d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    Keyboard::shared().inputEnded(*this);
}

void TextField::setEnabled(bool on) {
    Control::setEnabled(on);
    if (!on && isFirstResponder()) {
        View::resignFirstResponder();
        editing_ = false;
        Keyboard::shared().inputEnded(*this);
    }
}

void TextField::endTracking(const Touch&, bool inside) {
    if (inside) becomeFirstResponder();
}

// The delegate sees the old text, and a refusal leaves it untouched with no event sent. The range
// is in UTF-16 units of that old text.
bool TextField::change(TextRange range, const std::string& replacement) {
    if (auto* d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement))
        return false;
    text_ = replaceUtf16Range(text_, range, replacement);
    invalidateIntrinsicContentSize();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

bool TextField::typeText(std::string_view text) {
    if (!isEditing() && !becomeFirstResponder()) return false;
    auto self = weak_from_this().lock();
    bool all = true;
    for (auto& key : splitCodePoints(text)) {
        // A callback for the previous key may have ended editing; the remaining keys are then
        // dropped.
        if (!isEditing()) return false;
        // change() stands before && so that it runs even after a refusal: with "1a2" and a
        // delegate that refuses letters, "12" is added and the result is false.
        all = change({utf16Length(text_), 0}, key) && all;
    }
    return all;
}

bool TextField::insertText(std::string_view text) {
    if (!isEditing() && !becomeFirstResponder()) return false;
    auto self = weak_from_this().lock();
    // The field tracks no caret, so input goes in as an empty range at the end of the text.
    return change({utf16Length(text_), 0}, std::string(text));
}

// Removes one whole code point, so a surrogate pair is not split: for "a" plus an emoji the length
// is 3 and the last character 2 units, giving the range {1, 2}.
bool TextField::deleteBackward() {
    if (!isEditing() || text_.empty()) return false;
    auto self = weak_from_this().lock();
    auto keys = splitCodePoints(text_);
    size_t last = utf16Length(keys.back());
    size_t len = utf16Length(text_);
    return change({len - last, last}, "");
}

bool TextField::pressReturn() {
    if (!isEditing()) return false;
    auto self = weak_from_this().lock();
    bool ok = true;
    if (auto* d = delegate()) ok = d->textFieldShouldReturn(*this);
    if (!ok) return false;
    // Read before sending, since an action may add or remove listeners while it runs.
    bool ends = actionCount(ControlEventEditingDidEndOnExit) > 0;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    // This is the asking form, so the delegate can still keep the field in editing after the
    // return key.
    if (ends && isFirstResponder()) resignFirstResponder();
    return true;
}

void TextField::drawContent(Canvas& canvas) const {
    Rect b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            canvas.fillRoundedRect(b, 5, Color::white());
            canvas.strokeRoundedRect(b, 5, 1, Color::white(0.8, 1));
            break;
        case TextBorderStyle::Line:
            canvas.strokeRoundedRect(b, 0, 1, Color::black());
            break;
        case TextBorderStyle::Bezel:
            canvas.strokeRoundedRect(b, 0, 1, Color::gray());
            break;
        case TextBorderStyle::None:
            break;
    }
    bool placeholder = text_.empty();
    Rect r = placeholder ? placeholderRectForBounds(b)
                         : (isEditing() ? editingRectForBounds(b) : textRectForBounds(b));
    // Typed text gets no attributes of its own, so the font and colour passed to the drawing call
    // below apply to it; the placeholder brings its own.
    AttributedString shown = placeholder ? placeholder_ : AttributedString(displayedText(), {});
    if (shown.empty()) return;
    double h = shown.boundingSize({0, 0}, font_).height;
    // Centres the text's height in the rectangle: a height of 20 in a rectangle from 0 to 40
    // starts at 10.
    Rect line{{r.minX(), r.midY() - h / 2}, {r.width(), h}};
    drawAttributedString(canvas, shown, line, font_, textColor_, alignment_, 1);
}

}  // namespace platform
