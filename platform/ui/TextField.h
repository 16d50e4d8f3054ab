// A one-line text field: text, placeholder (plain or attributed), font, colour, alignment, border
// style, secure entry, keyboard and return key types, left and right views shown by mode, and a
// delegate that may refuse to begin or end editing, refuse a change or handle the return key.
//
// Editing is first-responder status: becomeFirstResponder (or a tap) asks the delegate, then
// reports did-begin and ControlEventEditingDidBegin; resignFirstResponder (or an ancestor's
// endEditing) asks again and reports did-end and ControlEventEditingDidEnd.
//
// Test entry points, as the keyboard would drive the field:
//   field->typeText("13800");   // begins editing if needed; one should-change per character,
//                               // each accepted one sends ControlEventEditingChanged
//   field->deleteBackward();    // removes the last character (also asks should-change)
//   field->pressReturn();       // should-return; then ControlEventEditingDidEndOnExit
//   field->resignFirstResponder();
// setText() is the program's own change: no delegate call, no event.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextInputTraits.h"

#include <memory>
#include <string>

namespace platform {

class TextField;

// Optional callbacks. The field holds its delegate without owning it and forgets it when the
// delegate is destroyed, so a view may be the delegate of its own field from its constructor.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // `range` (UTF-16 units of the current text) is about to become `replacement`.
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange range,
                                                 const std::string& replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldReturn(TextField&) { return true; }

private:
    friend class TextField;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    static std::shared_ptr<TextField> create(Rect frame = {}) { return std::make_shared<TextField>(frame); }
    explicit TextField(Rect frame = {});
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(std::string_view text);

    // Setting the plain placeholder styles it in the field's font and the platform's placeholder grey.
    std::string placeholder() const { return placeholder_.string(); }
    void setPlaceholder(std::string_view text);
    const AttributedString& attributedPlaceholder() const { return placeholder_; }
    void setAttributedPlaceholder(const AttributedString& text);
    // True when the field is empty and has a placeholder to show.
    bool isShowingPlaceholder() const { return text_.empty() && !placeholder_.empty(); }
    static Color defaultPlaceholderColor();

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle s);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    // The text as shown: one "•" per character while secure.
    std::string displayedText() const;
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType t) { autocorrection_ = t; }
    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType t) { autocapitalization_ = t; }

    // Side views: added as subviews, placed by the rect methods, shown by their modes.
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode m);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(TextFieldViewMode m);

    // Overridable geometry in bounds coordinates. Side views keep their own size, vertically
    // centred at the left and right edges; the text takes the rest (inset by the border).
    virtual Rect leftViewRectForBounds(const Rect& bounds) const;
    virtual Rect rightViewRectForBounds(const Rect& bounds) const;
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

    TextFieldDelegate* delegate() const;
    void setDelegate(TextFieldDelegate* d);

    bool isEditing() const { return editing_ && isFirstResponder(); }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool usesKeyboard() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    void forceResignFirstResponder() override;

public:
    // ---- Test entry points (the keyboard) -------------------------------------------------
    // Types the text key by key (one code point per key). Begins editing first when needed;
    // false when editing could not begin or a key was refused (the accepted keys stay).
    bool typeText(std::string_view text);
    // Inserts the whole text as one change (a paste, a dictation).
    bool insertText(std::string_view text);
    // Deletes the last character; false when empty, not editing or refused.
    bool deleteBackward();
    // The return key: the delegate's answer. When it is true, ControlEventEditingDidEndOnExit is
    // sent and, when an action listens to that event, editing ends.
    bool pressReturn();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void endTracking(const Touch& touch, bool inside) override;
    void setEnabled(bool on) override;
    // Border, then the text (or the placeholder) vertically centred in its rectangle.
    void drawContent(Canvas& canvas) const override;

private:
    bool change(TextRange range, const std::string& replacement);
    void updateSideViews();
    bool shows(TextFieldViewMode m) const;

    std::string text_;
    AttributedString placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightMode_ = TextFieldViewMode::Never;
    TextFieldDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    bool editing_ = false;
};

}  // namespace platform
