// The search bar's search key, return key, ground (background image, tint) and the field's text
// inset, rendered.
#include "platform/ui/SearchBar.h"

#include "platform/ui/Render.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Keeps a copy of the bar's text for each search click, so the texts can still be compared after
// the bar has changed.
class SrchBarDelegate : public SearchBarDelegate {
public:
    std::vector<std::string> searched;
    void searchBarSearchButtonClicked(SearchBar& bar) override { searched.push_back(bar.text()); }
};

// The leftmost column (in points) of the area holding a pixel darker than mid grey, or -1.
double srchFirstInkX(const Image& img, Rect area) {
    // Columns are the outer loop, so the first dark pixel found is also the leftmost one, whatever
    // its row.
    for (int x = int(area.minX() * img.scale()); x < int(area.maxX() * img.scale()); ++x)
        for (int y = int(area.minY() * img.scale()); y < int(area.maxY() * img.scale()); ++y) {
            const Color c = img.pixelAt(x, y);
            // Alpha is checked too, since a transparent pixel whose colour channels are zero would
            // otherwise pass for dark.
            if (c.r < 0.5 && c.g < 0.5 && c.b < 0.5 && c.a > 0.5) return x / img.scale();
        }
    return -1;
}

}  // namespace

TEST(SearchBarKeys, SearchKeyTellsTheDelegateWithTheTextUnchanged) {
    auto bar = SearchBar::create({0, 0, 320, 44});
    EXPECT_EQ(bar->returnKeyType(), ReturnKeyType::Search);
    bar->setReturnKeyType(ReturnKeyType::Done);
    EXPECT_EQ(bar->searchField()->returnKeyType(), ReturnKeyType::Done);

    // Held by a unique_ptr so the test can destroy it while the bar lives on; the bar is given
    // just the bare pointer.
    auto delegate = std::make_unique<SrchBarDelegate>();
    bar->setDelegate(delegate.get());
    ASSERT_TRUE(bar->searchField()->typeText("  a b "));
    // The return key was changed to Done above, yet the press must still reach the search
    // callback, with the outer spaces kept.
    EXPECT_TRUE(bar->searchField()->pressReturn());
    bar->setText("");
    // An empty field is searched as well and adds "" as the second entry.
    EXPECT_TRUE(bar->searchField()->pressReturn());
    EXPECT_EQ(delegate->searched, (std::vector<std::string>{"  a b ", ""}));

    delegate.reset();  // a destroyed delegate is forgotten
    EXPECT_EQ(bar->delegate(), nullptr);
    EXPECT_TRUE(bar->searchField()->pressReturn());
}

TEST(SearchBarLook, GroundFollowsBackgroundImageAndTint) {
    auto bar = SearchBar::create({0, 0, 320, 44});
    // The default ground is remembered, as it must return once both image and tint are taken away.
    const Color grey = bar->backgroundColor().value();
    bar->setBarTintColor(Color::white());
    EXPECT_TRUE(bar->backgroundColor()->sameAs(Color::white()));
    auto empty = Image::filled(Color::clear(), {1, 1});  // a clear image: no ground at all
    ASSERT_TRUE(empty);
    // The white tint is still set here, so a clear ground shows that the image takes precedence
    // over it.
    bar->setBackgroundImage(empty);
    EXPECT_TRUE(bar->backgroundColor()->sameAs(Color::clear()));
    bar->setBackgroundImage(nullptr);
    bar->setBarTintColor(std::nullopt);
    EXPECT_TRUE(bar->backgroundColor()->sameAs(grey));
}

TEST(SearchBarLook, FieldDrawsItsTextInsetFromTheEdge) {
    auto root = View::create({0, 0, 320, 44});
    root->setBackgroundColor(Color::white());
    auto bar = SearchBar::create({0, 0, 320, 44});
    // With root and bar both white, the dark pixels that the search finds can be taken for text.
    bar->setBarTintColor(Color::white());
    root->addSubview(bar);
    bar->setText("WWW");
    // Lays the field out before its frame is read; the frame later bounds the search for ink.
    bar->layoutSubviews();
    const Rect field = bar->searchField()->frame();
    EXPECT_EQ(bar->searchField()->textRectForBounds(bar->searchField()->bounds()).minX(),
              SearchBar::kTextInset);
    auto img = renderView(*root, 2);
    ASSERT_TRUE(img);
    const double ink = srchFirstInkX(*img, field);
    // -1 means that no dark pixel was found, which would say nothing about the inset, so the test
    // stops here.
    ASSERT_GE(ink, 0) << "the text was drawn";
    // Half a point is one pixel at scale 2, the slack allowed at the glyph's edge.
    EXPECT_GE(ink, field.minX() + SearchBar::kTextInset - 0.5);
}
