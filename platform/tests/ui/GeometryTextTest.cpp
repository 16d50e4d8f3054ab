#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Geometry, TransformsComposeInvertAndMapRects) {
    // Each helper applies its own operation first: here the translation, then the scale.
    auto t = AffineTransform::identity().scaled(2, 2).translated(10, 0);
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{22, 2}));
    auto r = AffineTransform::rotation(M_PI / 2);
    Point p = r.apply(Point{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    Point back = t.inverted().apply(t.apply(Point{3, -4}));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    EXPECT_FALSE(AffineTransform::scale(0, 1).isInvertible());
    Rect box = r.apply(Rect{0, 0, 10, 20});
    EXPECT_NEAR(box.width(), 20, 1e-9);
    EXPECT_NEAR(box.height(), 10, 1e-9);

    Rect a{0, 0, 10, 10}, b{5, 5, 10, 10};
    EXPECT_EQ(a.intersection(b), (Rect{5, 5, 5, 5}));
    EXPECT_EQ(a.unionWith(b), (Rect{0, 0, 15, 15}));
    EXPECT_TRUE(a.intersection(Rect{20, 20, 1, 1}).isEmpty());
    EXPECT_EQ((Rect{0, 0, -10, 5}).standardized(), (Rect{-10, 0, 10, 5}));
    EXPECT_EQ((Rect{0.5, 0.2, 1, 1}).integral(), (Rect{0, 0, 2, 2}));
    EXPECT_FALSE(a.contains(Point{10, 5}));  // the far edge is outside
    EXPECT_EQ(a.inset({1, 2, 3, 4}), (Rect{2, 1, 4, 6}));
}

TEST(Color, HexTexts) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"FF0000", Color::red()},
        {"#00ff00", Color::green()},
        {"0x0000FF", Color::blue()},
        {"#fff", Color::white()},
        {"FF000080", Color::red().withAlpha(128 / 255.0)},
        {"", std::nullopt},
        {"#12345", std::nullopt},
        {"GGGGGG", std::nullopt},
        {"#1234567", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(Color::fromHex(c.text), c.expected) << c.text;
    EXPECT_EQ(Color::fromHex("e7e7e7")->toHex(), "E7E7E7");
    EXPECT_EQ(Color::black().withAlpha(0.6).toHex(), "00000099");
}

// Where the ink of a drawn text ends: past the last column (in points) with a pixel half covered.
double inkEnd(std::string_view text, const Font& f, double scale) {
    ImageCanvas c(Size{f.widthOf(text) + 20, f.lineHeight()}, scale);
    c.canvas().drawTextLine(text, {0, 0}, f, Color::black());
    auto img = c.image();
    for (int x = img->pixelWidth() - 1; x >= 0; --x)
        for (int y = 0; y < img->pixelHeight(); ++y)
            if (img->pixelAt(x, y).a > 0.5) return (x + 1) / scale;
    return -1;
}

TEST(TextMetrics, MeasuredWidthIsTheDrawnAdvance) {
    // A bar drawn after the text is drawn where the text's glyphs end: the end of its ink, less
    // where a bar alone ends, is the text's drawn advance, at any scale.
    const char* texts[] = {
        "中文字",           // CJK
        "Hello",            // Latin
        "a b  c",           // spaces
        "...,!?:;",         // punctuation
        "😀",                // emoji
        "0天 1时 0分 0秒",  // mixed, as the count-down pop-up shows it
        "努力加载中...",    // CJK and dots
        "other device",     // the own chat row's device text
        "Wi-Fi (5G) 100%",  // digits, brackets, a percent sign
    };
    for (double size : {10.0, 16.0}) {
        for (bool bold : {false, true}) {
            Font f = bold ? Font::boldSystemFont(size) : Font::systemFont(size);
            for (double scale : {2.0, 3.0}) {
                double bar = inkEnd("|", f, scale);
                for (const char* t : texts) {
                    double drawn = inkEnd(std::string(t) + "|", f, scale) - bar;
                    EXPECT_NEAR(f.widthOf(t), drawn, 0.5)
                        << t << " at " << size << (bold ? " bold" : "") << " scale " << scale;
                    if (size == 16 && !bold && scale == 2)  // the table, for a reader of the log
                        std::printf("  %-22s measured %7.3f  drawn %7.3f\n", t, f.widthOf(t), drawn);
                }
            }
        }
    }
}

TEST(TextMetrics, WidthsAddUpAndKeepTheirRelations) {
    Font f = Font::systemFont(10);
    // A text is as wide as its characters; the widest line counts; nothing is 0 × 0.
    EXPECT_DOUBLE_EQ(f.widthOf("a b"), f.widthOf(U'a') + f.widthOf(U' ') + f.widthOf(U'b'));
    EXPECT_DOUBLE_EQ(f.widthOf("ab\nabcd"), f.widthOf("abcd"));
    EXPECT_EQ(f.sizeOf("ab\nabcd"), (Size{f.widthOf("abcd"), 24}));
    EXPECT_EQ(f.sizeOf(""), (Size{0, 0}));
    EXPECT_EQ(f.widthOf(""), 0);
    EXPECT_EQ(f.lineHeight(), 12);
    // CJK characters are a full em; a space is far narrower than a letter; a combining mark and
    // a zero-width joiner add nothing.
    EXPECT_NEAR(f.widthOf("中"), 10, 0.5);
    EXPECT_LT(f.widthOf(" "), 0.4 * 10);
    EXPECT_LT(f.widthOf(" "), f.widthOf("a"));
    EXPECT_LT(f.widthOf("a"), f.widthOf("中"));
    EXPECT_DOUBLE_EQ(f.widthOf("e\u0301"), f.widthOf("e"));
    EXPECT_DOUBLE_EQ(f.widthOf("a\u200Db"), f.widthOf("ab"));
    // Twice the size is twice as wide (metrics are not hinted to a pixel grid).
    EXPECT_NEAR(Font::systemFont(20).widthOf("abc"), 2 * f.widthOf("abc"), 1e-6);
    EXPECT_TRUE(Font::named("PingFangSC-Medium", 14).isBold());
    EXPECT_EQ(decodeUtf8("a\xffz"), (std::u32string{U'a', 0xFFFD, U'z'}));
}

TEST(TextMetrics, WrappingAndTruncation) {
    Font f = Font::systemFont(10);  // lines 12 high
    // Widths are a little more than a measured piece, so the cases hold for any font. Digits
    // share one advance, which fixes what middle truncation keeps.
    auto w = [&](const char* t) { return f.widthOf(t) + 0.01; };
    struct Case {
        const char* text;
        double width;
        int lines;
        LineBreakMode mode;
        std::vector<std::string> expected;
        bool truncated;
    };
    const Case cases[] = {
        {"hello world", w("hello wo"), 0, LineBreakMode::WordWrap, {"hello", "world"}, false},
        {"hello world", 1000, 0, LineBreakMode::WordWrap, {"hello world"}, false},
        {"abcdeabcde", w("abcde"), 0, LineBreakMode::WordWrap, {"abcde", "abcde"}, false},  // a long word
        {"hello world", w("hello w"), 0, LineBreakMode::CharWrap, {"hello w", "orld"}, false},
        {"请文明上网杜绝低俗",
         w("请文明上"),
         0,
         LineBreakMode::WordWrap,
         {"请文明上", "网杜绝低", "俗"},
         false},
        {"hello world again", w("hello wo"), 2, LineBreakMode::TruncateTail, {"hello", "world…"}, true},
        {"hello world again", w("hello wo"), 2, LineBreakMode::Clip, {"hello", "world"}, true},
        {"0123456789", w("0123…"), 1, LineBreakMode::TruncateTail, {"0123…"}, true},
        {"0123456789", w("…6789"), 1, LineBreakMode::TruncateHead, {"…6789"}, true},
        {"0123456789", w("01…89"), 1, LineBreakMode::TruncateMiddle, {"01…89"}, true},
        {"abc", w("abc"), 1, LineBreakMode::TruncateTail, {"abc"}, false},
        {"one\ntwo", 1000, 1, LineBreakMode::TruncateTail, {"one…"}, true},
    };
    for (auto& c : cases) {
        auto lay = f.layout(c.text, c.width, c.lines, c.mode);
        EXPECT_EQ(lay.lines, c.expected) << c.text;
        EXPECT_EQ(lay.truncated, c.truncated) << c.text;
        EXPECT_NEAR(lay.size.height, 12.0 * c.expected.size(), 1e-9) << c.text;
        EXPECT_LE(lay.size.width, c.width + 1e-9) << c.text;
    }
    // The chat-row measurement: a bound of the largest float is "no bound" on height.
    Size s = f.boundingSize("系统消息：请文明上网", {190, 3.4e38});
    EXPECT_EQ(s, (Size{f.widthOf("系统消息：请文明上网"), 12}));
}

}  // namespace
