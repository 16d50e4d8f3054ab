/*
 * Draws small view trees off screen and judges them by the pixels that come out, so clipping,
 * blending, transforms and text are checked as drawn rather than as configured. A test builds its
 * views, passes the root to renderView with a scale, and reads the image back by converting points
 * to pixels with that image's own scale. The stretchable image is drawn straight on an
 * ImageCanvas, and the file test writes a PNG and loads it again. That last test needs ORVI_HOME
 * to be set, and it changes ORVI_SNAPSHOT_DIR for the whole process.
 */
#include "platform/ui/Render.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/View.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <string>

using namespace platform;

namespace {

// Draws a text in its bounds, as a label would.
class RenderTextView : public View {
public:
    RenderTextView(Rect f, std::string text) : View(f), text_(std::move(text)) {}
    void drawContent(Canvas& c) const override {
        c.drawText(text_, bounds(), Font::systemFont(20), Color::black(), HorizontalAlignment::Center);
    }

private:
    std::string text_;
};

// Pixel colour at a point (in points) of an image rendered at `scale`.
Color at(const Image& img, double x, double y) {
    // The cast cuts off fractions, so a point maps to the first pixel of its block: at scale 2,
    // (51, 70) reads pixel (102, 140).
    return img.pixelAt(static_cast<int>(x * img.scale()), static_cast<int>(y * img.scale()));
}

// Counts the pixels of an area, given in points, that differ from the background. The far edges
// are left out, so areas that touch share no pixel: x from 100 to 200 at scale 2 covers columns
// 200 to 399.
int inkedPixels(const Image& img, Rect area, const Color& background) {
    int n = 0;
    for (int y = static_cast<int>(area.minY() * img.scale()); y < static_cast<int>(area.maxY() * img.scale());
         ++y)
        for (int x = static_cast<int>(area.minX() * img.scale());
             x < static_cast<int>(area.maxX() * img.scale()); ++x)
            if (!img.pixelAt(x, y).sameAs(background)) ++n;
    return n;
}

}  // namespace

TEST(Render, SmallTreeGivesExpectedPixels) {
    auto root = View::create(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::white());
    auto red = View::create(Rect{10, 10, 30, 30});
    red->setBackgroundColor(Color::red());
    auto card = View::create(Rect{50, 50, 40, 40});  // rounded, bordered, clipping a child that pokes out
    card->setBackgroundColor(Color::blue());
    card->layer().cornerRadius = 10;
    card->layer().borderWidth = 2;
    card->layer().borderColor = Color::green();
    card->setClipsToBounds(true);
    // The frame is in the card's coordinates: in the root it spans x 80 to 120 and y 60 to 70. The
    // card ends at x = 90, so the probe at (85, 65) hits the child and the one at (95, 65) must
    // see the root again.
    auto poke = View::create(Rect{30, 10, 40, 10});
    poke->setBackgroundColor(Color::black());
    card->addSubview(poke);
    // It covers the whole root and is added after red and card, so if it were drawn those probes
    // would read yellow.
    auto ghost = View::create(Rect{0, 0, 100, 100});  // hidden: draws nothing
    ghost->setBackgroundColor(Color::yellow());
    ghost->setHidden(true);
    auto veil = View::create(Rect{10, 60, 20, 20});  // black at half alpha over white: grey
    veil->setBackgroundColor(Color::black());
    veil->setAlpha(0.5);
    auto scaled = View::create(Rect{60, 10, 20, 20});  // doubled about its centre: 50…90
    scaled->setBackgroundColor(Color::green());
    scaled->setTransform(AffineTransform::scale(2, 2));
    for (auto& v : {red, card, ghost, veil, scaled}) root->addSubview(v);

    // Scale 2 doubles the pixels but not the size in points, hence 200 pixels across for a size of
    // 100.
    auto img = renderView(*root, 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 200);
    EXPECT_EQ(img->size(), (Size{100, 100}));
    struct Probe {
        Point p;
        Color expected;
        const char* what;
    };
    // Points are chosen near the edges they test. The corner's arc is centred on (60, 60) with
    // radius 10, and (51, 51) is about 12.7 away, so the root shows there. (52, 12) lies outside
    // the untransformed frame, which starts at x = 60, and is green only because of the scaling.
    const Probe probes[] = {
        {{5, 5}, Color::white(), "root background"},
        {{25, 25}, Color::red(), "plain subview"},
        {{70, 70}, Color::blue(), "card inside"},
        {{51, 70}, Color::green(), "card border"},
        {{51, 51}, Color::white(), "card's rounded corner"},
        {{85, 65}, Color::black(), "child inside the clipped card"},
        {{95, 65}, Color::white(), "child clipped away outside the card"},
        {{20, 70}, Color::white(0.5, 1), "half-alpha black"},
        {{52, 12}, Color::green(), "transformed view's scaled area"},
    };
    for (auto& pr : probes) {
        SCOPED_TRACE(pr.what);
        Color c = at(*img, pr.p.x, pr.p.y);
        // Half alpha cannot be stored exactly in eight bits (127/255 is 0.498, 128/255 is 0.502),
        // so channels are compared with a tolerance of about five steps.
        EXPECT_NEAR(c.r, pr.expected.r, 0.02) << toString(c);
        EXPECT_NEAR(c.g, pr.expected.g, 0.02) << toString(c);
        EXPECT_NEAR(c.b, pr.expected.b, 0.02) << toString(c);
    }

    // A subview drawn alone starts at its own origin.
    auto alone = renderView(*red, 1);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->pixelAt(0, 0), Color::red());
}

TEST(Render, CjkTextDrawsRealGlyphs) {
    auto root = View::create(Rect{0, 0, 200, 60});
    root->setBackgroundColor(Color::white());
    auto cjk = std::make_shared<RenderTextView>(Rect{0, 0, 100, 30}, "中文测试");
    auto latin = std::make_shared<RenderTextView>(Rect{0, 30, 100, 30}, "Hello");
    root->addSubview(cjk);
    root->addSubview(latin);
    auto img = renderView(*root, 2);
    ASSERT_TRUE(img);
    // The area has 200 × 60 = 12000 pixels, so the threshold shows only that something was drawn.
    // Placeholder boxes would leave ink as well, which is why missing glyphs are counted
    // separately below.
    EXPECT_GT(inkedPixels(*img, {{0, 0}, {100, 30}}, Color::white()), 200);
    EXPECT_GT(inkedPixels(*img, {{0, 30}, {100, 30}}, Color::white()), 100);
    // The right half holds no view, so ink there would mean that a text ran out of its 100 point
    // wide bounds.
    EXPECT_EQ(inkedPixels(*img, {{100, 0}, {100, 60}}, Color::white()), 0);

    // The font really has the glyphs (no boxes for missing characters).
    ImageCanvas c({10, 10});
    PangoLayout* layout = pango_cairo_create_layout(c.canvas().cairo());
    PangoFontDescription* desc = pango_font_description_from_string("WenQuanYi Micro Hei 12");
    // Pango copies the description, so the test still owns its own and frees it below; the layout
    // is a GObject and is released with g_object_unref.
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, "中文测试", -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    pango_font_description_free(desc);
    g_object_unref(layout);
}

TEST(Render, StretchableImageKeepsItsCaps) {
    // 3 × 3 image: red border pixels around a blue centre; caps of one point on each side.
    std::vector<uint8_t> px;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            bool centre = x == 1 && y == 1;
            // Four bytes per pixel, row by row, 36 in all. The casts are needed because a braced
            // list does not allow narrowing from int.
            px.insert(px.end(), {static_cast<uint8_t>(centre ? 0 : 255), 0,
                                 static_cast<uint8_t>(centre ? 255 : 0), 255});
        }
    auto img = Image::fromPixels(3, 3, px)->stretchable(1, 1);
    ASSERT_TRUE(img->isResizable());
    EXPECT_EQ(img->capInsets(), (EdgeInsets{1, 1, 1, 1}));
    ImageCanvas c({30, 30});
    c.canvas().drawImage(*img, {{0, 0}, {30, 30}});
    auto out = c.image();
    EXPECT_EQ(out->pixelAt(0, 15), Color::red());  // left cap stays one point wide
    EXPECT_EQ(out->pixelAt(15, 0), Color::red());
    // Stretched evenly, each source pixel would be ten points wide and this one would still be
    // red; blue here proves that the cap kept its width.
    EXPECT_EQ(out->pixelAt(2, 15), Color::blue());  // the middle stretches
    EXPECT_EQ(out->pixelAt(15, 15), Color::blue());
}

TEST(Render, PngFileAndEmptyViews) {
    auto v = View::create(Rect{0, 0, 4, 3});
    v->setBackgroundColor(Color::fromHex("336699"));
    std::string path = std::string(std::getenv("ORVI_HOME")) + "/view.png";
    ASSERT_TRUE(writeViewPng(*v, path, 1));
    auto back = Image::fromFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
    // (3, 2) is the last pixel of the 4 × 3 image, so the colour reached the far corner and
    // survived the file.
    EXPECT_EQ(back->pixelAt(3, 2), *Color::fromHex("336699"));

    ScopedLogCapture log;
    // Zero width leaves nothing to render: both calls must fail and log it, which is why the
    // capture starts before them.
    auto empty = View::create(Rect{0, 0, 0, 10});
    EXPECT_FALSE(renderView(*empty));
    EXPECT_FALSE(writeViewPng(*empty, path));
    EXPECT_TRUE(log.contains("cannot be drawn"));
    // view.png was written above as a plain file, so it cannot serve as a directory and the write
    // must fail.
    EXPECT_FALSE(writeViewPng(*v, std::string(std::getenv("ORVI_HOME")) + "/view.png/inside.png"));

    ::unsetenv("ORVI_SNAPSHOT_DIR");
    // Without the variable no snapshot is saved and the returned path is empty; once it is set
    // below, the returned path must name an existing file.
    EXPECT_EQ(saveSnapshot(*v, "x"), "");
    ::setenv("ORVI_SNAPSHOT_DIR", std::getenv("ORVI_HOME"), 1);
    EXPECT_TRUE(FileManager::fileExists(saveSnapshot(*v, "snap")));
}
