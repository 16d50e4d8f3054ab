// The live library's small extensions: images from the library's own resource bundle (or the main
// bundle without it), a text followed by an image, a text view's placeholder, and the emoji hook.
#include "platform/ui/Canvas.h"
#include "ui/extensions/NSBundle+ImageName.h"
#include "ui/extensions/NSString+atLastAddImage.h"
#include "ui/extensions/NSString+emoji.h"
#include "ui/extensions/UITextView+OrVi_Placeholder.h"
#include "ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using platform::Color;

std::string pngOf(const Color& color) {
    return platform::Image::filled(color, {4, 4})->pngData();
}

TEST(LiveLibraryImages, FromTheFrameworkBundleElseTheMainBundle) {
    orvi::test::ScopedMainBundle main;
    EXPECT_FALSE(ImageName::setImageName("hand_up"));  // found nowhere

    main.write("image/hand_up.png", pngOf(Color::blue()));  // only in the main bundle
    auto fromMain = ImageName::setImageName("hand_up");
    ASSERT_TRUE(fromMain);
    EXPECT_EQ(fromMain->pixelAt(1, 1), Color::blue());

    // A framework folder without its resource bundle still falls back to the main bundle.
    main.write("OrviLiveUILibrary.framework/Info.json", "{}");
    EXPECT_EQ(ImageName::setImageName("hand_up")->pixelAt(1, 1), Color::blue());

    main.write("OrviLiveUILibrary.framework/resources.bundle/image/hand_up.png", pngOf(Color::red()));
    auto fromLibrary = ImageName::setImageName("hand_up");
    ASSERT_TRUE(fromLibrary);
    EXPECT_EQ(fromLibrary->pixelAt(1, 1), Color::red());
    // Looked up anew on every call.
    main.write("OrviLiveUILibrary.framework/resources.bundle/image/hand_up.png", pngOf(Color::green()));
    EXPECT_EQ(ImageName::setImageName("hand_up")->pixelAt(1, 1), Color::green());
}

TEST(LiveLibraryText, ImageAfterTheText) {
    auto hand = platform::Image::filled(Color::red(), {30, 30});
    for (std::string text : {"", "张三"}) {
        auto s = atLastAddImage::attatchImage(text, hand);
        EXPECT_EQ(s.length(), platform::utf16Length(text) + 1) << text;
        auto attachments = s.attachments();
        ASSERT_EQ(attachments.size(), 1u) << text;
        EXPECT_EQ(attachments[0].first, (platform::TextRange{platform::utf16Length(text), 1}));
        EXPECT_EQ(attachments[0].second->image, hand);
        EXPECT_EQ(attachments[0].second->bounds, (platform::Rect{{2, -2}, {15, 15}}));
        EXPECT_EQ(s.attributesAt(0).font, std::nullopt) << text;  // the text carries no attributes
    }
    EXPECT_TRUE(emoji::changeString("笑", "/wx").empty());
}

TEST(LiveLibraryText, PlaceholderShowsOnlyWhileEmpty) {
    auto view = platform::TextView::create({{0, 0}, {300, 100}});
    OrVi_Placeholder::setPlaceholder(*view, "说点什么…", Color::gray());
    auto label = view->placeholderLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview(), view);
    EXPECT_EQ(label->text(), "说点什么…");
    EXPECT_EQ(label->textColor(), Color::gray());
    EXPECT_EQ(label->font(), platform::Font::systemFont(14));
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_FALSE(label->isHidden());
    view->typeText("好");
    EXPECT_TRUE(label->isHidden());
    view->deleteBackward();
    EXPECT_FALSE(label->isHidden());
}

}  // namespace
