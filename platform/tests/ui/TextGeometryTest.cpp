// Where a text view puts a range: the first line's rectangle of the range, with attachments taking
// their bounds, lines as high as their tallest item and the paragraph's line spacing between
// lines.
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

namespace {

using platform::Rect;
using platform::TextRange;

TEST(TextViewGeometry, FirstRectOfARange) {
    // Font 10: Latin letters 5.5 wide, lines 12 high. The view is 100 wide with the default
    // insets (8 above and below).
    auto view = platform::TextView::create({{0, 0}, {100, 200}});
    view->setFont(platform::Font::systemFont(10));
    EXPECT_EQ(view->firstRectForRange({0, 0}), (Rect{{0, 8}, {0, 12}}));  // empty text: the caret

    platform::AttributedString text("abcdefghij",
                                    {.paragraphStyle = platform::ParagraphStyle{.lineSpacing = 4}});
    text.append(platform::AttributedString::withAttachment(
        std::make_shared<platform::TextAttachment>(nullptr, Rect{{0, 0}, {20, 20}})));
    text.append(platform::AttributedString("klmnop"));
    view->setAttributedText(text);

    // "abcdefghij" ends at 55, the attachment at 75; "o" no longer fits and starts line 2, which
    // begins 20 (the attachment's height) + 4 below line 1.
    const struct {
        TextRange range;
        Rect rect;
    } cases[] = {
        {{10, 1}, {{55, 8}, {20, 20}}},      // the attachment
        {{0, 2}, {{0, 8}, {11, 20}}},        // "ab" on the attachment's line
        {{12, 4}, {{80.5, 8}, {16.5, 20}}},  // "lmno": only "lmn" is on the first line
        {{15, 2}, {{0, 32}, {11, 12}}},      // "op" on line 2
        {{11, 0}, {{75, 8}, {0, 20}}},       // the caret before "k"
        {{40, 0}, {{11, 32}, {0, 12}}},      // past the end: after "p"
    };
    for (const auto& c : cases)
        EXPECT_EQ(view->firstRectForRange(c.range), c.rect) << c.range.location << "+" << c.range.length;
}

}  // namespace
