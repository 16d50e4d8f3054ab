// The worked example of platform/ui/README.md, kept compiling and passing.
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/View.h"

#include <functional>
#include <gtest/gtest.h>

namespace {
// A confirmation card: a dimmed backdrop that closes on a tap outside the card.
class ConfirmCard : public platform::View, public platform::GestureRecognizerDelegate {
public:
    // Called on each accepted tap outside the box; the card does not remove itself, so that is
    // left to this callback.
    std::function<void()> closed;

    ConfirmCard() {
        setBackgroundColor(platform::Color::black().withAlpha(0.4));
        box_ = platform::View::create();
        box_->setBackgroundColor(platform::Color::white());
        box_->layer().cornerRadius = 6;
        // The tag is how the touch filter below recognises the box and how the test finds it.
        box_->setTag(9999);
        addSubview(box_);
        auto tap = platform::TapGestureRecognizer::create([this](platform::GestureRecognizer&) {
            if (closed) closed();
        });
        tap->setDelegate(this);
        addGestureRecognizer(tap);
    }
    // The card must already be owned by a shared_ptr, as it adds itself through
    // shared_from_this(). It joins the host before being constrained to its edges, and the final
    // layout makes the frames valid on return.
    void showIn(const std::shared_ptr<platform::View>& host) {
        host->addSubview(shared_from_this());
        makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(host); });
        box_->makeConstraints([&](platform::ConstraintMaker& m) {
            m.size().equalTo(platform::Size{280, 170});
            m.center().equalTo(*this);
        });
        host->layoutIfNeeded();
    }
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                             const platform::Touch& t) override {
        // The touch's view is held weakly; if it is gone, the touch is accepted. Only that view's
        // own tag is compared, not those of its ancestors.
        auto hit = t.view.lock();
        return !(hit && hit->tag() == 9999);  // taps on the box do not close
    }

private:
    std::shared_ptr<platform::View> box_;
};

}  // namespace

TEST(ConfirmCard, ClosesOnTapOutsideTheBox) {
    auto window = platform::View::create(platform::Rect{0, 0, 375, 812});
    auto card = std::make_shared<ConfirmCard>();
    int closes = 0;
    card->closed = [&] { ++closes; };
    card->showIn(window);

    auto box = window->viewWithTag(9999);
    // Centred in 375 × 812: (375 − 280) / 2 = 47.5 and (812 − 170) / 2 = 321.
    EXPECT_EQ(box->frame(), (platform::Rect{47.5, 321, 280, 170}));
    platform::touch::tap(*box);
    EXPECT_EQ(closes, 0);
    platform::touch::tap(*window, {20, 20});
    EXPECT_EQ(closes, 1);

    auto img = platform::renderView(*window, 1);  // white box on a dimmed backdrop
    // At scale 1, pixel (187, 406) is the middle of the box.
    EXPECT_EQ(img->pixelAt(187, 406), platform::Color::white());
    platform::saveSnapshot(*window, "confirm-card");  // with ORVI_SNAPSHOT_DIR set
}
