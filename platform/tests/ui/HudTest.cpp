// The window and the progress HUD registry on the virtual clock: texts, stacking, timed and
// animated hiding, removal on hide.
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

class HudTest : public orvi::loopback::VirtualClockTest {
protected:
    void pass(double seconds) { RunLoop::main().runFor(seconds); }

    // The label texts of the HUDs shown on a view, bottom to top.
    static std::vector<std::string> texts(View& v) {
        std::vector<std::string> out;
        for (auto& h : ProgressHUD::HUDsForView(v)) out.push_back(h->labelText());
        return out;
    }
    // What the client's "text HUD for 2 s" does.
    static std::shared_ptr<ProgressHUD> textHud(const std::shared_ptr<View>& on, const std::string& text) {
        auto hud = ProgressHUD::showHUDAddedTo(on, true);
        hud->setMode(ProgressHUDMode::Text);
        hud->setLabelText(text);
        hud->hideAnimated(true, 2.0);
        return hud;
    }
};

TEST_F(HudTest, KeyWindowAndContentView) {
    EXPECT_EQ(Window::keyWindow(), nullptr);
    auto first = Window::create();
    EXPECT_TRUE(first->isHidden());
    auto content = View::create();
    first->setContentView(content);
    first->makeKeyAndVisible();
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(Window::keyWindow(), first);
    EXPECT_EQ(content->frame(), (Rect{0, 0, 375, 812}));
    EXPECT_EQ(content->window(), first.get());

    auto second = Window::create(Rect{0, 0, 768, 1024});
    second->makeKeyAndVisible();
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_EQ(Window::windows().size(), 2u);

    // A HUD on the window lies above the content; a new content view goes below the HUD.
    second->setContentView(View::create());
    auto hud = ProgressHUD::showHUDAddedToKeyWindow(false);
    ASSERT_NE(hud, nullptr);
    auto replacement = View::create();
    second->setContentView(replacement);
    EXPECT_EQ(second->subviews().front(), replacement);
    EXPECT_EQ(second->subviews().back(), hud);
    EXPECT_EQ(hud->frame(), second->bounds());
}

TEST_F(HudTest, NoKeyWindowNoHud) {
    EXPECT_EQ(ProgressHUD::showHUDAddedToKeyWindow(true), nullptr);
    EXPECT_EQ(ProgressHUD::showHUDAddedTo(nullptr, true), nullptr);
    EXPECT_TRUE(ProgressHUD::visibleHUDs().empty());
}

TEST_F(HudTest, TextHudGoesAwayTwoSecondsAfterItAppeared) {
    auto view = View::create(Rect{0, 0, 375, 667});
    int completions = 0;
    auto hud = textHud(view, "请求超时");
    hud->setCompletionBlock([&] { ++completions; });
    EXPECT_EQ(texts(*view), std::vector<std::string>({"请求超时"}));
    EXPECT_DOUBLE_EQ(hud->alpha(), 1.0);            // the fade-in's end state at once
    EXPECT_FALSE(hud->indicator()->isAnimating());  // text mode: no spinner

    pass(1.99);
    EXPECT_EQ(texts(*view).size(), 1u);
    pass(0.01);
    EXPECT_TRUE(texts(*view).empty());  // hiding: no longer counted as shown …
    EXPECT_EQ(hud->superview(), view);  // … while it fades out
    EXPECT_EQ(completions, 0);
    pass(ProgressHUD::kFadeDuration);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(completions, 1);
}

TEST_F(HudTest, HudsStackAndEachHidesOnItsOwnClock) {
    auto window = Window::create();
    window->makeKeyAndVisible();
    auto screen = View::create(window->bounds());
    window->setContentView(screen);

    textHud(window, "first");
    pass(1.0);
    textHud(window, "second");
    auto busy = ProgressHUD::showHUDAddedTo(screen, false);  // indeterminate, on the screen's view
    busy->setLabelText("loading");
    busy->setDetailsText("please wait");
    EXPECT_TRUE(busy->indicator()->isAnimating());

    EXPECT_EQ(texts(*window), std::vector<std::string>({"first", "second"}));
    EXPECT_EQ(ProgressHUD::HUDForView(*window)->labelText(), "second");
    ASSERT_EQ(ProgressHUD::visibleHUDs().size(), 3u);
    EXPECT_EQ(ProgressHUD::visibleHUDs()[2]->detailsText(), "please wait");

    pass(1.0);  // 2 s after the first
    EXPECT_EQ(texts(*window), std::vector<std::string>({"second"}));
    pass(1.0);  // 2 s after the second
    EXPECT_TRUE(texts(*window).empty());
    pass(1.0);
    EXPECT_EQ(window->subviews().size(), 1u);  // both removed; only the content view is left
    EXPECT_EQ(texts(*screen), std::vector<std::string>({"loading"}));  // no timer: still there

    EXPECT_TRUE(ProgressHUD::hideHUDForView(*screen, false));
    EXPECT_TRUE(screen->subviews().empty());  // not animated: removed at once
    EXPECT_FALSE(ProgressHUD::hideHUDForView(*screen, false));
}

TEST_F(HudTest, HideAllAndShowAgain) {
    auto view = View::create(Rect{0, 0, 300, 300});
    ProgressHUD::showHUDAddedTo(view, false);
    ProgressHUD::showHUDAddedTo(view, false);
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(*view, true), 2u);
    EXPECT_TRUE(ProgressHUD::HUDsForView(*view).empty());
    pass(ProgressHUD::kFadeDuration);
    EXPECT_TRUE(view->subviews().empty());

    // A HUD shown again during its fade-out or before its timed hide stays.
    auto hud = ProgressHUD::create(*view);
    view->addSubview(hud);
    hud->showAnimated(false);
    hud->hideAnimated(true);
    hud->showAnimated(false);
    hud->hideAnimated(false, 1.0);
    hud->showAnimated(true);
    pass(5);
    EXPECT_EQ(ProgressHUD::HUDForView(*view), hud);
    EXPECT_FALSE(hud->isHidden());
    EXPECT_DOUBLE_EQ(hud->alpha(), 1.0);
}

TEST_F(HudTest, HudCoversItsViewAndSwallowsTaps) {
    auto view = View::create(Rect{0, 0, 320, 480});
    auto under = View::create(Rect{10, 10, 100, 100});
    view->addSubview(under);
    auto hud = ProgressHUD::showHUDAddedTo(view, false);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("课堂已开启全体禁言");
    view->layoutIfNeeded();
    EXPECT_EQ(hud->frame(), view->bounds());
    EXPECT_EQ(view->hitTest({50, 50}), hud);
    // The box is centred and holds the text.
    Rect box = hud->bezelView()->frame();
    EXPECT_NEAR(box.midX(), 160, 1e-9);
    EXPECT_NEAR(box.midY(), 240, 1e-9);
    EXPECT_GE(box.width(), hud->label()->frame().width());
    EXPECT_TRUE(hud->indicator()->isHidden());
}

TEST_F(HudTest, NothingUnderTheBoxReadsThroughIt) {
    // A text laid where the box will be, in black on white: under the box only the box's own
    // colour (black at 0.8 over an opaque ground) and its own text show.
    auto view = View::create(Rect{0, 0, 320, 480});
    view->setBackgroundColor(Color::white());
    auto under = Label::create();
    under->setFrame({{0, 225}, {320, 30}});
    under->setFont(Font::boldSystemFont(30));
    under->setTextAlignment(TextAlignment::Center);
    under->setText("Enter your phone number 1048.6欧维豆");
    view->addSubview(under);
    auto hud = ProgressHUD::showHUDAddedTo(view, false);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("Sign in");
    view->layoutIfNeeded();
    EXPECT_EQ(hud->bezelView()->backgroundColor(), Color::black().withAlpha(0.8));

    const double scale = 2;
    auto shot = renderView(*view, scale);
    const Rect box = hud->bezelView()->frame();
    const Rect text = hud->label()->convertRectTo(hud->label()->bounds(), view.get());
    const Color ground{0.2, 0.2, 0.2, 1};
    int checked = 0, off = 0;
    for (double y = box.minY() + 6; y < box.maxY() - 6; y += 0.5)
        for (double x = box.minX() + 6; x < box.maxX() - 6; x += 0.5) {
            if (text.inset({-1, -1, -1, -1}).contains(Point{x, y})) continue;
            const Color c = shot->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
            ++checked;
            if (std::abs(c.r - ground.r) > 0.02 || std::abs(c.g - ground.g) > 0.02 ||
                std::abs(c.b - ground.b) > 0.02)
                ++off;
        }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(off, 0) << "pixels of the text below show through the box";
}

}  // namespace
