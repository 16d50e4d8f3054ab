// Text broken where the language breaks it, by the one line breaker that measures and draws:
// English between words, Chinese never starting a line with closing punctuation nor ending one with
// opening punctuation; mixed attributed text drawn exactly where it is measured.
#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

const Font kBody = Font::systemFont(13);

// The box (in points) of what is drawn of `text` in a rectangle `width` wide, at scale 2.
Rect inkOf(const AttributedString& text, double width, double height, TextAlignment alignment) {
    const double scale = 2;
    ImageCanvas c(Size{width + 40, height + 40}, scale);
    drawAttributedString(c.canvas(), text, {{0, 0}, {width, height + 40}}, kBody, Color::black(), alignment);
    auto img = c.image();
    int minX = img->pixelWidth(), minY = img->pixelHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x)
            if (img->pixelAt(x, y).a > 0.3) {
                minX = std::min(minX, x), minY = std::min(minY, y);
                maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return {};
    return {{minX / scale, minY / scale}, {(maxX + 1 - minX) / scale, (maxY + 1 - minY) / scale}};
}

// A text of runs: a plain run, then runs that differ (bold, a colour, an attachment).
struct Piece {
    std::string text;
    enum Kind { Plain, Bold, Link, Picture } kind = Plain;
};
AttributedString mixed(const std::vector<Piece>& pieces) {
    AttributedString out;
    for (auto& p : pieces) {
        switch (p.kind) {
            case Piece::Plain:
                out.append(AttributedString(p.text, {.font = kBody}));
                break;
            case Piece::Bold:
                out.append(AttributedString(p.text, {.font = Font::boldSystemFont(15)}));
                break;
            case Piece::Link:
                out.append(AttributedString(p.text, {.font = kBody, .foregroundColor = Color::red()}));
                break;
            case Piece::Picture: {
                auto icon = std::make_shared<TextAttachment>();
                icon->image = Image::filled(Color::blue(), {14, 14});
                icon->bounds = {{0, -2}, {14, 14}};
                out.append(AttributedString::withAttachment(icon));
                break;
            }
        }
    }
    return out;
}

bool isLatinLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'\'';
}

TEST(WordBreak, PlainTextKeepsPunctuationOffTheLineEdges) {
    Font f = Font::systemFont(10);
    auto w = [&](const char* t) { return f.widthOf(t) + 0.01; };
    struct Case {
        const char* text;
        double width;
        LineBreakMode mode;
        std::vector<std::string> expected;
    } cases[] = {
        // "，" would start the second line: the character before it goes down with it.
        {"一二三四，五六", w("一二三四"), LineBreakMode::WordWrap, {"一二三", "四，五六"}},
        {"一二三四。", w("一二三四"), LineBreakMode::WordWrap, {"一二三", "四。"}},
        {"一二三（四）五", w("一二三（"), LineBreakMode::WordWrap, {"一二三", "（四）五"}},  // "（" not last
        {"一二三四）五", w("一二三四"), LineBreakMode::WordWrap, {"一二三", "四）五"}},
        {"请文明上网杜绝低俗", w("请文明上"), LineBreakMode::WordWrap, {"请文明上", "网杜绝低", "俗"}},
        {"中文English词", w("English词"), LineBreakMode::WordWrap, {"中文", "English词"}},
        {"can be refunded, or not",
         w("can be refunded"),
         LineBreakMode::WordWrap,
         {"can be", "refunded, or", "not"}},
        {"abcdef,gh", w("abcdef"), LineBreakMode::CharWrap, {"abcde", "f,gh"}},  // between characters too
        {"abc(de", w("abc("), LineBreakMode::CharWrap, {"abc", "(de"}},
    };
    for (auto& c : cases) EXPECT_EQ(f.layout(c.text, c.width, 0, c.mode).lines, c.expected) << c.text;
}

// A table of mixed texts × widths: each is drawn within the size it measures and reaches its last
// measured line; no English word is split between lines; no line starts with closing punctuation
// or ends with opening punctuation.
TEST(WordBreak, MixedTextIsDrawnAsMeasuredAndBrokenAtWords) {
    const std::vector<std::vector<Piece>> texts = {
        // The top-up notes: the app's name in another colour, as a link.
        {{"1. Topped-up coins can be used only in the "},
         {"Orvi Classroom", Piece::Link},
         {" app.\n2. Coins do not expire, but a top-up cannot be refunded or withdrawn."}},
        // Two fonts inside the help caption, with closing and opening punctuation.
        {{"如果您在使用软件产品的过程中有任何疑问或建议"},
         {"，技术支持（客服）为您答疑解惑。", Piece::Bold},
         {"“欧维课堂”，谢谢。"}},
        // A picture between words.
        {{"Price "}, {"", Piece::Picture}, {" 1048.6 coins, "}, {"balance", Piece::Bold}, {" after top-up."}},
    };
    for (const auto& pieces : texts) {
        const AttributedString text = mixed(pieces);
        const std::u16string units = toUtf16(text.string());
        for (double width : {90.0, 140.0, 200.0, 345.0}) {
            SCOPED_TRACE(text.string() + " in " + std::to_string(width));
            const Size measured = text.boundingSize({width, 0}, kBody);
            EXPECT_LE(measured.width, width + 1e-9);
            const Rect area{{0, 0}, {width, measured.height}};

            // Drawn within what was measured, down to its last line.
            const Rect ink = inkOf(text, width, measured.height, TextAlignment::Left);
            const Rect last = firstLineRect(text, {text.length(), 0}, area, kBody);
            EXPECT_LE(ink.maxX(), measured.width + 1);
            EXPECT_LE(ink.maxY(), measured.height + 1);
            EXPECT_GT(ink.maxY(), last.minY());

            // Words whole; punctuation off the edges.
            for (size_t i = 0; i < units.size();) {
                if (!isLatinLetter(units[i])) {
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < units.size() && isLatinLetter(units[end])) ++end;
                const Rect onFirst = firstLineRect(text, {i, end - i}, area, kBody);
                const double whole = text.substring({i, end - i}).boundingSize({0, 0}, kBody).width;
                EXPECT_NEAR(onFirst.width(), whole, 1e-6) << fromUtf16(units.substr(i, end - i));
                i = end;
            }
            for (size_t i = 1; i < units.size(); ++i) {
                const double x = firstLineRect(text, {i, 1}, area, kBody).minX();
                if (std::u16string_view(u"，。）”").find(units[i]) != std::u16string_view::npos) {
                    EXPECT_GT(x, 0) << "a line starts with " << fromUtf16(units.substr(i, 1));
                }
                if (std::u16string_view(u"（“").find(units[i - 1]) != std::u16string_view::npos) {
                    EXPECT_GT(x, 0) << "a line ends with " << fromUtf16(units.substr(i - 1, 1));
                }
            }
        }
    }
}

TEST(WordBreak, MixedLinesAreAlignedAsTheTextAsks) {
    const AttributedString text = mixed({{"Sign "}, {"in", Piece::Bold}});
    const Size measured = text.boundingSize({300, 0}, kBody);
    const Rect left = inkOf(text, 300, measured.height, TextAlignment::Left);
    const Rect centred = inkOf(text, 300, measured.height, TextAlignment::Center);
    const Rect right = inkOf(text, 300, measured.height, TextAlignment::Right);
    EXPECT_LT(left.minX(), 2);
    EXPECT_NEAR(centred.minX() - left.minX(), (300 - measured.width) / 2, 0.75);
    EXPECT_NEAR(right.minX() - left.minX(), 300 - measured.width, 0.75);
    EXPECT_NEAR(firstLineRect(text, {0, 1}, {{0, 0}, {300, 40}}, kBody, TextAlignment::Center).minX(),
                (300 - measured.width) / 2, 1e-6);
}

}  // namespace
