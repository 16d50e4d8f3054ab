// Attributed text: a UTF-8 text whose ranges carry attributes (font, colours, paragraph style,
// underline, strikethrough, kerning) and inline images (text attachments, one U+FFFC character
// each). Positions and ranges count UTF-16 code units (TextRange.h), as the platform's do.
// A value type: copy freely; attachments are shared.
//
//   platform::AttributedString price("¥ 99", {.font = platform::Font::systemFont(16),
//                                             .foregroundColor = platform::Color::red()});
//   price.append(platform::AttributedString::withAttachment(icon));
//   label->setAttributedText(price);
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextRange.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct ParagraphStyle {
    double lineSpacing = 0;  // extra space between lines
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    bool operator==(const ParagraphStyle&) const = default;
};

// An inline image. Subclass it to carry more (a GIF name …). Empty bounds: the image's own size.
class TextAttachment {
public:
    TextAttachment() = default;
    explicit TextAttachment(std::shared_ptr<Image> img, Rect b = {}) : image(std::move(img)), bounds(b) {}
    virtual ~TextAttachment() = default;

    std::shared_ptr<Image> image;
    Rect bounds;  // y < 0 lowers the image below the baseline

    Size displaySize() const;
};

// Attributes of one range; an absent value means "the view's own" (its font, its text colour).
struct TextAttributes {
    std::optional<Font> font{};
    std::optional<Color> foregroundColor{};
    std::optional<Color> backgroundColor{};
    std::optional<ParagraphStyle> paragraphStyle{};
    std::optional<double> kern{};
    int underlineStyle = 0;      // 0 none, 1 single …
    int strikethroughStyle = 0;  // 0 none, 1 single …
    std::shared_ptr<TextAttachment> attachment{};

    // Sets every attribute that `over` has onto this one.
    void merge(const TextAttributes& over);
    bool operator==(const TextAttributes&) const = default;
};

class AttributedString {
public:
    struct Run {
        TextRange range;
        std::string text;
        TextAttributes attributes;
    };

    AttributedString() = default;
    AttributedString(std::string_view text, TextAttributes attributes = {});
    // One attachment character carrying `attachment`.
    static AttributedString withAttachment(std::shared_ptr<TextAttachment> attachment);

    std::string string() const;
    size_t length() const { return text_.size(); }  // UTF-16 code units
    bool empty() const { return text_.empty(); }

    void append(const AttributedString& other);
    void insert(const AttributedString& other, size_t index);
    // Replaces the range with `other` (a range beyond the end is clamped).
    void replaceCharacters(TextRange range, const AttributedString& other);
    // Replaces the range with plain text taking the attributes of the range's first character
    // (or of the character before it when the range is empty).
    void replaceCharacters(TextRange range, std::string_view text);
    void deleteCharacters(TextRange range);

    void setAttributes(const TextAttributes& attributes, TextRange range);
    void addAttributes(const TextAttributes& attributes, TextRange range);
    // The whole string.
    TextRange fullRange() const { return {0, length()}; }

    TextAttributes attributesAt(size_t index) const;
    // Maximal ranges of equal attributes, in order.
    std::vector<Run> runs() const;
    AttributedString substring(TextRange range) const;
    // Every attachment with its one-character range.
    std::vector<std::pair<TextRange, std::shared_ptr<TextAttachment>>> attachments() const;

    // Size of the text wrapped to `bound.width` (≤ 0: no wrapping) with the metrics model of
    // Font.h; ranges without a font measure with `defaultFont`. Attachments take their bounds;
    // lines are as high as their tallest font or attachment, plus the paragraph's line spacing
    // between lines. A text in one font without attachments measures exactly as Font does.
    Size boundingSize(Size bound, const Font& defaultFont = Font::systemFont(17)) const;

    bool operator==(const AttributedString&) const = default;

private:
    struct Span {
        size_t length;
        TextAttributes attributes;
        bool operator==(const Span&) const = default;
    };
    void normalize();
    void splitAt(size_t index);
    template <class F>
    void forEachSpanIn(TextRange range, F&& fn);

    std::u16string text_;
    std::vector<Span> spans_;
};

std::string toString(const AttributedString& s);

class Canvas;

// Draws attributed text from the top of `rect`: a text in one font and colour without
// attachments exactly as Canvas::drawText lays it out; mixed runs and inline images flow line by
// line, broken where Font.h's line breaker breaks them (as boundingSize measures them), each line
// aligned in the rectangle. Ranges without a font or colour use the defaults.
void drawAttributedString(Canvas& canvas, const AttributedString& text, const Rect& rect,
                          const Font& defaultFont, const Color& defaultColor, TextAlignment alignment,
                          int maxLines = 0, LineBreakMode mode = LineBreakMode::TruncateTail);
// The rectangle of the range's part on the first line it reaches, as mixed text flows in `rect`
// (drawAttributedString's flow, attachments by their bounds, the first character's line spacing
// between lines): from its first character to its last on that line, as high as that line. An
// empty range gives the caret (no width) before its character; a range past the end, the caret
// after the last character.
Rect firstLineRect(const AttributedString& text, TextRange range, const Rect& rect, const Font& defaultFont,
                   TextAlignment alignment = TextAlignment::Left);

}  // namespace platform
