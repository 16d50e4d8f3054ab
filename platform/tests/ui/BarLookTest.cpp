// The bars' look as the PNG renderer draws it: the navigation bar's background image stretched by
// its cap insets (up over the status bar), its shadow image, title attributes and layer shadow;
// app-wide defaults that every bar takes unless it has its own value; the tab bar's tint on the
// selected item's title and image, the others grey.
#include "platform/storage/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

Color hex(const char* text) {
    return *Color::fromHex(text);
}

// 210 × 20 points: 100 red, 10 green, 100 blue, at scale 1.
std::shared_ptr<Image> threeBands() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 210; ++x) {
            Color c = x < 100 ? hex("ff0000") : x < 110 ? hex("00ff00") : hex("0000ff");
            px.insert(px.end(), {uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255), 255});
        }
    return Image::fromPixels(210, 20, std::move(px));
}

// A 20 × 20 opaque black square on a transparent 24 × 24 image: a tab icon.
std::shared_ptr<Image> glyph() {
    std::vector<uint8_t> px(24 * 24 * 4, 0);
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 22; ++x) px[(y * 24 + x) * 4 + 3] = 255;
    return Image::fromPixels(24, 24, std::move(px));
}

bool near(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02;
}

struct BarLookTest : ::testing::Test {
    void TearDown() override {
        NavigationBar::appearance() = {};
        TabBar::appearance() = {};
    }
    std::shared_ptr<Window> show(std::shared_ptr<ViewController> root) {
        auto window = Window::create();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return window;
    }
};

TEST_F(BarLookTest, NavigationBarDrawsItsStretchedBackgroundTitleAttributesShadowImageAndLayerShadow) {
    auto home = std::make_shared<ViewController>();
    home->navigationItem().setTitle("首页");
    auto nav = NavigationController::create(home);
    auto bar = nav->navigationBar();
    bar->setBackgroundImage(threeBands()->resizable({5, 100, 5, 100}));
    bar->setTitleTextAttributes({.font = Font::systemFont(18), .foregroundColor = Color::white()});
    bar->layer().shadowColor = hex("f2b8b8");
    bar->layer().shadowOffset = {0, 2};
    bar->layer().shadowOpacity = 0.25;
    bar->layer().shadowRadius = 0;  // a hard band, so its pixels can be read exactly
    auto window = show(nav);
    ASSERT_EQ(bar->frame(), (Rect{0, 44, 375, 44}));
    EXPECT_EQ(bar->backgroundImageView()->frame(), (Rect{0, -44, 375, 88}));  // behind the status bar too
    EXPECT_EQ(bar->titleLabel()->font().pointSize(), 18);
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::white());

    auto png = renderView(*window, 1);
    saveSnapshot(*window, "bar-look-navigation");
    EXPECT_TRUE(near(png->pixelAt(50, 60), hex("ff0000")));   // left cap as it is
    EXPECT_TRUE(near(png->pixelAt(187, 20), hex("00ff00")));  // middle stretched, over the status bar
    EXPECT_TRUE(near(png->pixelAt(330, 80), hex("0000ff")));  // right cap
    // The layer shadow: 2 points of "f2b8b8" at 25 % over the white content below the bar.
    Color shade = png->pixelAt(100, 89);
    EXPECT_TRUE(near(shade, Color::rgba(0.987, 0.930, 0.930))) << shade.r << " " << shade.g << " " << shade.b;
    EXPECT_EQ(png->pixelAt(100, 92), Color::white());

    bar->setShadowImage(Image::filled(hex("333333"), {1, 3}));
    window->layoutIfNeeded();
    EXPECT_EQ(bar->shadowImageView()->frame(), (Rect{0, 44, 375, 3}));
    png = renderView(*window, 1);
    EXPECT_TRUE(near(png->pixelAt(200, 89), hex("333333")));  // drawn over the layer shadow
    EXPECT_TRUE(near(png->pixelAt(200, 90), hex("333333")));
    EXPECT_EQ(png->pixelAt(200, 91), Color::white());
}

TEST_F(BarLookTest, NewBarsTakeTheAppWideDefaultsUnlessTheyHaveTheirOwn) {
    auto& look = NavigationBar::appearance();
    look.barTintColor = hex("ffffff");
    look.translucent = false;
    look.tintColor = hex("41c0ff");
    look.titleTextAttributes = TextAttributes{.font = Font::systemFont(18), .foregroundColor = hex("333333")};
    auto pushed = std::make_shared<ViewController>();
    auto nav = NavigationController::create(std::make_shared<ViewController>());
    auto window = show(nav);
    nav->pushViewController(pushed, false);
    auto bar = nav->navigationBar();
    EXPECT_FALSE(bar->isTranslucent());
    EXPECT_EQ(bar->titleLabel()->textColor(), hex("333333"));
    ASSERT_EQ(bar->leftItemViews().size(), 1u);  // the back item is drawn in the bar's tint
    EXPECT_EQ(bar->leftItemViews()[0]->tintColor(), hex("41c0ff"));

    // Set later, the default shows at the bar's next layout; the bar's own values win.
    look.barTintColor = hex("ffeeee");
    window->layoutIfNeeded();
    EXPECT_EQ(bar->backgroundColor(), hex("ffeeee"));
    bar->setBarTintColor(hex("112233"));
    bar->setTintColor(hex("00ff00"));
    bar->setTitleTextAttributes({.foregroundColor = Color::black()});
    window->layoutIfNeeded();
    EXPECT_EQ(bar->backgroundColor(), hex("112233"));
    EXPECT_EQ(bar->leftItemViews()[0]->tintColor(), hex("00ff00"));
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::black());
    EXPECT_EQ(bar->titleLabel()->font().pointSize(), 17);  // no font of its own: the default
}

TEST_F(BarLookTest, TabBarDrawsItsTintOnTheSelectedItemAndTakesTheDefaults) {
    auto& look = TabBar::appearance();
    look.backgroundColor = Color::white();
    look.barTintColor = Color::white();
    look.backgroundImage = nullptr;
    look.shadowImage = nullptr;
    auto home = std::make_shared<ViewController>();
    home->tabBarItem() = {"首页", glyph(), glyph()};
    auto mine = std::make_shared<ViewController>();
    mine->tabBarItem() = {"我的", glyph(), nullptr};
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({NavigationController::create(home), NavigationController::create(mine)});
    tabs->tabBar()->setTintColor(hex("FC3A2A"));
    auto window = show(tabs);
    auto& buttons = tabs->tabBar()->itemButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(tabs->tabBar()->frame(), (Rect{0, 812 - 83, 375, 83}));
    EXPECT_EQ(buttons[0]->titleLabel()->textColor(), hex("FC3A2A"));
    EXPECT_EQ(buttons[1]->titleLabel()->textColor(), Color::gray());
    EXPECT_TRUE(tabs->tabBar()->shadowImageView()->isHidden());

    auto png = renderView(*window, 1);
    saveSnapshot(*window, "bar-look-tabs");
    auto iconCentre = [&](size_t i) {
        Rect r = buttons[i]->imageView()->convertRectTo(buttons[i]->imageView()->bounds(), window.get());
        return png->pixelAt(int(r.midX()), int(r.midY()));
    };
    EXPECT_TRUE(near(iconCentre(0), hex("FC3A2A")));
    EXPECT_TRUE(near(iconCentre(1), Color::gray()));

    tabs->tabBar()->tapItem(
        1);  // the tint moves with the selection; an item without a selected image tints its image
    window->layoutIfNeeded();
    png = renderView(*window, 1);
    EXPECT_TRUE(near(iconCentre(1), hex("FC3A2A")));
    EXPECT_TRUE(near(iconCentre(0), Color::gray()));
    EXPECT_EQ(buttons[1]->titleLabel()->textColor(), hex("FC3A2A"));

    look.shadowImage = Image::filled(hex("cccccc"), {1, 1});  // a later default shows too
    window->layoutIfNeeded();
    EXPECT_EQ(tabs->tabBar()->shadowImageView()->frame(), (Rect{0, -1, 375, 1}));
}

TEST_F(BarLookTest, TheSharedBackItemShowsTheBackArrowNearTheEdgeAndPops) {
    auto home = std::make_shared<ViewController>();
    auto details = std::make_shared<ViewController>();
    details->navigationItem().setLeftBarButtonItem(backBarButtonItem(std::weak_ptr<ViewController>(details)));
    auto nav = NavigationController::create(home);
    auto window = show(nav);
    nav->pushViewController(details, false);
    window->layoutIfNeeded();
    auto button = backItemButton(details->navigationItem().leftBarButtonItem());
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->currentImage());
    EXPECT_EQ(button->currentImage()->name(), "返回");
    EXPECT_EQ(button->frame(), (Rect{8, 0, 44, 44}));
    EXPECT_EQ(button->imageEdgeInsets(), (EdgeInsets{0, -20, 0, 20}));
    Rect arrow = button->imageView()->frame();
    EXPECT_EQ(arrow.midX(), 22 - 20);  // moved 20 points towards the edge
    auto png = renderView(*window, 2);
    saveSnapshot(*window, "bar-look-back");
    int dark = 0;  // the chevron is drawn left of the button's centre, within the bar
    for (int y = 44 * 2; y < 88 * 2; ++y)
        for (int x = 0; x < 30 * 2; ++x) dark += png->pixelAt(x, y).r < 0.5;
    EXPECT_GT(dark, 20);

    touch::tap(*button);
    EXPECT_EQ(nav->topViewController(), home);
    int taps = 0;
    auto item = backBarButtonItem([&] { ++taps; });
    backItemButton(item)->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(BarLookTest, TheSystemBackItemSpeaksTheInterfaceLanguageAndTakesTheTintSetAfterItShowed) {
    auto home = std::make_shared<ViewController>();  // no title: the item says "back"
    auto timetable = std::make_shared<ViewController>();
    auto nav = NavigationController::create(home);
    auto window = show(nav);
    nav->pushViewController(timetable, false);
    window->layoutIfNeeded();
    auto bar = nav->navigationBar();
    std::shared_ptr<Button> back;
    for (auto& v : bar->subviews())
        if (auto b = as<Button>(v); b && b->buttonType() == ButtonType::System) back = b;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle().value_or(""), localizedString("返回"));
    EXPECT_EQ(back->currentTitleColor(), Color::systemBlue());
    // The screen turns the bar red with white items once it appears.
    bar->setBarTintColor(hex("ee3344"));
    bar->setTintColor(Color::white());
    bar->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(back->currentTitleColor(), Color::white());
}

}  // namespace
