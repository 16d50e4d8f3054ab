// The signed-in root's tabs in both variants and languages, the navigation stacks they hold, and
// the language screen that rebuilds them.
#include "app/common/OVBaseViewController.h"
#include "app/common/OVChangeLogoManager.h"
#include "app/profile/OVSettingLanguageController.h"
#include "app/tests/ShellTestSupport.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Launches the app shell with a stored session and replaces its root with a tab bar built for a
// chosen variant and language. The tests read the tabs' titles, images, stacks and bar looks from
// that root, so most of them call launch() and then rebuild(). The language tests build on the
// same fixture: they push the language screen on the second tab, tap a row, and check that the
// choice is stored and announced and that a new root takes the old one's place.
class TabBarTest : public ShellTest {
protected:
    // The guide and the session are dealt with before any test calls launch(), so that the launch
    // finds a signed-in user past the guide.
    void SetUp() override {
        ShellTest::SetUp();
        pastTheGuide();
        storeSession(true);
    }
    // A new tab bar in the variant and language given.
    void rebuild(bool reduced, const std::string& language) {
        // Variant and language are stored before the root is switched, because the new tab bar
        // takes its tabs and titles from them. Switched first, it would show the previous setting.
        OVChangeLogoManager::shareInstance().setIsChange(reduced);
        defaults().setObject(language, "appLanguage");
        switchRoot("TabBarController");
        ASSERT_TRUE(tabBar());
        window()->layoutIfNeeded();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> t;
        for (auto& vc : tabBar()->viewControllers()) t.push_back(vc->tabBarItem().title);
        return t;
    }
    // Names the top screen of each tab's stack. A tab that holds something other than an
    // OVNavigationController yields a text instead, so the comparison fails readably rather than
    // on a null pointer.
    std::vector<std::string> screens() const {
        std::vector<std::string> s;
        for (auto& vc : tabBar()->viewControllers()) {
            auto nav = std::dynamic_pointer_cast<OVNavigationController>(vc);
            s.push_back(nav ? nav->topViewController()->className() : "not a navigation stack");
        }
        return s;
    }
};

TEST_F(TabBarTest, TabsByVariant) {
    launch();
    // The reduced variant has two tabs, the full one puts the learning tab between them. The mine
    // tab is therefore at index 1 here and at index 2 after rebuild(false, ...), which other tests
    // rely on when they pick a tab by number.
    rebuild(true, "zh-Hans");
    EXPECT_EQ(titles(), (std::vector<std::string>{"首页", "我的"}));
    EXPECT_EQ(screens(), (std::vector<std::string>{"OVV53RoomViewController", "OVMyViewController"}));
    EXPECT_EQ(tabBar()->selectedIndex(), 0u);
    // A missing image turns into an empty name, so the check fails without reading through null.
    auto& mine = tabBar()->viewControllers().back()->tabBarItem();
    EXPECT_EQ(mine.image ? mine.image->name() : "", "我的");
    EXPECT_EQ(mine.selectedImage ? mine.selectedImage->name() : "", "我的-选中");

    ViewSnapshot(*window(), "tabs-2");

    rebuild(false, "zh-Hans");
    EXPECT_EQ(titles(), (std::vector<std::string>{"首页", "学习中心", "我的"}));
    EXPECT_EQ(screens(), (std::vector<std::string>{"OVV53RoomViewController", "OVLCViewController",
                                                   "OVMyViewController"}));
    ViewSnapshot(*window(), "tabs-3");

    rebuild(false, "en");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Home", "Learning", "Me"}));
    auto& lc = tabBar()->viewControllers()[1]->tabBarItem();
    EXPECT_EQ(lc.image ? lc.image->name() : "", "学习中心-默认");  // image names stay Chinese
    ViewSnapshot(*window(), "tabs-3-en");
}

TEST_F(TabBarTest, TheSelectedItemIsRedOnAWhiteBar) {
    launch();
    rebuild(false, "zh-Hans");
    auto& bar = *tabBar()->tabBar();
    const auto red = Extend::colorWithHexString("FC3A2A");
    EXPECT_EQ(bar.tintColor(), red);
    // A new tab bar starts on index 0, so the first button carries the red and the second must
    // not.
    EXPECT_EQ(bar.itemButtons()[0]->currentTitleColor(), red);
    EXPECT_NE(bar.itemButtons()[1]->currentTitleColor(), red);
    tabBar()->setSelectedIndex(2);
    // Lays the bar out after the change of selection, before the button's colour is read.
    bar.layoutIfNeeded();
    EXPECT_EQ(bar.itemButtons()[2]->currentTitleColor(), red);
    // An unset tint becomes clear, which differs from white, so a bar that was never coloured
    // fails too.
    EXPECT_EQ(bar.barTintColor().value_or(platform::Color::clear()), platform::Color::white());
    EXPECT_FALSE(bar.shadowImage());
    EXPECT_FALSE(bar.backgroundImage());

    // The bar of the stack on screen (the home tab dresses its own bar while it shows).
    auto nav = std::dynamic_pointer_cast<OVNavigationController>(tabBar()->viewControllers()[2]);
    auto& navBar = *nav->navigationBar();
    EXPECT_FALSE(navBar.isTranslucent());
    EXPECT_EQ(navBar.barTintColor(), Extend::colorWithHexString("ffffff"));
    EXPECT_EQ(navBar.tintColor(), Extend::colorWithHexString("41c0ff"));
    // Asserted because the next line reads through the pointer.
    ASSERT_TRUE(navBar.backgroundImage());
    EXPECT_TRUE(navBar.backgroundImage()->isResizable());
    EXPECT_EQ(navBar.layer().shadowColor, Extend::colorWithHexString("f2b8b8"));
    EXPECT_EQ(navBar.layer().shadowOffset, (platform::Size{0, 2}));
    EXPECT_DOUBLE_EQ(navBar.layer().shadowOpacity, 0.25);
}

TEST_F(TabBarTest, TheBarSitsAtTheBottomAndHidesAbovePushedScreens) {
    launch();
    rebuild(true, "zh-Hans");
    auto bar = tabBar()->tabBar();
    // The bar's bounds are converted to the window's coordinates, so that its lower edge can be
    // compared with the window's height wherever the bar sits in the view tree.
    auto frame = bar->convertRectTo(bar->bounds(), window().get());
    EXPECT_DOUBLE_EQ(frame.maxY(), window()->bounds().height());  // its items 49 high above the home area
    ASSERT_FALSE(bar->itemButtons().empty());
    EXPECT_DOUBLE_EQ(bar->itemButtons()[0]->frame().height(), 49);
    EXPECT_DOUBLE_EQ(bar->itemButtons()[0]->frame().minY(), 0);
    EXPECT_FALSE(bar->isHidden());

    auto home = std::dynamic_pointer_cast<OVNavigationController>(tabBar()->viewControllers().front());
    // Through the platform's push as through the app's.
    home->platform::NavigationController::pushViewController(std::make_shared<OVBaseViewController>(), false);
    // The push above names the base class, which switches virtual dispatch off. An override in
    // OVNavigationController is skipped, so the hiding must not depend on one.
    EXPECT_TRUE(bar->isHidden());
    home->popViewController(false);
    EXPECT_FALSE(bar->isHidden());
    // After the pop the home stack is back at its first screen, so this push starts from the same
    // state as the first.
    PushVC::pushVC(*home->topViewController(), std::make_shared<OVBaseViewController>());
    EXPECT_TRUE(bar->isHidden());
}

// A screen that refuses to turn and asks for light status-bar text.
class LandscapeRefuser : public platform::ViewController {
public:
    // Both answers differ from what the stack gives with a plain OVBaseViewController on top, so
    // seeing them from the stack shows that it asked its top screen.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override {
        return platform::InterfaceOrientationMaskLandscapeLeft;
    }
};

// Needs no launch: the stack is created on its own and asked directly.
TEST_F(TabBarTest, TheTopScreenDecidesRotationAndTheStatusBarFollowsTheStyleSet) {
    auto nav = OVNavigationController::create(std::make_shared<OVBaseViewController>());
    EXPECT_TRUE(nav->shouldAutorotate());
    nav->pushViewController(std::make_shared<LandscapeRefuser>(), false);
    EXPECT_FALSE(nav->shouldAutorotate());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), platform::InterfaceOrientationMaskLandscapeLeft);
    EXPECT_EQ(nav->preferredStatusBarStyle(), platform::StatusBarStyle::Default);
    // The style is a number kept by the stack: the preferred style is Default before the call and
    // LightContent once 1 is set, with the same screen on top.
    nav->changeStatusStyle(1);
    EXPECT_EQ(nav->statusBarStyle(), 1);
    EXPECT_EQ(nav->preferredStatusBarStyle(), platform::StatusBarStyle::LightContent);
    EXPECT_EQ(OVBaseViewController().preferredStatusBarStyle(), platform::StatusBarStyle::Default);
}

// ---- The language screen ----------------------------------------------------------------------

class LanguageScreenTest : public TabBarTest {
protected:
    // The language screen pushed on the mine tab, as the settings screen does.
    std::shared_ptr<OVSettingLanguageController> open(const std::string& language) {
        // The reduced variant has two tabs, so index 1 below is the mine tab.
        rebuild(true, language);
        tabBar()->setSelectedIndex(1);
        auto mine = std::dynamic_pointer_cast<OVNavigationController>(tabBar()->selectedViewController());
        auto screen = std::make_shared<OVSettingLanguageController>();
        PushVC::pushVC(*mine->topViewController(), screen);
        // Lays out the pushed screen before returning it, so that callers can fetch its cells and
        // measure them.
        window()->layoutIfNeeded();
        return screen;
    }
    // Gives the name of the row's mark image. A row without a cell and a mark without an image
    // return different texts, so a failure tells which of them is missing.
    static std::string mark(OVSettingLanguageController& screen, int64_t row) {
        auto cell =
            std::dynamic_pointer_cast<OVSettingLanguageCell>(screen.tableView()->cellForRow({0, row}));
        if (!cell) return "<no row>";
        auto image = cell->changeBtn()->imageForState(platform::ControlStateNormal);
        return image ? image->name() : "<none>";
    }
};

TEST_F(LanguageScreenTest, RowsAndMarks) {
    launch();
    for (const char* language : {"zh-Hans", "en"}) {
        SCOPED_TRACE(language);
        auto screen = open(language);
        auto& table = *screen->tableView();
        ASSERT_EQ(table.numberOfRows(0), 2);
        // 54 is the 44 high card plus 5 above and 5 below it, matching the card's frame checked
        // further down.
        EXPECT_DOUBLE_EQ(table.rectForRow({0, 0}).height(), 54);
        // 5 below the opaque bar, wherever the platform puts the view.
        auto nav = screen->navigationController()->navigationBar();
        auto row0 = std::dynamic_pointer_cast<OVSettingLanguageCell>(table.cellForRow({0, 0}));
        ASSERT_TRUE(row0);
        // Both edges are converted to one common space before they are compared. The first 5 is
        // the gap under the bar, the second the card's inset within its row.
        EXPECT_DOUBLE_EQ(row0->bgView()->convertRectTo(row0->bgView()->bounds(), nullptr).minY(),
                         nav->convertRectTo(nav->bounds(), nullptr).maxY() + 5 + 5);
        bool chinese = std::string(language) == "zh-Hans";
        EXPECT_EQ(mark(*screen, 0), chinese ? "选中-1" : "未选中");
        EXPECT_EQ(mark(*screen, 1), chinese ? "未选中" : "选中-1");
        auto row1 = std::dynamic_pointer_cast<OVSettingLanguageCell>(table.cellForRow({0, 1}));
        EXPECT_EQ(row1->titleLB()->text(), "English");  // as written in every language
        EXPECT_EQ(row1->bgView()->frame(), (platform::Rect{10, 5, 355, 44}));
        // The mark is 18 wide and ends 10 before the card's right edge, so x is 355 - 10 - 18 =
        // 327. Its y of 13 centres it in the card: (44 - 18) / 2.
        EXPECT_EQ(row1->changeBtn()->frame(), (platform::Rect{355 - 10 - 18, 13, 18, 18}));
        ViewSnapshot shot(*window(), std::string("language-screen-") + language);
        EXPECT_TRUE(shot.showsContent(*row1->titleLB()));
        EXPECT_TRUE(shot.showsContent(*row1->changeBtn()));
    }
}

TEST_F(LanguageScreenTest, AChoiceIsStoredAnnouncedAndRebuildsTheRoot) {
    launch();
    // Three notifications go into one list, so the comparison below checks their order, and also
    // that the other language was not announced.
    std::vector<std::string> events;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::NotificationCenter::Token> tokens;
    for (const char* name : {"kDisplayEnglish", "kDisplayChinese", "changeRootViewController"})
        tokens.push_back(center.addObserverForName(
            name, {}, nullptr, [&](const platform::Notification& n) { events.push_back(n.name); }));
    struct Case {
        const char* current;
        int64_t row;
        const char* stored;
        const char* announced;
        bool onMark = false;  // the finger on the row's mark rather than its name
    };
    // Covers a change in each direction and a tap on the current language, which takes the whole
    // road too: from "en", row 1 stores "en" again, announces it and replaces the root.
    const Case cases[] = {{"zh-Hans", 1, "en", "kDisplayEnglish"},
                          {"en", 0, "zh-Hans", "kDisplayChinese"},
                          {"en", 1, "en", "kDisplayEnglish"},  // the current one again
                          {"zh-Hans", 1, "en", "kDisplayEnglish", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto screen = open(c.current);
        // Cleared after open(), which switches the root itself; whatever that posted must not
        // count towards the choice.
        events.clear();
        // Weak pointers, since strong ones would keep the old screen and root alive and the checks
        // for their release could not succeed.
        std::weak_ptr<OVSettingLanguageController> weak = screen;
        std::weak_ptr<platform::ViewController> oldRoot = root();
        auto cell =
            std::dynamic_pointer_cast<OVSettingLanguageCell>(screen->tableView()->cellForRow({0, c.row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->changeBtn()->identifier(), "languageMark");
        if (c.onMark)
            platform::touch::tap(*cell->changeBtn());
        else
            platform::touch::tap(*cell->titleLB());
        // Drops the test's own reference. The cell is still held here, so the screen can only
        // expire if the cell does not own it.
        screen.reset();
        EXPECT_EQ(defaults().stringForKey("appLanguage"), c.stored);
        // The language must be announced before the root change, and each of the two posted once.
        EXPECT_EQ(events, (std::vector<std::string>{c.announced, "changeRootViewController"}));
        EXPECT_TRUE(weak.expired());
        ASSERT_TRUE(tabBar());
        EXPECT_TRUE(oldRoot.expired());
        // The screen was opened from tab 1, yet the new root starts on the first tab: the
        // selection is not carried over.
        EXPECT_EQ(tabBar()->selectedIndex(), 0u);
    }
    for (auto t : tokens) center.removeObserver(t);
}

TEST_F(LanguageScreenTest, TheBackItemPops) {
    launch();
    auto screen = open("zh-Hans");
    // Taken before the tap, so the stack can still be examined once the screen has left it.
    auto nav = screen->navigationController();
    auto item = screen->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(item);
    auto button = platform::backItemButton(item);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->bounds().size, (platform::Size{44, 44}));
    // Opposite insets of -20 and 20 move the image 20 to the left without changing its size, while
    // the button keeps its 44 by 44 touch area.
    EXPECT_EQ(button->imageEdgeInsets().left, -20);
    EXPECT_EQ(button->imageEdgeInsets().right, 20);
    EXPECT_EQ(screen->title(), "设置语言");
    platform::touch::tap(*button);
    // The stack held the mine screen and the language screen; one pop leaves the first.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace orvi::test
