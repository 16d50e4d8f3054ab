// Links of a text view: a tap on one asks the delegate, which keeps it in the app or lets the
// system open it; links are drawn in their colour and dropped with the text.
#include "platform/ui/Render.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class LinkDelegate : public TextViewDelegate {
public:
    // Keeps each question in order. Returning true lets the system open the address; false keeps
    // it in the app, as happens here to whatever does not start with "https:".
    bool textViewShouldInteractWithURL(TextView&, const std::string& url, TextRange range) override {
        asked.push_back({url, range});
        return url.starts_with("https:");
    }
    std::vector<std::pair<std::string, TextRange>> asked;
};

TEST(TextLinkTest, TapsAskTheDelegateAndTheSystemOpensWhatItAllows) {
    auto window = Window::create();
    window->makeKeyAndVisible();
    auto view = TextView::create({0, 100, 300, 80});
    window->addSubview(view);
    view->setFont(Font::systemFont(15));
    view->setText("Read the guide or visit the site");
    view->setEditable(false);
    LinkDelegate delegate;
    view->setDelegate(&delegate);
    view->setLinks({{{9, 5}, "app://guide"}, {{25, 4}, "https://example.test"}});
    window->layoutIfNeeded();

    // The rectangle is in the view's own coordinates, as is the tap, so its centre hits "guide"
    // whatever the font's widths are.
    const Rect guide = view->firstRectForRange({9, 5});
    touch::tapAt(*view, {guide.midX(), guide.midY()});
    ASSERT_EQ(delegate.asked.size(), 1u);
    EXPECT_EQ(delegate.asked[0].first, "app://guide");
    EXPECT_TRUE(view->systemOpenedURLs().empty());  // kept in the app
    // Opening a link by its index asks the delegate just as a tap does.
    EXPECT_TRUE(view->tapLink(1));
    EXPECT_EQ(view->systemOpenedURLs(), std::vector<std::string>{"https://example.test"});
    // Two links have indexes 0 and 1, so 2 is refused without a question.
    EXPECT_FALSE(view->tapLink(2));
    EXPECT_FALSE(view->isFirstResponder());

    touch::tapAt(*view, {2, 70});  // no link there
    // Still the tap on "guide" and tapLink(1).
    EXPECT_EQ(delegate.asked.size(), 2u);

    // Link ranges refer to the old text, so new text must drop them.
    view->setText("new");
    EXPECT_TRUE(view->links().empty());
}

TEST(TextLinkTest, LinksAreDrawnInTheirColour) {
    auto view = TextView::create({0, 0, 300, 60});
    view->setBackgroundColor(Color::white());
    view->setFont(Font::systemFont(30));
    view->setTextColor(Color::black());
    // Full blocks fill their cells with ink, so a pixel taken mid-range shows the text's colour,
    // not the background.
    view->setText("██ ██");
    view->setLinks({{{3, 2}, "app://x"}});
    // At scale 1 a point is a pixel, so the rectangles below index the bitmap directly.
    auto bitmap = renderView(*view, 1.0);
    ASSERT_TRUE(bitmap);
    const Rect plain = view->firstRectForRange({0, 2});
    const Rect link = view->firstRectForRange({3, 2});
    const Color inPlain = bitmap->pixelAt(int(plain.midX()), int(plain.midY()));
    const Color inLink = bitmap->pixelAt(int(link.midX()), int(link.midY()));
    EXPECT_LT(inPlain.r, 0.3);
    EXPECT_GT(inLink.r, 0.7);
    // The white background is high in red too; low green tells the link's ink from it.
    EXPECT_LT(inLink.g, 0.3);
}

}  // namespace
}  // namespace platform
