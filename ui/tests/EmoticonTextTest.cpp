// Emoticon text with the project's table (resources/emotion_image.plist: "/wx", "/ku", "/y",
// "/haha"): known codes become 20 × 20 attachments naming their GIFs, unknown letters stay text,
// the text is red bold 17 with line spacing 10 and measured for the screen; the text view lays a
// playing GIF over each attachment and rebuilds them on every call.
#include "platform/core/Log.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "testing/Fixtures.h"
#include "ui/controls/OVCFTextAttachment.h"
#include "ui/controls/OVCFTextModel.h"
#include "ui/controls/OVCFTextView.h"
#include "ui/tests/UiTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using platform::Rect;
using platform::TextRange;

// The text with each attachment written as "[gif]".
std::string shown(const platform::AttributedString& s) {
    std::string out;
    for (auto& run : s.runs()) {
        auto gif = std::dynamic_pointer_cast<OVCFTextAttachment>(run.attributes.attachment);
        out += gif ? "[" + gif->gifName() + "]" : run.text;
    }
    return out;
}

std::vector<std::shared_ptr<platform::ImageView>> overlays(const platform::View& view) {
    std::vector<std::shared_ptr<platform::ImageView>> out;
    for (auto& v : view.subviews())
        if (auto image = platform::as<platform::ImageView>(v)) out.push_back(image);
    return out;
}

TEST(EmoticonText, KnownCodesBecomeAttachments) {
    const struct {
        const char* text;
        std::string shown;
        std::vector<TextRange> attachments;
    } cases[] = {
        {"好的/wx", "好的[emotion_wx]", {{2, 1}}},                           // two letters
        {"/yo!", "[emotion_y]o!", {{0, 1}}},                                 // only "/y" is known
        {"/yabcde", "[emotion_y]abcde", {{0, 1}}},                           // six letters: /yabcd … /y
        {"/hahaha", "[emotion_haha]ha", {{0, 1}}},                           // five of six letters
        {"/qqq ok", "/qqq ok", {}},                                          // none known
        {"/WX", "/WX", {}},                                                  // codes keep their case
        {"a/wx b/ku c", "a[emotion_wx] b[emotion_ku] c", {{1, 1}, {4, 1}}},  // two codes
        {"", "", {}},
    };
    for (const auto& c : cases) {
        OVCFTextModel model;
        model.setContentString(c.text);
        EXPECT_EQ(model.contentString(), c.text);
        const auto& text = model.attributedString();
        EXPECT_EQ(shown(text), c.shown) << c.text;
        std::vector<TextRange> ranges;
        for (auto& [range, attachment] : text.attachments()) {
            ranges.push_back(range);
            EXPECT_EQ(attachment->bounds, (Rect{{0, 0}, {20, 20}})) << c.text;
        }
        EXPECT_EQ(ranges, c.attachments) << c.text;
    }
}

TEST(EmoticonText, FindsTheFirstFiveLettersAndShortensFromTheEnd) {
    auto table = platform::Json::parse(R"({"/abcde": "five", "/ab": "two", "/x": 1})");
    using E = OVCFTextModel::Emoticon;
    EXPECT_EQ(OVCFTextModel::findEmoticons("/abcdef", table), (std::vector<E>{{{0, 6}, "five"}}));
    EXPECT_EQ(OVCFTextModel::findEmoticons("/abcdX", table), (std::vector<E>{{{0, 3}, "two"}}));
    EXPECT_EQ(OVCFTextModel::findEmoticons("表情/ab/ab", table),
              (std::vector<E>{{{2, 3}, "two"}, {{5, 3}, "two"}}));
    EXPECT_TRUE(OVCFTextModel::findEmoticons("/x", table).empty());  // a GIF name must be a text
    // A letter matched without regard to case may lie outside ASCII; ranges stay in UTF-16 units.
    auto folded = platform::Json::parse(R"({"/\u017f": "long s", "/wx": "smile"})");
    EXPECT_EQ(OVCFTextModel::findEmoticons("好/\u017fa/wx", folded),
              (std::vector<E>{{{1, 2}, "long s"}, {{4, 3}, "smile"}}));
}

TEST(EmoticonText, StyleAndHeight) {
    OVCFTextModel model;
    model.setContentString("好的/wx");
    auto attributes = model.attributedString().attributesAt(0);
    EXPECT_EQ(attributes.foregroundColor, platform::Color::red());
    EXPECT_EQ(attributes.font, platform::Font::boldSystemFont(17));
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->lineSpacing, 10);
    EXPECT_EQ(attributes.paragraphStyle->lineBreakMode, platform::LineBreakMode::CharWrap);
    EXPECT_EQ(model.attributedString().attributesAt(2).foregroundColor,
              platform::Color::red());  // the attachment
    // One line: the 20-point attachment is shorter than the bold 17 line (20.4).
    EXPECT_DOUBLE_EQ(model.height(), 17 * 1.2 + 20);

    model.setContentString("");
    EXPECT_EQ(model.height(), 20);
    // A text longer than the screen's width less 40 takes a second line, 10 below the first.
    model.setContentString(std::string(40, 'a'));
    EXPECT_DOUBLE_EQ(model.height(), 2 * 17 * 1.2 + 10 + 20);
}

TEST(EmoticonText, BrokenTableReplacesNothing) {
    orvi::test::ScopedMainBundle bundle;
    bundle.write("emotion_image.plist", "<plist><dict><key>/wx</key>");
    platform::ScopedLogCapture log;
    OVCFTextModel model;
    model.setContentString("好的/wx");
    EXPECT_EQ(shown(model.attributedString()), "好的/wx");
    EXPECT_TRUE(log.contains("emoticon table"));
}

TEST(EmoticonText, TextViewLaysAGifOverEveryAttachment) {
    auto view = OVCFTextView::create({{0, 0}, {335, 200}});
    OVCFTextModel model;
    model.setContentString("你好/wx再见/ku");
    view->setAttributedText(model.attributedString());
    auto images = overlays(*view);
    ASSERT_EQ(images.size(), 2u);
    // Laid from the end: "/ku" (at 5) first. Each sits on its attachment, bottom-aligned with the line.
    for (auto [image, position] : {std::pair{images[0], size_t{5}}, {images[1], size_t{2}}}) {
        Rect r = view->firstRectForRange({position, 1});
        EXPECT_EQ(image->frame(), (Rect{{r.x(), r.y() + r.height() - 20}, {20, 20}}));
        ASSERT_TRUE(image->image());
        EXPECT_GT(image->image()->frames().size(), 1u);  // animated
    }
    EXPECT_EQ(images[1]->frame().x(), 2 * 17);  // after two wide characters of the bold 17 font
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));

    // Rebuilt on every call: new text, new overlays; text without emoticons keeps none.
    model.setContentString("/y");
    view->setAttributedText(model.attributedString());
    ASSERT_EQ(overlays(*view).size(), 1u);
    EXPECT_NE(overlays(*view)[0], images[0]);
    view->setSelectedRange({1, 0});
    model.setContentString("没有表情");
    view->setAttributedText(model.attributedString());
    EXPECT_TRUE(overlays(*view).empty());
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
}

TEST(EmoticonText, Snapshot) {
    orvi::loopback::VirtualClockScope clock;  // the faces' frames stay put while they are compared
    auto view = OVCFTextView::create({{0, 0}, {335, 120}});
    view->setBackgroundColor(platform::Color::white());
    OVCFTextModel model;
    model.setContentString("上课啦/wx 今天讲分数/haha，听懂了吗/y 没听懂/ku");
    view->setAttributedText(model.attributedString());
    ASSERT_EQ(overlays(*view).size(), 4u);
    // Each face is drawn at its slot: the picture there is the frame the face shows now, stretched
    // over the 20-point slot, not the white of the text view.
    orvi::ViewSnapshot shot(*view, "emoticon-text");
    for (const auto& face : overlays(*view)) {
        const Rect slot = face->frame();
        ASSERT_TRUE(face->image());
        EXPECT_TRUE(shot.showsOtherThan(slot, platform::Color::white()));
        const auto& frame = *face->displayedImage();
        int matched = 0, inked = 0;
        for (double y = 2.5; y < 20; y += 5)
            for (double x = 2.5; x < 20; x += 5) {
                const platform::Color want =
                    frame.pixelAt(int(x / 20 * frame.pixelWidth()), int(y / 20 * frame.pixelHeight()));
                if (want.a < 0.99) continue;  // an edge or a transparent corner
                ++inked;
                const platform::Color got = shot.colorAt({slot.x() + x, slot.y() + y});
                if (std::abs(got.r - want.r) < 0.1 && std::abs(got.g - want.g) < 0.1 &&
                    std::abs(got.b - want.b) < 0.1)
                    ++matched;
            }
        EXPECT_GT(inked, 4);
        EXPECT_GE(matched, inked - 1) << face->image()->name();
    }
}

}  // namespace
