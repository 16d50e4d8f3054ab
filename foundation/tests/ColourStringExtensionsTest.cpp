// Hex colours, display lengths, layer transitions, text utilities and the search-bar appearance.
#include "foundation/tools/CALayer+Transition.h"
#include "foundation/tools/NSObject+NumericValueHack.h"
#include "foundation/tools/NSString+CountString.h"
#include "foundation/tools/NSString+Util.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UISearchBar+FMAdd.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

using platform::Color;

// A colour needs exactly six characters once outer white space and a leading 0x, a # or both in
// that order are taken off. Any other length gives black, so #FFF is not expanded to white. Each
// pair is read on its own up to its first bad character: 1G counts as 1, which makes red 1/255,
// and GG as 0.
TEST(HexColour, Table) {
    struct Row {
        const char* text;
        Color expected;
    };
    const Color red{1, 0, 0, 1};
    const Color black = Color::black();
    const Row rows[] = {
        {"#FF0000", red},
        {"0xff0000", red},
        {" ff0000\n", red},
        {"0X#FF0000", red},
        {"cd3131", Color::rgb255(0xcd, 0x31, 0x31)},
        {"#FFF", black},
        {"FFFFFFFF", black},  // eight digits (an alpha pair) are refused
        {"12345", black},
        {"", black},
        {"GG0000", black},  // no pair begins with a digit: all 0
        {"1G0000", Color::rgba(1.0 / 255, 0, 0, 1)},
        {"#0F0F0F0", black},
    };
    for (const auto& row : rows) {
        const Color c = Extend::colorWithHexString(row.text);
        EXPECT_NEAR(c.r, row.expected.r, 1e-6) << row.text;
        EXPECT_NEAR(c.g, row.expected.g, 1e-6) << row.text;
        EXPECT_NEAR(c.b, row.expected.b, 1e-6) << row.text;
        EXPECT_EQ(c.a, 1.0) << row.text;
    }
}

TEST(HexColour, AlphaOnlyForReadableTexts) {
    EXPECT_DOUBLE_EQ(Extend::colorWithHexString("#333333", 0.5f).a, 0.5);
    // Alpha is the lowest byte of the packed value: 0.5 * 255 = 127.5, which rounds up to 128, or
    // 0x80.
    EXPECT_EQ(Extend::colorWithHexString("#333333", 0.5f).toRgba8(), 0x33333380u);
    // The black fallback keeps alpha 1 whatever was asked for.
    EXPECT_EQ(Extend::colorWithHexString("#FFF", 0.5f), Color::black());
    EXPECT_DOUBLE_EQ(Extend::colorWithHexString("#FFF", 0.5f).a, 1.0);
}

TEST(HexColour, RandomColourStaysOnTheByteGrid) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 50; ++i) {
        const Color c = Extend::randomColor();
        EXPECT_DOUBLE_EQ(c.a, 1.0);
        // Each channel has to be a whole number of 255ths, so multiplying by 255 must give an
        // integer apart from rounding error.
        for (double v : {c.r, c.g, c.b}) EXPECT_NEAR(v * 255, std::round(v * 255), 1e-9);
        seen.insert(c.toRgba8());
    }
    EXPECT_GT(seen.size(), 40u);
}

// The length is half the number of non-zero bytes in the UTF-16 form, rounded up. The letters of
// abc have one such byte each, so 3 gives 2; 中文a has 2 + 2 + 1 = 5, which gives 3.
TEST(CountString, DisplayLength) {
    EXPECT_EQ(CountString::convertToInt(""), 0);
    EXPECT_EQ(CountString::convertToInt("abc"), 2);
    EXPECT_EQ(CountString::convertToInt("中文"), 2);
    EXPECT_EQ(CountString::convertToInt("中文a"), 3);
    EXPECT_EQ(CountString::convertToInt("一"), 1);    // U+4E00 has a zero byte: a half, rounded up
    EXPECT_EQ(CountString::convertToInt("一一"), 1);  // two halves
    EXPECT_EQ(CountString::convertToInt("😀"), 2);     // a surrogate pair: four non-zero bytes
}

TEST(LayerTransition, ReplacesTheAnimationUnderItsKey) {
    auto owner = platform::Layer::create();
    platform::Layer& layer = *owner;
    auto first = Transition::transitionWithAnimType(layer, 5, 1, 0, 0.3);
    // The second call must push out the first. Its indexes 5, 3 and 0 are looked up as reveal,
    // fromRight and the default timing, which the checks below read back.
    auto second = Transition::transitionWithAnimType(layer, 5, 3, 0, 0.3);
    ASSERT_TRUE(first && second);
    const auto keys = platform::animationKeys(layer);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "transition"), 1);
    EXPECT_EQ(platform::attachedAnimations(layer).size(), 1u);
    // platform::Transition is the animation object, the unqualified Transition the helper under
    // test. The cast gives null for another kind of animation.
    auto t = std::dynamic_pointer_cast<platform::Transition>(platform::animationForKey(layer, "transition"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, "reveal");
    EXPECT_EQ(t->subtype, "fromRight");
    EXPECT_DOUBLE_EQ(t->duration, 0.3);
    EXPECT_EQ(t->timingFunction, platform::TimingFunction::Default);
    EXPECT_TRUE(t->removedOnCompletion);
}

TEST(LayerTransition, Tables) {
    EXPECT_EQ(Transition::animaTypeWithTransitionType(0), "rippleEffect");
    EXPECT_EQ(Transition::animaTypeWithTransitionType(6), "pageUnCurl");
    EXPECT_EQ(Transition::animaSubtype(2), "fromBottom");
    EXPECT_EQ(Transition::curve(3), platform::TimingFunction::EaseOut);
    EXPECT_EQ(Transition::curve(4), platform::TimingFunction::Linear);
    // The random entries draw from the whole list ("push" only through index 7).
    std::set<std::string> types;
    // The result is dereferenced without a check, so index 7 must give a value on each draw. The
    // many draws make it very unlikely that push is missed by chance.
    for (int i = 0; i < 200; ++i) types.insert(*Transition::animaTypeWithTransitionType(7));
    EXPECT_TRUE(types.count("push"));
    EXPECT_GT(types.size(), 4u);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(Transition::animaSubtype(4).has_value());
    // Beyond the tables: nothing, and no animation.
    EXPECT_FALSE(Transition::animaTypeWithTransitionType(8));
    EXPECT_FALSE(Transition::animaSubtype(5));
    EXPECT_FALSE(Transition::curve(-1));
    auto layer = platform::Layer::create();
    // One index outside its table is enough to refuse the whole animation, and the layer must be
    // left without a key.
    EXPECT_FALSE(Transition::transitionWithAnimType(*layer, 9, 0, 0, 0.3));
    EXPECT_TRUE(platform::animationKeys(*layer).empty());
    // An empty list gives nothing even with the last argument true, and index 2 in a list of two
    // is already past the end.
    EXPECT_EQ(Transition::objFromArray(std::vector<int>{}, 0, true), std::nullopt);
    EXPECT_EQ(Transition::objFromArray(std::vector<int>{4, 5}, 1, false), 5);
    EXPECT_EQ(Transition::objFromArray(std::vector<int>{4, 5}, 2, false), std::nullopt);
}

TEST(TextUtilities, TrimEmptyAndNumericValue) {
    // Spaces and tabs are trimmed at both ends but a newline is kept. isEmpty does not trim first,
    // so a single space is not empty.
    EXPECT_EQ(Util::trim(" a\n"), "a\n");
    EXPECT_EQ(Util::trim("\t a b \t"), "a b");
    EXPECT_TRUE(Util::isEmpty(""));
    EXPECT_FALSE(Util::isEmpty(" "));
    // Text is read as a signed 64-bit number and then taken as unsigned, so -1 becomes 2^64 - 1
    // and the signed minimum becomes 2^63. Reading stops at the first character that does not fit,
    // and no digits give 0.
    const std::pair<const char*, uint64_t> numbers[] = {
        {"-1", UINT64_MAX},
        {"42abc", 42},
        {"  +7", 7},
        {"abc", 0},
        {"", 0},
        {"99999999999999999999", 9223372036854775807ull},   // saturates at the signed maximum
        {"-99999999999999999999", 9223372036854775808ull},  // and at the signed minimum
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(Util::numericValue(text), value) << text;
    // Numbers answer themselves, texts their value, other values nothing.
    EXPECT_EQ(NumericValueHack::numericValue(platform::Json(3.5)), platform::Json(3.5));
    EXPECT_EQ(NumericValueHack::numericValue(platform::Json("-1")), platform::Json(UINT64_MAX));
    EXPECT_FALSE(NumericValueHack::numericValue(platform::Json::array()));
}

TEST(TextUtilities, SuggestedSizeWrapsWithinTheWidth) {
    const auto font = platform::Font::systemFont(10);
    const platform::Size one = Util::suggestedSizeWithFont("中文中文", font, 1000);
    EXPECT_DOUBLE_EQ(one.width, 40);
    EXPECT_DOUBLE_EQ(one.height, 12);
    // At size 10 each of the four characters is 10 wide and a line is 12 high. A width of 20 takes
    // two per line, so two lines make 24.
    const platform::Size wrapped = Util::suggestedSizeWithFont("中文中文", font, 20);
    EXPECT_DOUBLE_EQ(wrapped.height, 24);
}

TEST(SearchBarStyling, AppliesToEveryBarThroughTheAppearance) {
    auto styled = platform::SearchBar::create({{0, 0}, {320, 44}});
    FMAdd::fm_setTextFont(*styled, platform::Font::systemFont(13));
    FMAdd::fm_setTextColor(*styled, Extend::colorWithHexString("333333"));
    FMAdd::fm_setCancelButtonTitle(*styled, "取消");
    FMAdd::fm_setCancelButtonFont(*styled, platform::Font::systemFont(15));
    // Created after the styling and never passed to the setters, so what it shows can only come
    // from the shared appearance.
    auto later = platform::SearchBar::create({{0, 0}, {320, 44}});
    EXPECT_EQ(later->searchField()->font(), platform::Font::systemFont(13));
    EXPECT_EQ(later->searchField()->textColor(), Color::rgb255(0x33, 0x33, 0x33));
    EXPECT_EQ(later->cancelButton()->titleForState(platform::ControlStateNormal), "取消");
    EXPECT_EQ(later->cancelButton()->titleLabel()->font(), platform::Font::systemFont(15));
    // The bar that was styled takes it when it enters a window.
    auto window = platform::Window::create();
    window->addSubview(styled);
    EXPECT_EQ(styled->searchField()->font(), platform::Font::systemFont(13));

    later->setShowsCancelButton(true);
    later->searchField()->setText("张老师");
    EXPECT_LT(later->searchField()->frame().maxX(), later->cancelButton()->frame().minX());
    later->layoutIfNeeded();
    // At scale 1 a pixel is a point, so (200, 12) lies inside the field and (2, 2) in the bar's
    // corner outside it.
    auto drawn = platform::renderView(*later, 1);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pixelAt(200, 12), Color::white());  // the field on the bar's grey
    EXPECT_NE(drawn->pixelAt(2, 2), Color::white());
    platform::saveSnapshot(*later, "search-bar");
}

}  // namespace
