// Shape layers: only the stretch of the arc between stroke start and end is drawn, in the arc's
// direction; a fill covers the whole circle; running animations of the stroke values and of the
// rotation are drawn at their values on the clock.
#include "platform/ui/ShapeLayer.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Render.h"
#include "platform/ui/View.h"
#include "testing/Fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using platform::Color;
using platform::ShapeLayer;

// A white 40 × 40 view holding a layer with a circle of radius 15 around its centre.
struct Ring {
    std::shared_ptr<platform::View> view = platform::View::create({{0, 0}, {40, 40}});
    std::shared_ptr<ShapeLayer> arc = ShapeLayer::create();
    explicit Ring(bool clockwise = true) {
        view->setBackgroundColor(Color::white());
        arc->frame = {{0, 0}, {40, 40}};
        arc->path = ShapeLayer::Arc{{20, 20}, 15, -M_PI / 2, 3 * M_PI / 2, clockwise};
        arc->fillColor = std::nullopt;
        arc->strokeColor = Color::red();
        arc->lineWidth = 3;
        view->layer().addSublayer(arc);
    }
    // Whether the ring is drawn at the top, right, bottom and left of the circle.
    std::string quarters() const {
        auto img = platform::renderView(*view, 2);
        std::string out;
        for (auto [x, y] : {std::pair{20.0, 5.0}, {35.0, 20.0}, {20.0, 35.0}, {5.0, 20.0}})
            out += img->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)) == Color::red() ? 'x' : '.';
        return out;
    }
};

TEST(ShapeLayer, StrokesTheStretchBetweenStartAndEnd) {
    const struct {
        bool clockwise;
        double start, end;
        const char* drawn;  // top, right, bottom, left
    } cases[] = {
        {true, 0, 1, "xxxx"},      {true, 0, 0, "...."},     {true, 0.1, 0.4, ".x.."},
        {false, 0.1, 0.4, "...x"}, {true, 0.6, 0.9, "...x"}, {true, 0.5, 0.3, "...."},  // end before start
    };
    for (const auto& c : cases) {
        Ring ring(c.clockwise);
        ring.arc->strokeStart = c.start;
        ring.arc->strokeEnd = c.end;
        EXPECT_EQ(ring.quarters(), c.drawn) << c.start << "…" << c.end << (c.clockwise ? " clockwise" : "");
    }
}

TEST(ShapeLayer, FillsTheCircleAndDrawsNothingWithoutAPath) {
    Ring ring;
    ring.arc->fillColor = Color::blue();
    auto img = platform::renderView(*ring.view, 1);
    EXPECT_EQ(img->pixelAt(20, 20), Color::blue());
    EXPECT_EQ(img->pixelAt(2, 2), Color::white());
    ring.arc->path.reset();
    EXPECT_EQ(platform::renderView(*ring.view, 1)->pixelAt(20, 20), Color::white());
}

class ShapeLayerAnimation : public orvi::loopback::VirtualClockTest {};

TEST_F(ShapeLayerAnimation, DrawsTheAnimatedValuesOfNow) {
    Ring ring;
    ring.arc->strokeEnd = 0;
    auto grow = platform::BasicAnimation::create("strokeEnd");
    grow->fromValue = 0.0;
    grow->toValue = 1.0;
    grow->duration = 2;
    grow->timingFunction = platform::TimingFunction::Linear;
    platform::addAnimation(*ring.arc, grow, "grow");
    EXPECT_EQ(ring.quarters(), "....");
    advance(1.1);  // a little over half of the circle
    EXPECT_EQ(ring.quarters(), "xxx.");
    EXPECT_NEAR(ring.arc->presentedStrokeEnd(), 0.55, 1e-9);

    // A quarter turn about the centre moves the drawn half from the right to the bottom.
    auto turn = platform::BasicAnimation::create("transform.rotation.z");
    turn->fromValue = M_PI / 2;
    turn->toValue = M_PI / 2;
    turn->duration = 10;
    platform::addAnimation(*ring.arc, turn, "turn");
    EXPECT_EQ(ring.quarters(), ".xxx");

    advance(1);  // the growth ended and was removed: the model's value again
    platform::removeAnimation(*ring.arc, "turn");
    EXPECT_EQ(ring.quarters(), "....");
}

}  // namespace
