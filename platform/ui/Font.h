// Fonts and the text metrics every view measures with.
//
// Widths come from the font engine that draws (TextEngine.h): a character is as wide as its
// glyph's advance in the drawing fonts (WenQuanYi Micro Hei, DejaVu Sans for what it lacks), a
// bold font is measured bold, and a text is as wide as the sum of its characters, which is where
// the drawn glyphs end. So a centred text is centred as drawn and a bubble fits its ink. Heights
// stay a model: a line is 1.2 em high; a text of n lines is n × 1.2 em high; an empty text
// measures 0 × 0. Wrapping breaks after spaces and on either side of a wide character
// (`isWideCharacter`); a word longer than the line breaks between characters. Tests compare
// relations (fits, centred, narrower than), not font numbers.
#pragma once

#include "platform/ui/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// A text broken into lines for a width.
struct TextLayout {
    std::vector<std::string> lines;  // UTF-8, without the break characters; "…" where truncated
    Size size;                       // widest line × (lines × line height)
    bool truncated = false;          // text was cut off (by the line limit or a too-narrow width)
};

class Font {
public:
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    // A font by name ("PingFangSC-Medium", "Helvetica-Bold" …). Names ending in "Bold"/"-Medium"/
    // "-Semibold"/"-Heavy" draw bold. Measured like every other font.
    static Font named(std::string name, double size);

    Font() : Font(systemFont(17)) {}

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    bool isSystem() const { return system_; }
    Font withSize(double size) const;

    double lineHeight() const { return size_ * 1.2; }
    // Distance from the top of a line to its baseline (used for drawing).
    double ascender() const { return size_ * 0.95; }

    double widthOf(char32_t ch) const;
    // Width of the widest line of the text (lines split at '\n').
    double widthOf(std::string_view text) const;
    // Unwrapped size: widest line × number of lines × line height.
    Size sizeOf(std::string_view text) const;
    // The text broken into lines at most `maxWidth` wide (≤ 0 or infinite: no wrapping). With
    // maxLines > 0 the text is cut after that many lines; the truncating modes then end (or begin,
    // or split) the last line with "…" so that it fits. A single-line layout (maxLines 1) of a too
    // wide text is truncated the same way.
    TextLayout layout(std::string_view text, double maxWidth, int maxLines = 0,
                      LineBreakMode mode = LineBreakMode::WordWrap) const;
    // Size of the text wrapped to bound.width (unlimited lines), as a bounding-rectangle query
    // answers; the height is not limited by bound.height.
    Size boundingSize(std::string_view text, Size bound) const;

    bool operator==(const Font&) const = default;

private:
    Font(std::string name, double size, bool bold, bool system)
        : name_(std::move(name)), size_(size), bold_(bold), system_(system) {}
    std::string name_;
    double size_ = 17;
    bool bold_ = false;
    bool system_ = true;
};

// True for CJK and other full-width characters (a line may break on either side of them).
bool isWideCharacter(char32_t ch);

// One line of a paragraph broken for a width: characters [start, end), trailing blanks left out.
struct LineSpan {
    size_t start = 0, end = 0;
};
// The one line breaker of every text that is measured and drawn (plain and attributed): breaks a
// paragraph (no line breaks inside) whose characters advance by `advances` into lines no wider than
// `maxWidth`. A line may end after blanks and on either side of a wide character (U+FFFC, an
// attachment, counts as one), never inside a word, never before closing punctuation ("，", "。",
// "）", ",") and never after opening punctuation ("（", "“"). A word wider than a line, or with
// `byWord` false, is broken between characters, still keeping such punctuation off the line's
// edges. Blanks after a break are skipped; a single character wider than `maxWidth` takes a line.
std::vector<LineSpan> breakLines(std::u32string_view paragraph, const std::vector<double>& advances,
                                 double maxWidth, bool byWord = true);
// UTF-8 helpers; a malformed byte decodes as U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

std::string toString(const Font& f);

}  // namespace platform
