#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cmath>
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

TEST(TextMetrics, WidthsFollowTheModel) {
    Font f = Font::systemFont(10);
    struct Case {
        const char* text;
        double width;
    };
    const Case cases[] = {
        {"abc", 16.5},                   // 3 × 0.55 em
        {"中文", 20},                    // 2 × 1 em
        {"A中", 15.5},    {"ＡＢ", 20},  // full-width Latin
        {"가", 10},                      // Hangul
        {"😀", 10},                       // emoji
        {"ab\nabcd", 22},                // the widest line
        {"", 0},
    };
    for (auto& c : cases) EXPECT_NEAR(f.widthOf(c.text), c.width, 1e-9) << c.text;
    EXPECT_EQ(Font::boldSystemFont(10).widthOf("abc"), f.widthOf("abc"));
    EXPECT_EQ(f.lineHeight(), 12);
    EXPECT_EQ(f.sizeOf("ab\nabcd"), (Size{22, 24}));
    EXPECT_EQ(f.sizeOf(""), (Size{0, 0}));
    EXPECT_TRUE(Font::named("PingFangSC-Medium", 14).isBold());
    EXPECT_EQ(decodeUtf8("a\xffz"), (std::u32string{U'a', 0xFFFD, U'z'}));
}

TEST(TextMetrics, WrappingAndTruncation) {
    Font f = Font::systemFont(10);  // Latin 5.5 wide, CJK 10 wide, lines 12 high
    struct Case {
        const char* text;
        double width;
        int lines;
        LineBreakMode mode;
        std::vector<std::string> expected;
        bool truncated;
    };
    const Case cases[] = {
        {"hello world", 40, 0, LineBreakMode::WordWrap, {"hello", "world"}, false},
        {"hello world", 1000, 0, LineBreakMode::WordWrap, {"hello world"}, false},
        {"abcdefghij", 30, 0, LineBreakMode::WordWrap, {"abcde", "fghij"}, false},  // a long word breaks
        {"hello world", 40, 0, LineBreakMode::CharWrap, {"hello w", "orld"}, false},
        {"请文明上网杜绝低俗", 40, 0, LineBreakMode::WordWrap, {"请文明上", "网杜绝低", "俗"}, false},
        {"hello world again", 40, 2, LineBreakMode::TruncateTail, {"hello", "world…"}, true},
        {"hello world again", 40, 2, LineBreakMode::Clip, {"hello", "world"}, true},
        {"abcdefghij", 30, 1, LineBreakMode::TruncateTail, {"abcd…"}, true},
        {"abcdefghij", 30, 1, LineBreakMode::TruncateHead, {"…ghij"}, true},
        {"abcdefghij", 30, 1, LineBreakMode::TruncateMiddle, {"ab…ij"}, true},
        {"abc", 30, 1, LineBreakMode::TruncateTail, {"abc"}, false},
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
    EXPECT_EQ(s, (Size{100, 12}));
}

}  // namespace
