// Where a text view puts a range: the first line's rectangle of the range, with attachments taking
// their bounds, lines as high as their tallest item and the paragraph's line spacing between
// lines.
#include "platform/ui/Render.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using platform::Rect;
using platform::TextRange;

void expectNear(const Rect& a, const Rect& b, const std::string& what) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9) << what;
    EXPECT_NEAR(a.y(), b.y(), 1e-9) << what;
    EXPECT_NEAR(a.width(), b.width(), 1e-9) << what;
    EXPECT_NEAR(a.height(), b.height(), 1e-9) << what;
}

TEST(TextViewGeometry, FirstRectOfARange) {
    // Font 10: lines 12 high. The view is 100 wide with the default insets (8 above and below).
    auto view = platform::TextView::create({{0, 0}, {100, 200}});
    const auto font = platform::Font::systemFont(10);
    auto w = [&](const char* t) { return font.widthOf(t); };
    view->setFont(font);
    EXPECT_EQ(view->firstRectForRange({0, 0}), (Rect{{0, 8}, {0, 12}}));  // empty text: the caret

    platform::AttributedString text("abcdefghij",
                                    {.paragraphStyle = platform::ParagraphStyle{.lineSpacing = 4}});
    text.append(platform::AttributedString::withAttachment(
        std::make_shared<platform::TextAttachment>(nullptr, Rect{{0, 0}, {20, 20}})));
    text.append(platform::AttributedString("klmnop"));
    view->setAttributedText(text);

    // "klmnop" does not fit after the attachment in the 100 points: the word goes whole to line 2,
    // which begins 20 (the attachment's height) + 4 below line 1.
    const double attachmentEnd = w("abcdefghij") + 20;
    ASSERT_LT(attachmentEnd + w("k"), 100);
    ASSERT_GT(attachmentEnd + w("klmnop"), 100);
    const struct {
        TextRange range;
        Rect rect;
    } cases[] = {
        {{10, 1}, {{w("abcdefghij"), 8}, {20, 20}}},  // the attachment
        {{0, 2}, {{0, 8}, {w("ab"), 20}}},            // "ab" on the attachment's line
        {{12, 5}, {{w("k"), 32}, {w("lmnop"), 12}}},  // "lmnop", on line 2
        {{11, 2}, {{0, 32}, {w("kl"), 12}}},          // line 2 starts with the word
        {{11, 0}, {{0, 32}, {0, 12}}},                // the caret before "k"
        {{40, 0}, {{w("klmnop"), 32}, {0, 12}}},      // past the end: after "p"
    };
    for (const auto& c : cases)
        expectNear(view->firstRectForRange(c.range), c.rect,
                   std::to_string(c.range.location) + "+" + std::to_string(c.range.length));
}

TEST(TextViewGeometry, ALongTextIsClippedAndScrollsToTheCaret) {
    // A 195-high box of 14-point text over a field below it, as the feedback form lays them.
    auto window = platform::Window::create();
    auto page = platform::View::create({{0, 0}, {375, 400}});
    page->setBackgroundColor(platform::Color::white());
    window->addSubview(page);
    auto view = platform::TextView::create({{10, 20}, {355, 195}});
    view->setFont(platform::Font::systemFont(14));
    auto placeholder = platform::Label::create();
    placeholder->setText("Tell us what you think");
    view->setPlaceholderLabel(placeholder);
    page->addSubview(view);
    page->layoutIfNeeded();
    const Rect emptyPlace = placeholder->frame();
    EXPECT_EQ(emptyPlace.origin, (platform::Point{0, 8})) << "the placeholder keeps the text's inset";

    // 720 characters typed: the view scrolls so the caret stays inside it, above the bottom inset.
    std::string text;
    for (int i = 0; i < 80; ++i) text += "feedback ";
    ASSERT_TRUE(view->typeText(text));
    page->layoutIfNeeded();
    const double offset = view->contentOffset().y;
    EXPECT_GT(offset, 0);
    EXPECT_NEAR(offset + 195, view->sizeThatFits({355, 0}).height, 1e-9) << "scrolled to the end";
    const Rect caret = view->firstRectForRange({view->attributedText().length(), 0});
    EXPECT_GE(caret.minY(), offset);
    EXPECT_LE(caret.maxY(), offset + 195 - 8 + 1e-9);

    // Drawn only inside the box: white below it and above it, ink in it.
    const double scale = 2;
    auto shot = platform::renderView(*page, scale);
    auto inkBetween = [&](double top, double bottom) {
        int ink = 0;
        for (double y = top; y < bottom; y += 0.5)
            for (double x = 12; x < 360; x += 0.5)
                if (shot->pixelAt(int(x * scale), int(y * scale)).r < 0.5) ++ink;
        return ink;
    };
    EXPECT_GT(inkBetween(20, 215), 0);
    EXPECT_EQ(inkBetween(0, 20), 0);
    EXPECT_EQ(inkBetween(215, 400), 0);
    platform::saveSnapshot(*page, "text-view-scrolled");

    // Back at the start the caret is in view again; a shorter text brings the offset back in range.
    view->setSelectedRange({0, 0});
    EXPECT_EQ(view->contentOffset().y, 0);
    view->setSelectedRange({view->attributedText().length(), 0});
    EXPECT_EQ(view->contentOffset().y, offset);
    view->setText("short");
    EXPECT_EQ(view->contentOffset().y, 0);
    view->setText("");
    page->layoutIfNeeded();
    EXPECT_FALSE(placeholder->isHidden());
    EXPECT_EQ(placeholder->frame(), emptyPlace);
}

}  // namespace
