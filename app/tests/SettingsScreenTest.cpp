// The settings screen with real files in the image cache: the size row, the clearing with its
// confirmation on the virtual clock, the language row, the pushes, the sign-out and the layout.
#include "app/common/OVMyTableViewCell.h"
#include "app/profile/MineSettingAboutController.h"
#include "app/profile/OVFeedbackViewController.h"
#include "app/profile/OVSettingLanguageController.h"
#include "app/tests/SettingsTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageCache.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Runs the settings screen over real files in the image cache's directory and reads the outcome
// from its rows, messages and spinners. Each test begins signed in, and one that needs a certain
// size writes its files before opening the screen. The cache, the stored defaults, the clock and
// the device are shared objects that outlive a screen, so loops set them first and then call
// reopen().
class SettingsTest : public SettingsShellTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because signing in takes its account from `api`.
        SettingsShellTest::SetUp();
        signInAs(api.account(), "1");
    }
    // A file of `bytes` bytes in the image cache's disk store.
    static void cacheFile(const std::string& name, size_t bytes) {
        const auto& dir = platform::ImageCache::shared().directory();
        // The stream creates no directories, and the size test removes this one whole, so it is
        // made again when needed.
        std::filesystem::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // when the helper returns.
        std::ofstream(dir + "/" + name, std::ios::binary) << std::string(bytes, 'x');
    }
    std::shared_ptr<OVMyTableViewCell> row(OVMySettingViewController& s, int64_t r) {
        return std::dynamic_pointer_cast<OVMyTableViewCell>(s.tableView()->cellForRow({0, r}));
    }
    std::string subtitle(OVMySettingViewController& s, int64_t r) {
        auto cell = row(s, r);
        // A missing row gives a text that matches no expected subtitle, so the comparison fails
        // instead of the test crashing on null.
        return cell ? cell->mySubTitle()->text() : "no row";
    }
    // Opens the settings afresh (the size is read as it appears).
    std::shared_ptr<OVMySettingViewController> reopen() {
        auto nav = mineStack();
        // Takes a settings screen left by an earlier pass off the stack, so that a new one is
        // opened and not a second on top.
        nav->popToRootViewController(false);
        return openSettings();
    }
};

// A megabyte is 1048576 bytes, shown with one decimal: 1572864 gives 1.5. 52428 is the last whole
// count under 0.05 MB, so it rounds to nothing and reads "0 MB", without a decimal, like the empty
// store.
TEST_F(SettingsTest, CacheRowShowsTheDiskStoreInMegabytes) {
    struct Case {
        size_t bytes;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0 MB"}, Case{52428, "0 MB"}, Case{1048576, "1.0 MB"}, Case{1572864, "1.5 MB"}}) {
        SCOPED_TRACE(c.bytes);
        // Without this the sizes of the cases would add up.
        std::filesystem::remove_all(platform::ImageCache::shared().directory());
        if (c.bytes) cacheFile("a", c.bytes);
        auto screen = reopen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(subtitle(*screen, 1), c.text);
        EXPECT_EQ(platform::ImageCache::shared().getSize(), c.bytes);
    }
}

TEST_F(SettingsTest, ClearingTakesTheDiskStoreOnlyAndReportsAfterTwoSeconds) {
    cacheFile("a", 600000);
    cacheFile("b", 500000);
    const std::string other = platform::cachesDirectory() + "/other.bin";
    std::ofstream(other) << "keep";
    auto image = platform::Image::filled(platform::Color::red(), {4, 4});
    // Held under a key in memory; the size of 1100000 checked below is that of the two files
    // alone, so this image adds nothing on disk.
    platform::ImageCache::shared().store("memory-key", image, "", false);
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    // 1100000 / 1048576 is about 1.05, just under it, hence 1.0.
    EXPECT_EQ(subtitle(*screen, 1), "1.0 MB");
    // Switched only once the screen is open; from here the two-second wait moves by advance() and
    // not by real time.
    platform::Clock::shared().useVirtual();

    // Cancelling the question changes nothing.
    screen->tableView()->tapRow({0, 1});
    auto alert = platform::AlertController::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message().value_or(""), "你确定要清空缓存吗？");
    ASSERT_TRUE(alert->pressAction("取消"));
    EXPECT_EQ(platform::ImageCache::shared().getSize(), 1100000u);

    screen->tableView()->tapRow({0, 1});
    ASSERT_TRUE(platform::AlertController::presentedAlert()->pressAction("确定"));
    ASSERT_TRUE(loopback::runUntil([&] { return spinners(*screen->view()) == 1; }));
    // The files are already gone while the spinner turns: the two seconds hold back the report,
    // not the clearing.
    EXPECT_EQ(platform::ImageCache::shared().getSize(), 0u);
    EXPECT_TRUE(hudTexts(*screen->view()).empty());
    // 1.9 and then 0.1 seconds close in on the two-second mark from both sides: still spinning
    // before it, done upon it.
    platform::Clock::shared().advance(1.9);
    EXPECT_EQ(spinners(*screen->view()), 1u);
    platform::Clock::shared().advance(0.1);
    EXPECT_EQ(spinners(*screen->view()), 0u);
    EXPECT_EQ(hudTexts(*screen->view()), std::vector<std::string>{"缓存清理成功"});
    // The row is renewed on the open screen, without a reopen.
    EXPECT_EQ(subtitle(*screen, 1), "0 MB");
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(platform::ImageCache::shared().imageFromMemory("memory-key"), image);
}

// Writes no file, so it needs a store that is empty from the start. The message is there at once,
// with neither spinner nor wait.
TEST_F(SettingsTest, EmptyCacheOnlySaysSo) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    screen->tableView()->tapRow({0, 1});
    ASSERT_TRUE(platform::AlertController::presentedAlert()->pressAction("确定"));
    EXPECT_EQ(hudTexts(*screen->view()), std::vector<std::string>{"您没有任何缓存"});
    EXPECT_EQ(spinners(*screen->view()), 0u);
}

TEST_F(SettingsTest, LanguageRowFollowsTheStoredLanguageAndTheLanguageScreen) {
    for (auto [language, text] : {std::pair{"en", "English"}, std::pair{"zh-Hans", "简体中文"}}) {
        defaults().setObject(language, "appLanguage");
        auto screen = reopen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(subtitle(*screen, 0), text);
    }
    // The loop's last pass leaves this screen in Chinese, so the first notification has to change
    // the text and the second to change it back. The test leaves the stored language alone here,
    // and the text is checked right after each post.
    auto screen = top<OVMySettingViewController>();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post("kDisplayEnglish");
    EXPECT_EQ(subtitle(*screen, 0), "English");
    center.post("kDisplayChinese");
    EXPECT_EQ(subtitle(*screen, 0), "简体中文");
}

TEST_F(SettingsTest, RowsOpenTheirScreens) {
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "设置");
    EXPECT_EQ(screen->dataSource(), (std::vector<std::string>{"设置语言", "清理缓存", "意见反馈", "关于"}));
    EXPECT_EQ(row(*screen, 0)->myStyle(), 1);
    EXPECT_EQ(row(*screen, 1)->myStyle(), 1);
    EXPECT_EQ(row(*screen, 2)->myStyle(), 2);
    EXPECT_EQ(row(*screen, 3)->myStyle(), 2);
    struct Case {
        int64_t row;
        const char* className;
    };
    // Row 1 is left out because it asks about clearing and pushes nothing.
    for (const Case& c : {Case{0, "OVSettingLanguageController"}, Case{2, "OVFeedbackViewController"},
                          Case{3, "MineSettingAboutController"}}) {
        screen->tableView()->tapRow({0, c.row});
        auto nav = mineStack();
        EXPECT_EQ(nav->topViewController()->className(), c.className);
        // Three deep: the stack's root, the settings and the pushed screen. The pop below brings
        // the settings back for the next tap and keeps this count the same.
        EXPECT_EQ(nav->viewControllers().size(), 3u);
        nav->popViewController(false);
    }
}

TEST_F(SettingsTest, SignOutAsksFirst) {
    auto manager = fakeConnect();
    auto screen = openSettings();
    ASSERT_TRUE(screen);
    // Searches the window anew on each call, so null means that no alert is up, either not yet or
    // no longer.
    auto findAlert = [&]() -> std::shared_ptr<OVAlertView> {
        for (auto& v : window()->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) return a;
        return nullptr;
    };
    platform::touch::tap(*screen->logoutBtn());
    auto alert = findAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->doneBtn()->currentTitle(), "确定");
    alert->cancelAction();
    // The alert may take a moment to leave. Until it has gone, the search further down could find
    // this one instead of the second.
    EXPECT_TRUE(loopback::runUntil([&] { return findAlert() == nullptr; }));
    EXPECT_TRUE(archiveExists());
    EXPECT_EQ(sent("/orvi/api/user/logout.do"), 0u);

    platform::touch::tap(*screen->logoutBtn());
    ASSERT_TRUE(findAlert());
    findAlert()->doneAction();
    ASSERT_TRUE(loopback::runUntil([&] { return signIn() != nullptr; }));
    EXPECT_EQ(signIn()->loginID(), api.account().phone);
    EXPECT_FALSE(archiveExists());
    // One in total, so the cancelled attempt disconnected nothing.
    EXPECT_EQ(manager->disconnects, 1);
}

TEST_F(SettingsTest, LayoutOnPhoneAndPad) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        // Set before the screen is built. The width stays 375 in both passes, so the differences
        // come from the idiom alone.
        platform::Device::current().setIdiom(pad ? platform::DeviceIdiom::Pad : platform::DeviceIdiom::Phone);
        auto screen = reopen();
        ASSERT_TRUE(screen);
        for (int64_t r = 0; r < 4; ++r) EXPECT_EQ(row(*screen, r)->frame().height(), 54);
        auto footer = screen->footView();
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->frame().height(), 250);
        EXPECT_EQ(footer->frame().width(), 375);
        auto button = screen->logoutBtn()->frame();
        EXPECT_EQ(button.height(), 44);
        EXPECT_EQ(button.midY(), 125);
        // The phone's button leaves 10 points on each side, 375 − 20; the pad's takes the full
        // width. Both are centred in the 250-point footer, at 187.5 and 125.
        EXPECT_EQ(button.width(), pad ? 375 : 355);
        EXPECT_EQ(button.midX(), 187.5);
        EXPECT_EQ(screen->logoutBtn()->backgroundColor(), Extend::colorWithHexString("FC3A2A"));
        EXPECT_FALSE(logs.contains("negative size")) << "the layout asks for no impossible size";
        if (!pad) {
            ViewSnapshot shot(*window(), "settings");
            EXPECT_TRUE(shot.showsContent(*screen->logoutBtn()));
            for (int64_t r = 0; r < 4; ++r) {
                EXPECT_TRUE(shot.showsContent(*row(*screen, r)->myTitle()));
            }
            EXPECT_TRUE(shot.showsContent(*row(*screen, 0)->mySubTitle()));
            EXPECT_TRUE(shot.showsContent(*row(*screen, 1)->mySubTitle()));
            // The first row lies below the bar, 5 points down.
            auto bar = mineStack()->navigationBar();
            auto first = row(*screen, 0);
            // A null target converts to window coordinates, which makes the row inside the table
            // comparable with the bar outside it.
            EXPECT_EQ(first->convertRectTo(first->bounds(), nullptr).minY(),
                      bar->convertRectTo(bar->bounds(), nullptr).maxY() + 5);
        }
    }
}

}  // namespace
}  // namespace orvi::test
