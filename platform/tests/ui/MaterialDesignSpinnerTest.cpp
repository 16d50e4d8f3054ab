// The material-design spinner: hidden until started, an arc that turns with the Clock, drawn in
// the tint colour with the line width, nothing once stopped.
#include "platform/ui/MaterialDesignSpinner.h"

#include "platform/ui/Render.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class MaterialDesignSpinnerTest : public orvi::loopback::VirtualClockTest {};

// Pixels of the rendered view close to the colour.
int countPixels(const Image& img, const Color& c) {
    int n = 0;
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x) {
            Color p = img.pixelAt(x, y);
            if (std::abs(p.r - c.r) < 0.1 && std::abs(p.g - c.g) < 0.1 && std::abs(p.b - c.b) < 0.1) ++n;
        }
    return n;
}

TEST_F(MaterialDesignSpinnerTest, TurnsWhileAnimatingInItsTintAndLineWidth) {
    const Color tint = Color::rgb255(0xEF, 0x33, 0x4E);
    auto host = View::create({0, 0, 45, 45});
    host->setBackgroundColor(Color::white());
    auto spinner = MaterialDesignSpinner::create({0, 0, 45, 45});
    host->addSubview(spinner);
    spinner->setLineWidth(3);
    spinner->setDuration(1);
    spinner->setTintColor(tint);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(countPixels(*renderView(*host, 2), tint), 0);

    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    auto first = spinner->currentArc();
    advance(0.25);
    auto later = spinner->currentArc();
    EXPECT_NEAR(later.start - first.start, 2 * 3.14159265358979 * 0.25, 1e-9);  // a turn per second
    EXPECT_GT(later.length, first.length);                                      // growing
    int thick = countPixels(*renderView(*host, 2), tint);
    EXPECT_GT(thick, 0);
    spinner->setLineWidth(1);
    EXPECT_LT(countPixels(*renderView(*host, 2), tint), thick);

    advance(1.0);  // a whole cycle later: the same arc
    EXPECT_NEAR(spinner->currentArc().start, later.start, 1e-9);

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(countPixels(*renderView(*host, 2), tint), 0);
}

}  // namespace
