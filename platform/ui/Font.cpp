/*
 * Creates fonts and turns UTF-8 text into measured, wrapped and truncated lines. layout decodes
 * the text to code points, splits it into paragraphs, wraps each through breakLines, shortens what
 * exceeds the line limit or the width, then encodes the lines again. The widths are sums of
 * single-character advances from the text engine, so measuring and breaking agree with each other.
 * Comparisons against a width allow 1e-9 so that rounding in those sums does not push out a
 * character that fits exactly.
 */
#include "platform/ui/Font.h"

#include "platform/ui/TextEngine.h"

#include <cmath>
#include <fmt/format.h>

namespace platform {

namespace {
constexpr char32_t kEllipsis = U'\u2026';

bool fontNameEndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

Font Font::systemFont(double size) {
    return Font(".SystemFont", size, false, true);
}
Font Font::boldSystemFont(double size) {
    return Font(".SystemFont-Bold", size, true, true);
}

Font Font::named(std::string name, double size) {
    // Boldness is judged from the end of the name alone. "Bold" has no hyphen, so a name ending in
    // "SemiBold" counts too, while one ending in "BoldItalic" does not. This must run before the
    // name is moved from below.
    bool bold = fontNameEndsWith(name, "Bold") || fontNameEndsWith(name, "-Medium") ||
                fontNameEndsWith(name, "-Semibold") || fontNameEndsWith(name, "-Heavy");
    return Font(std::move(name), size, bold, false);
}

Font Font::withSize(double size) const {
    // Copies both flags instead of going through named, which would guess the weight again and
    // drop the system flag.
    return Font(name_, size, bold_, system_);
}

// Covers East Asian ideographs, kana, Hangul, fullwidth forms and many emoji. breaksBetween uses
// it to let lines end beside such characters, since those scripts do not put spaces between words.
// The halfwidth katakana from U+FF61 on are left out.
bool isWideCharacter(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {
bool isBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000';
}
// Punctuation a line never starts with (it closes what stands before it).
bool isClosingPunctuation(char32_t c) {
    static constexpr std::u32string_view kClosing =
        U",.;:!?)]}%\u2019\u201D\u00BB\u203A\u2026\u2025\u00B7\u30FB\u3001\u3002\u3009\u300B\u300D\u300F"
        U"\u3011\u3015\u3017\u3019\u301B\u301E\u301F\uFF01\uFF05\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F"
        U"\uFF3D\uFF5D\uFF60\uFE50\uFE51\uFE52\uFE54\uFE55\uFE56\uFE57";
    return kClosing.find(c) != std::u32string_view::npos;
}
// Punctuation a line never ends with (it opens what comes after it).
bool isOpeningPunctuation(char32_t c) {
    static constexpr std::u32string_view kOpening =
        U"([{\u2018\u201C\u00AB\u2039\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u301D"
        U"\uFF08\uFF3B\uFF5B\uFF5F";
    return kOpening.find(c) != std::u32string_view::npos;
}
// Whether a line may end between a and b.
bool breaksBetween(char32_t a, char32_t b) {
    if (isBlank(b)) return false;  // blanks stay at the end of the line they follow
    // Tested before the rules that allow a break, so an ideographic full stop stays with the
    // character before it and an opening bracket with the one after it, although both are wide.
    if (isClosingPunctuation(b) || isOpeningPunctuation(a)) return false;
    if (isBlank(a)) return true;
    // U+FFFC is the Unicode object replacement character; a line may break on either side of it as
    // with a wide character.
    auto wide = [](char32_t c) { return c == 0xFFFC || isWideCharacter(c); };
    // Two narrow characters do not separate, so a Latin word stays whole, even at a hyphen.
    return wide(a) || wide(b);
}
}  // namespace

// Splits a paragraph greedily into spans of indexes, end exclusive, using one advance per code
// point. With every advance 1 and a width of 7, "hello world foo" overflows at the first "o" of
// "world"; the last break is at 6, so the first span is 0 to 5 and the next line starts at 6. An
// empty paragraph gives no spans.
std::vector<LineSpan> breakLines(std::u32string_view p, const std::vector<double>& advances, double w,
                                 bool byWord) {
    std::vector<LineSpan> lines;
    const size_t n = std::min(p.size(), advances.size());
    size_t start = 0;
    while (start < n) {
        double acc = 0;
        size_t i = start;
        size_t lastBreak = 0;  // where the next line may start; 0: nowhere yet
        while (i < n) {
            // Blanks may hang past the edge and do not force a break. Requiring i > start puts at
            // least one character on each line, so the loop moves on even when w is narrower than
            // a single character.
            if (acc + advances[i] > w + 1e-9 && !isBlank(p[i]) && i > start) break;
            acc += advances[i];
            if (i + 1 < n && breaksBetween(p[i], p[i + 1])) lastBreak = i + 1;
            ++i;
        }
        size_t end = i;
        if (i < n) {
            // Without a usable break, as in a word longer than the line, word wrapping also falls
            // back to breaking between characters.
            if (byWord && lastBreak > start) {
                end = lastBreak;
            } else {
                // Between characters: punctuation stays off the edges while the line keeps one.
                while (end > start + 1 && (isClosingPunctuation(p[end]) || isOpeningPunctuation(p[end - 1])))
                    --end;
            }
        }
        // end is where the text resumes and shown is where the visible part stops; they differ by
        // the blanks dropped at a wrap. A line holding only blanks can become an empty span this
        // way.
        size_t shown = end;
        while (i < n && shown > start && isBlank(p[shown - 1])) --shown;  // the last line keeps its own
        lines.push_back({start, shown});
        start = end;
        while (start < n && isBlank(p[start])) ++start;
    }
    return lines;
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length: 110 for two bytes, 1110 for three, 11110 for
        // four. Zero marks a byte that cannot start a sequence, such as a stray continuation byte.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            // Only one byte is skipped after an error, so decoding picks up at the next byte: E2
            // followed by 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte. For E2 80 A6 it leaves 2, and adding
        // six bits from each following byte gives U+2026.
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+2026 becomes E2 80 A6, the reverse of the steps in decodeUtf8.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

double Font::widthOf(char32_t ch) const {
    return text::advanceOf(*this, ch);
}

namespace {
double widthOfRun(const Font& f, std::u32string_view s) {
    double w = 0;
    for (char32_t c : s) w += f.widthOf(c);
    return w;
}

std::vector<std::u32string> paragraphs(std::u32string_view s) {
    // Starts with one paragraph, so the result is never empty: empty text gives one empty
    // paragraph, and "a\n" gives "a" and an empty one.
    std::vector<std::u32string> out(1);
    for (size_t i = 0; i < s.size(); ++i) {
        // Skips the first half of a CR LF pair so that the pair ends one paragraph, not two.
        if (s[i] == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') continue;
        if (s[i] == U'\n' || s[i] == U'\r' || s[i] == U'\u2028')
            out.emplace_back();
        else
            out.back().push_back(s[i]);
    }
    return out;
}

// The longest prefix (or suffix) of s that fits in w.
size_t fitPrefix(const Font& f, std::u32string_view s, double w) {
    double acc = 0;
    size_t n = 0;
    while (n < s.size() && acc + f.widthOf(s[n]) <= w + 1e-9) acc += f.widthOf(s[n++]);
    return n;
}
size_t fitSuffix(const Font& f, std::u32string_view s, double w) {
    double acc = 0;
    size_t n = 0;
    while (n < s.size() && acc + f.widthOf(s[s.size() - 1 - n]) <= w + 1e-9)
        acc += f.widthOf(s[s.size() - 1 - n++]);
    return n;
}

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000';
}

// Ends a line that does not fit with "…" according to the mode.
std::u32string truncateLine(const Font& f, std::u32string_view s, double w, LineBreakMode mode) {
    double ell = f.widthOf(kEllipsis);
    // When the width is less than the ellipsis itself the room is 0, and the ellipsis is still
    // returned.
    double room = std::max(0.0, w - ell);
    switch (mode) {
        case LineBreakMode::TruncateHead: {
            size_t n = fitSuffix(f, s, room);
            return std::u32string(1, kEllipsis) + std::u32string(s.substr(s.size() - n));
        }
        case LineBreakMode::TruncateMiddle: {
            size_t front = fitPrefix(f, s, room / 2);
            double used = widthOfRun(f, s.substr(0, front));
            // The back part gets whatever the front left unused, and is taken from the text after
            // the front so the two cannot overlap. With all advances 1 and a width of 10, the room
            // is 9, the front takes 4 and the back 5.
            size_t back = fitSuffix(f, s.substr(front), room - used);
            return std::u32string(s.substr(0, front)) + kEllipsis + std::u32string(s.substr(s.size() - back));
        }
        case LineBreakMode::TruncateTail: {
            std::u32string kept(s.substr(0, fitPrefix(f, s, room)));
            while (!kept.empty() && isSpace(kept.back())) kept.pop_back();
            return kept + kEllipsis;
        }
        default:
            // The remaining modes cut at the width without adding an ellipsis.
            return std::u32string(s.substr(0, fitPrefix(f, s, w)));
    }
}

// Breaks one paragraph into lines no wider than w.
std::vector<std::u32string> wrap(const Font& f, const std::u32string& p, double w, bool byWord) {
    std::vector<double> advances;
    advances.reserve(p.size());
    for (char32_t c : p) advances.push_back(f.widthOf(c));
    std::vector<std::u32string> lines;
    for (auto& span : breakLines(p, advances, w, byWord))
        lines.push_back(p.substr(span.start, span.end - span.start));
    // An empty paragraph still counts as one line, so blank lines in the text keep their height.
    if (lines.empty()) lines.emplace_back();
    return lines;
}
}  // namespace

double Font::widthOf(std::string_view text) const {
    double best = 0;
    for (auto& p : paragraphs(decodeUtf8(text))) best = std::max(best, widthOfRun(*this, p));
    return best;
}

Size Font::sizeOf(std::string_view text) const {
    // Empty text has no height, whereas a lone line break measures two lines.
    if (text.empty()) return {0, 0};
    auto ps = paragraphs(decodeUtf8(text));
    double best = 0;
    for (auto& p : ps) best = std::max(best, widthOfRun(*this, p));
    return {best, ps.size() * lineHeight()};
}

TextLayout Font::layout(std::string_view text, double maxWidth, int maxLines, LineBreakMode mode) const {
    TextLayout out;
    if (text.empty()) return out;
    // A limit of 1 turns wrapping off so that the whole paragraph is there to be truncated; 0
    // means no limit on lines.
    bool wraps = maxLines != 1 && std::isfinite(maxWidth) && maxWidth > 0;
    std::vector<std::u32string> lines;
    std::vector<std::u32string> sources;  // rest of the paragraph from each line's start
    for (auto& p : paragraphs(decodeUtf8(text))) {
        if (!wraps) {
            lines.push_back(p);
            sources.push_back(p);
            continue;
        }
        size_t pos = 0;
        for (auto& l : wrap(*this, p, maxWidth, mode != LineBreakMode::CharWrap)) {
            // wrap returns only strings, so each line is found again from the end of the one
            // before, past the blanks dropped between them. An empty line has nothing to search
            // for and stays at pos.
            size_t at = l.empty() ? pos : p.find(l, pos);
            if (at == std::u32string::npos) at = pos;
            sources.push_back(p.substr(at));
            pos = at + l.size();
            lines.push_back(std::move(l));
        }
    }
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) {
        out.truncated = true;
        lines.resize(maxLines);
        bool ellipsis = mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
                        mode == LineBreakMode::TruncateMiddle;
        if (ellipsis) {
            // The last line shows the rest of its paragraph, cut to fit, and always ends in "…"
            // (head and middle truncation apply to a single line only).
            const std::u32string& rest = sources[maxLines - 1];
            // Without a usable width, the line is given room for the whole rest plus the ellipsis,
            // so the rest is not cut to fit.
            double w = (std::isfinite(maxWidth) && maxWidth > 0)
                           ? maxWidth
                           : widthOfRun(*this, rest) + widthOf(kEllipsis);
            // With all advances 1, a width of 7 and two lines allowed, "hello world foo" leaves
            // "world foo" for the second; six characters fit beside the ellipsis, the trailing
            // blank goes, and the result is "world…".
            lines.back() = truncateLine(*this, rest, w, maxLines == 1 ? mode : LineBreakMode::TruncateTail);
        }
    }
    if (std::isfinite(maxWidth) && maxWidth > 0) {
        for (auto& l : lines) {
            // Catches lines that were not wrapped, or a single character wider than the limit. The
            // caller's own mode applies here, so the wrapping modes cut without an ellipsis.
            if (widthOfRun(*this, l) > maxWidth + 1e-9) {
                out.truncated = true;
                l = truncateLine(*this, l, maxWidth, mode);
            }
        }
    }
    double best = 0;
    for (auto& l : lines) {
        best = std::max(best, widthOfRun(*this, l));
        out.lines.push_back(encodeUtf8(l));
    }
    out.size = {best, lines.size() * lineHeight()};
    return out;
}

Size Font::boundingSize(std::string_view text, Size bound) const {
    // Only the width of the bound takes part; the height returned may exceed bound.height.
    return layout(text, bound.width, 0, LineBreakMode::WordWrap).size;
}

std::string toString(const Font& f) {
    // The g format drops trailing zeros: 17.0 prints as 17 and 17.5 stays 17.5.
    return fmt::format("{} {:g}", f.name(), f.pointSize());
}

}  // namespace platform
