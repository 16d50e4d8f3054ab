// A multi-line text view: plain or attributed text, font, colour, alignment, editable and
// selectable flags, a selected range (UTF-16 units), a placeholder label shown while empty, and a
// delegate that may refuse to begin or end editing or a change, and hears about changes and
// selection moves.
//
// Test entry points: typeText (key by key at the selection, beginning editing when needed),
// insertText (one change), deleteBackward, pressReturn (types "\n" through the delegate),
// select(range); ending editing is resignFirstResponder or an ancestor's endEditing.
// setText()/setAttributedText() are the program's own changes: no delegate call.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class TextView;

// Optional callbacks; held without owning, forgotten when the delegate is destroyed.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, TextRange range, const std::string& replacement) {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
    // A link of the text was tapped: true lets the system open its URL, false keeps it in the app.
    virtual bool textViewShouldInteractWithURL(TextView&, const std::string& url, TextRange range) {
        (void)url;
        (void)range;
        return true;
    }

private:
    friend class TextView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// A range of the text that opens a URL when tapped.
struct TextLink {
    TextRange range;
    std::string url;
    bool operator==(const TextLink&) const = default;
};

class TextView : public View {
public:
    static std::shared_ptr<TextView> create(Rect frame = {}) { return std::make_shared<TextView>(frame); }
    explicit TextView(Rect frame = {});
    std::string className() const override { return "TextView"; }

    std::string text() const { return text_.string(); }
    void setText(std::string_view text);
    const AttributedString& attributedText() const { return text_; }
    void setAttributedText(const AttributedString& text);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    const EdgeInsets& textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& in) { inset_ = in; }

    // The selection (an empty range is the cursor); clamped to the text. Setting it tells the
    // delegate of the selection change.
    TextRange selectedRange() const { return selected_; }
    void setSelectedRange(TextRange range);

    // The rectangle, in the view's coordinates, of the range's part on the first line it reaches
    // in the text area (firstLineRect of AttributedString.h).
    Rect firstRectForRange(TextRange range) const;

    // The view clips to its bounds and scrolls its text: the offset is the bounds' origin, from 0
    // to what the text (with its insets) is taller than the view. Typing and moving the
    // selection scroll the caret into view; a new text or a layout keeps the offset in range.
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);

    // A label shown over the text area while the text is empty (added as a subview).
    const std::shared_ptr<Label>& placeholderLabel() const { return placeholder_; }
    void setPlaceholderLabel(std::shared_ptr<Label> label);

    TextViewDelegate* delegate() const;
    void setDelegate(TextViewDelegate* d);

    // Links over ranges of the current text, drawn in `linkTextColor` (system red by default).
    // Setting a new text drops them. A tap on a link of a view that is not editable asks the
    // delegate; when it (or no delegate) agrees, the URL is handed to the system
    // (`systemOpenedURLs`).
    const std::vector<TextLink>& links() const { return links_; }
    void setLinks(std::vector<TextLink> links) { links_ = std::move(links); }
    const Color& linkTextColor() const { return linkColor_; }
    void setLinkTextColor(const Color& c) { linkColor_ = c; }
    const std::vector<std::string>& systemOpenedURLs() const { return systemOpened_; }
    // The link under a point of the view's coordinates (its first line's rectangle), or nothing.
    std::optional<TextLink> linkAtPoint(Point p) const;

    bool isEditing() const { return editing_ && isFirstResponder(); }
    bool canBecomeFirstResponder() const override { return editable_; }
    bool usesKeyboard() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    void forceResignFirstResponder() override;

public:
    // ---- Test entry points ----------------------------------------------------------------
    bool typeText(std::string_view text);
    bool insertText(std::string_view text);
    bool deleteBackward();
    bool pressReturn() { return typeText("\n"); }
    // A tap on link `index` (false when there is none); the delegate decides as for a touch.
    bool tapLink(size_t index);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void touchesEnded(const TouchList& touches) override;
    void drawContent(Canvas& canvas) const override;

private:
    bool change(TextRange range, const std::string& replacement);
    Rect textArea() const;  // the text's rectangle in content coordinates
    double contentHeight() const;
    void scrollToCaret();
    void clampSelection();
    void updatePlaceholder();
    void interactWith(const TextLink& link);

    AttributedString text_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    EdgeInsets inset_{8, 0, 8, 0};
    TextRange selected_;
    std::shared_ptr<Label> placeholder_;
    TextViewDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    bool editing_ = false;
    std::vector<TextLink> links_;
    Color linkColor_ = Color::red();
    std::vector<std::string> systemOpened_;
};

}  // namespace platform
