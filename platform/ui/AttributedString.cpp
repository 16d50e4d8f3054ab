/*
 * Keeps styled text as one UTF-16 string beside an ordered list of spans, each a length with its
 * attributes, and measures and draws it. The span lengths add up to the text's length, so a
 * position is found by summing them from the start. Edits cut spans at the range's ends, change
 * the whole spans between, then join equal neighbours again. For layout, flowText() turns the runs
 * into placed characters and lines; measuring and drawing use it for mixed text, and
 * firstLineRect() for any text, so their positions agree. Positions and ranges count UTF-16 units
 * throughout.
 */
#include "platform/ui/AttributedString.h"

#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr char16_t kAttachmentChar = 0xFFFC;

template <class T>
void over(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}
}  // namespace

Size TextAttachment::displaySize() const {
    // Non-empty bounds win over the image's own size; with neither, the attachment takes no room.
    if (!bounds.isEmpty()) return bounds.size;
    return image ? image->size() : Size{};
}

void TextAttributes::merge(const TextAttributes& o) {
    over(font, o.font);
    over(foregroundColor, o.foregroundColor);
    over(backgroundColor, o.backgroundColor);
    over(paragraphStyle, o.paragraphStyle);
    over(kern, o.kern);
    // Zero counts as "not given" for both line styles, so merging can add or change an underline
    // but not remove one; setAttributes() can.
    if (o.underlineStyle != 0) underlineStyle = o.underlineStyle;
    if (o.strikethroughStyle != 0) strikethroughStyle = o.strikethroughStyle;
    if (o.attachment) attachment = o.attachment;
}

AttributedString::AttributedString(std::string_view text, TextAttributes attributes) : text_(toUtf16(text)) {
    // Empty text gets no span, which keeps the lengths summing to the text's length without
    // zero-length entries.
    if (!text_.empty()) spans_.push_back({text_.size(), std::move(attributes)});
}

AttributedString AttributedString::withAttachment(std::shared_ptr<TextAttachment> attachment) {
    AttributedString s;
    s.text_ = std::u16string(1, kAttachmentChar);
    TextAttributes a;
    a.attachment = std::move(attachment);
    s.spans_.push_back({1, std::move(a)});
    return s;
}

std::string AttributedString::string() const {
    return fromUtf16(text_);
}

// Drops empty spans and joins equal neighbours. Each span is compared with the last one kept, so
// lengths 2 (A), 0 (B), 3 (A) become a single 5 (A).
void AttributedString::normalize() {
    std::vector<Span> out;
    for (auto& s : spans_) {
        if (s.length == 0) continue;
        if (!out.empty() && out.back().attributes == s.attributes) {
            out.back().length += s.length;
        } else {
            out.push_back(s);
        }
    }
    spans_ = std::move(out);
}

// Makes a span boundary at `index` (≤ length).
void AttributedString::splitAt(size_t index) {
    // With spans of 5 and 3, index 2 gives 2, 3 and 3. An index already on a boundary, or at the
    // end of the text, changes nothing.
    size_t pos = 0;
    for (size_t i = 0; i < spans_.size(); ++i) {
        if (index == pos) return;
        if (index < pos + spans_[i].length) {
            // The tail's length must be worked out before the head is shortened on the next line,
            // as both come from the old length.
            Span tail{pos + spans_[i].length - index, spans_[i].attributes};
            spans_[i].length = index - pos;
            spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return;
        }
        pos += spans_[i].length;
    }
}

template <class F>
void AttributedString::forEachSpanIn(TextRange range, F&& fn) {
    size_t from = std::min(range.location, length());
    size_t to = std::min(range.end(), length());
    if (from >= to) return;
    // After both cuts a span lies either wholly inside the range or wholly outside, so testing its
    // start is enough below. The cuts may leave neighbours that are equal again, hence the
    // normalize() at the end.
    splitAt(from);
    splitAt(to);
    size_t pos = 0;
    for (auto& s : spans_) {
        if (pos >= from && pos < to) fn(s);
        pos += s.length;
    }
    normalize();
}

void AttributedString::append(const AttributedString& other) {
    insert(other, length());
}

void AttributedString::insert(const AttributedString& other, size_t index) {
    replaceCharacters({std::min(index, length()), 0}, other);
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& other) {
    size_t from = std::min(range.location, length());
    // A range that starts past the end becomes an empty one at the end, so the call then appends.
    size_t to = std::max(from, std::min(range.end(), length()));
    splitAt(from);
    splitAt(to);
    std::vector<Span> out;
    size_t pos = 0;
    bool inserted = false;
    auto insertOther = [&] {
        out.insert(out.end(), other.spans_.begin(), other.spans_.end());
        inserted = true;
    };
    for (auto& s : spans_) {
        // Replacing {2, 2} in one span of 6 cuts it into 2, 2, 2: the first is kept, `other` goes
        // in at position 2 where the second is dropped, and the third is kept. An empty range
        // drops nothing.
        if (pos == from && !inserted) insertOther();
        if (pos < from || pos >= to) out.push_back(s);
        pos += s.length;
    }
    // No span starts at `from` when it is the end of the text or there are no spans, so the loop
    // has not inserted yet.
    if (!inserted) insertOther();
    spans_ = std::move(out);
    text_.replace(from, to - from, other.text_);
    normalize();
}

// Plain text takes on the style around it: that of the first replaced character, for a pure
// insertion that of the character before, and at the very start that of the first character. With
// "ab" red and "cd" blue, replacing {2, 1} gives blue text but inserting at {2, 0} gives red.
void AttributedString::replaceCharacters(TextRange range, std::string_view text) {
    size_t from = std::min(range.location, length());
    TextAttributes attrs;
    if (from < length() && range.length > 0) {
        attrs = attributesAt(from);
    } else if (from > 0) {
        attrs = attributesAt(from - 1);
    } else if (!empty()) {
        attrs = attributesAt(0);
    }
    // An inherited attachment would make flowText() treat each new character as a copy of the
    // picture.
    attrs.attachment.reset();
    replaceCharacters(range, AttributedString(text, attrs));
}

void AttributedString::deleteCharacters(TextRange range) {
    replaceCharacters(range, AttributedString());
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    forEachSpanIn(range, [&](Span& s) {
        // Replacing the style must not lose the picture behind a placeholder character, so the old
        // attachment stays unless the new attributes bring their own.
        auto keep = s.attributes.attachment;
        s.attributes = attributes;
        if (!s.attributes.attachment) s.attributes.attachment = keep;
    });
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    forEachSpanIn(range, [&](Span& s) { s.attributes.merge(attributes); });
}

// An index at or past the end answers default attributes, so callers may ask for position 0 of an
// empty string.
TextAttributes AttributedString::attributesAt(size_t index) const {
    size_t pos = 0;
    for (auto& s : spans_) {
        if (index < pos + s.length) return s.attributes;
        pos += s.length;
    }
    return {};
}

std::vector<AttributedString::Run> AttributedString::runs() const {
    std::vector<Run> out;
    size_t pos = 0;
    for (auto& s : spans_) {
        out.push_back(
            {{pos, s.length}, fromUtf16(std::u16string_view(text_).substr(pos, s.length)), s.attributes});
        pos += s.length;
    }
    return out;
}

AttributedString AttributedString::substring(TextRange range) const {
    AttributedString out;
    size_t from = std::min(range.location, length());
    size_t to = std::max(from, std::min(range.end(), length()));
    out.text_ = text_.substr(from, to - from);
    size_t pos = 0;
    for (auto& s : spans_) {
        // The overlap of the span with the range: spans of 5 and 3 cut by {3, 4} give 3 to 5 and 5
        // to 7, two spans of 2.
        size_t a = std::max(pos, from), b = std::min(pos + s.length, to);
        if (a < b) out.spans_.push_back({b - a, s.attributes});
        pos += s.length;
    }
    out.normalize();
    return out;
}

std::vector<std::pair<TextRange, std::shared_ptr<TextAttachment>>> AttributedString::attachments() const {
    std::vector<std::pair<TextRange, std::shared_ptr<TextAttachment>>> out;
    size_t pos = 0;
    for (auto& s : spans_) {
        if (s.attributes.attachment) {
            // A span can carry an attachment over ordinary text, and equal neighbouring
            // placeholders share one span, so each character is checked and reported on its own.
            for (size_t i = 0; i < s.length; ++i)
                if (text_[pos + i] == kAttachmentChar) out.push_back({{pos + i, 1}, s.attributes.attachment});
        }
        pos += s.length;
    }
    return out;
}

namespace {
// One character as mixed text flows: pieces of runs placed left to right, lines broken where the
// one line breaker (Font.h) breaks them and after "\n"; each line as high as its tallest item, the
// first character's paragraph line spacing between lines.
struct FlowChar {
    // `index` is a position in the whole text, `run` an index into runs(), and `line` an index
    // into the per-line lists of Flow.
    size_t index = 0, units = 0;  // UTF-16 position and length
    size_t run = 0, line = 0;
    double x = 0, width = 0, height = 0;
    std::string text;  // UTF-8; empty for an attachment and a line break
    bool attachment = false, newline = false;
};
struct Flow {
    std::vector<FlowChar> chars;
    std::vector<double> tops, heights, widths;  // per line; a width leaves out the trailing blanks
};

// Lays the text out one paragraph at a time. An infinite width neither wraps nor aligns, and
// `maxLines` of 0 sets no limit; when the limit is reached, the characters beyond it are missing
// from the result.
Flow flowText(const AttributedString& text, Point origin, double width, const Font& defaultFont, int maxLines,
              TextAlignment alignment = TextAlignment::Left) {
    double lineSpacing = 0;
    if (auto p = text.attributesAt(0).paragraphStyle) lineSpacing = p->lineSpacing;
    std::vector<FlowChar> all;
    // Holds one entry per entry of `all`, so the positions the line breaker answers can be used
    // directly as indexes into `all`.
    std::u32string codes;  // what the line breaker reads: U+FFFC for an attachment
    auto runs = text.runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto& attrs = runs[r].attributes;
        Font f = attrs.font.value_or(defaultFont);
        size_t index = runs[r].range.location;
        for (auto& ch : splitCodePoints(runs[r].text)) {
            size_t units = utf16Length(ch);
            FlowChar c{index, units, r, 0, 0, 0, f.lineHeight(), {}, attrs.attachment != nullptr, ch == "\n"};
            index += units;
            char32_t code = c.newline ? U'\n' : decodeUtf8(ch).front();
            if (c.attachment) {
                Size s = attrs.attachment->displaySize();
                c.width = s.width;
                c.height = s.height;
                code = 0xFFFC;
            } else if (!c.newline) {
                // Kerning widens every character, the last on a line included.
                c.width = f.widthOf(ch) + attrs.kern.value_or(0);
                c.text = ch;
            }
            codes.push_back(code);
            all.push_back(std::move(c));
        }
    }

    Flow flow;
    // Places characters [from, to) on a new line, the first `shown` of them counting for its width.
    auto addLine = [&](size_t from, size_t to, size_t shown) -> bool {
        if (maxLines > 0 && static_cast<int>(flow.tops.size()) >= maxLines) return false;
        const size_t line = flow.tops.size();
        double x = origin.x, height = 0, w = 0;
        for (size_t k = from; k < to; ++k) {
            FlowChar c = all[k];
            c.x = x;
            c.line = line;
            x += c.width;
            height = std::max(height, c.height);
            // Trailing blanks still move `x` but do not count for the width: "ab " at 10 a
            // character ends at 30 with a width of 20.
            if (k < shown) w = x - origin.x;
            flow.chars.push_back(std::move(c));
        }
        const double room = std::isfinite(width) ? width - w : 0;
        const double shift = alignment == TextAlignment::Center  ? room / 2
                             : alignment == TextAlignment::Right ? room
                                                                 : 0;
        if (shift > 0)
            for (size_t k = flow.chars.size() - (to - from); k < flow.chars.size(); ++k)
                flow.chars[k].x += shift;
        flow.tops.push_back(line == 0 ? origin.y : flow.tops.back() + flow.heights.back() + lineSpacing);
        // A line without characters, as after a final line break, has no height of its own and
        // takes the default font's.
        flow.heights.push_back(height > 0 ? height : defaultFont.lineHeight());
        flow.widths.push_back(w);
        return true;
    };
    // The loop also runs with `a` at the end, so "a\n" gives a second, empty line and empty text
    // gives one line.
    for (size_t a = 0; a <= all.size();) {
        size_t b = a;
        while (b < all.size() && !all[b].newline) ++b;
        const size_t next = b < all.size() ? b + 1 : b;  // the line break stays on the paragraph's last line
        std::vector<double> advances;
        for (size_t k = a; k < b; ++k) advances.push_back(all[k].width);
        auto spans = breakLines(std::u32string_view(codes).substr(a, b - a), advances, width);
        if (spans.empty()) spans.push_back({0, 0});
        for (size_t j = 0; j < spans.size(); ++j) {
            // A line reaches to the start of the next one, not to its own end, so the blanks at a
            // break stay on the earlier line and no character is lost.
            size_t to = j + 1 < spans.size() ? a + spans[j + 1].start : next;
            if (!addLine(a + spans[j].start, to, a + spans[j].end)) return flow;
        }
        if (b == all.size()) break;
        a = next;
    }
    return flow;
}
}  // namespace

Size AttributedString::boundingSize(Size bound, const Font& defaultFont) const {
    if (text_.empty()) return {0, 0};
    double lineSpacing = 0;
    if (auto p = attributesAt(0).paragraphStyle) lineSpacing = p->lineSpacing;

    // One font, no attachments, no kerning: exactly the font's own measurement.
    bool uniform = true;
    std::optional<Font> first;
    for (auto& s : spans_) {
        Font f = s.attributes.font.value_or(defaultFont);
        if (s.attributes.attachment || s.attributes.kern) uniform = false;
        if (!first) first = f;
        if (!(f == *first)) uniform = false;
    }
    if (uniform) {
        TextLayout l = first->layout(string(), bound.width > 0 ? bound.width : 0);
        // The spacing goes between lines only: three lines with a spacing of 4 add 8.
        double gaps = l.lines.size() > 1 ? static_cast<double>(l.lines.size() - 1) * lineSpacing : 0;
        return {l.size.width, l.size.height + gaps};
    }

    // Mixed: as the text flows when drawn.
    const Flow flow = flowText(*this, {0, 0}, bound.width > 0 ? bound.width : INFINITY, defaultFont, 0);
    double widest = 0;
    for (double w : flow.widths) widest = std::max(widest, w);
    // There is at least one line here, because flowText() without a line limit yields one even for
    // an empty paragraph, so back() and front() are valid.
    return {widest, flow.tops.back() + flow.heights.back() - flow.tops.front()};
}

std::string toString(const AttributedString& s) {
    return s.string();
}

void drawAttributedString(Canvas& canvas, const AttributedString& text, const Rect& rect,
                          const Font& defaultFont, const Color& defaultColor, TextAlignment alignment,
                          int maxLines, LineBreakMode mode) {
    if (text.empty()) return;
    HorizontalAlignment h = alignment == TextAlignment::Center  ? HorizontalAlignment::Center
                            : alignment == TextAlignment::Right ? HorizontalAlignment::Right
                                                                : HorizontalAlignment::Left;
    auto runs = text.runs();
    bool uniform = true;
    for (auto& r : runs) {
        if (r.attributes.attachment ||
            !(r.attributes.font.value_or(defaultFont) == runs[0].attributes.font.value_or(defaultFont)) ||
            !(r.attributes.foregroundColor.value_or(defaultColor) ==
              runs[0].attributes.foregroundColor.value_or(defaultColor)))
            uniform = false;
    }
    if (uniform) {
        canvas.drawText(text.string(), rect, runs[0].attributes.font.value_or(defaultFont),
                        runs[0].attributes.foregroundColor.value_or(defaultColor), h, maxLines, mode);
        return;
    }
    Flow flow = flowText(text, rect.origin, rect.width(), defaultFont, maxLines, alignment);
    // Consecutive characters of one run on one line are drawn as one piece (each character on its
    // own where the run is kerned).
    for (size_t i = 0; i < flow.chars.size();) {
        const FlowChar& first = flow.chars[i];
        const auto& attrs = runs[first.run].attributes;
        Font f = attrs.font.value_or(defaultFont);
        double top = flow.tops[first.line];
        if (first.attachment) {
            // The picture stands on the text's baseline, and a positive bounds y raises it. With
            // an ascender of 15, a height of 20 and y of -4 its top is 1 above the line's top.
            // Without an image nothing is drawn, but the room stays taken.
            Size s = attrs.attachment->displaySize();
            if (auto& img = attrs.attachment->image)
                canvas.drawImage(
                    *img, {{first.x, top + f.ascender() - s.height - attrs.attachment->bounds.y()}, s});
            ++i;
            continue;
        }
        std::string piece;
        size_t j = i;
        const bool kerned = attrs.kern.value_or(0) != 0;
        // The `j == i` test lets a kerned run take exactly one character per pass, so `i` always
        // advances. A line break's text is empty and adds nothing to the piece.
        for (; j < flow.chars.size() && flow.chars[j].run == first.run && flow.chars[j].line == first.line &&
               (j == i || !kerned);
             ++j)
            piece += flow.chars[j].text;
        canvas.drawTextLine(piece, {first.x, top}, f, attrs.foregroundColor.value_or(defaultColor));
        i = j;
    }
}

Rect firstLineRect(const AttributedString& text, TextRange range, const Rect& rect, const Font& defaultFont,
                   TextAlignment alignment) {
    Flow flow = flowText(text, rect.origin, rect.width(), defaultFont, 0, alignment);
    const FlowChar* first = nullptr;
    const FlowChar* last = nullptr;
    for (auto& c : flow.chars) {
        // An empty range asks for a caret and finds the first character ending after the location;
        // otherwise characters overlapping the range count. With characters 10 wide, {1, 2} gives
        // x 10 and width 20, and {2, 0} gives x 20 and width 0.
        bool inside = range.length == 0 ? c.index + c.units > range.location : c.index < range.end();
        if (c.index + c.units <= range.location || !inside) continue;
        if (!first) first = &c;
        // A range that continues on later lines is cut off at the end of its first line.
        if (c.line != first->line) break;
        last = &c;
    }
    if (!first) {  // past the end: the caret after the last character
        if (flow.chars.empty()) return {{rect.minX(), rect.minY()}, {0, defaultFont.lineHeight()}};
        const FlowChar& end = flow.chars.back();
        // After a final line break the caret belongs on the empty line flowText() adds, not on the
        // line that holds the break, so the last line's values are used.
        if (end.newline) return {{rect.minX(), flow.tops.back()}, {0, flow.heights.back()}};
        return {{end.x + end.width, flow.tops[end.line]}, {0, flow.heights[end.line]}};
    }
    double width = range.length == 0 ? 0 : last->x + last->width - first->x;
    return {{first->x, flow.tops[first->line]}, {width, flow.heights[first->line]}};
}

}  // namespace platform
