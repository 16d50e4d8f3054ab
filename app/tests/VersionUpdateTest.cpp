// The update check against the loopback's store lookup and minimum build, and its prompt: when a
// prompt is due, what it shows and where, the close button by the minimum, the store link, and
// the lookups that end the check silently.
#include "app/shell/CheckVersionUpdate.h"
#include "app/shell/VersionModel.h"
#include "app/tests/SettingsTestSupport.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using loopback::ApiService;

constexpr const char* kVersionAppId = "42";

class VersionTest : public SettingsShellTest {
protected:
    void SetUp() override {
        SettingsShellTest::SetUp();
        signInAs(api.account(), "1");
        launch();
        platform::Settings::shared().set("app", "storeLookupUrl", api.storeLookupUrl());
        platform::Settings::shared().set("app", "storeAppId", kVersionAppId);
    }
    void storeOffers(const std::string& version, std::optional<std::string> notes = "新功能\n修复问题") {
        platform::Json entry = {{"version", version}};
        if (notes) entry["releaseNotes"] = *notes;
        api.setStoreEntries(kVersionAppId, platform::Json::array({entry}));
    }
    // Runs a check; true when it brought up a prompt. Without one, waits until the check has
    // visibly ended (the lookup answered, and the minimum asked for when `asksMinimum`).
    bool check(const std::shared_ptr<CheckVersionUpdate>& checker, bool asksMinimum) {
        const size_t lookups = sent(ApiService::kStoreLookupPath);
        const size_t minimums = sent(ApiService::kMinBuildPath);
        checker->showAlertView();
        bool shown = loopback::runUntil(
            [&] {
                return checker->versionUpdateView() ||
                       (sent(ApiService::kStoreLookupPath) > lookups &&
                        (!asksMinimum || sent(ApiService::kMinBuildPath) > minimums));
            },
            5);
        if (!shown) return false;
        platform::RunLoop::main().runFor(0.2);  // the replies' last hops to the main queue
        return checker->versionUpdateView() != nullptr;
    }
    std::optional<std::string> noted() { return defaults().stringForKey(CheckVersionUpdate::kNoticeKey); }
};

TEST_F(VersionTest, VersionsCompareByDigitRuns) {
    struct Case {
        const char *a, *b;
        bool notOlder;
    };
    for (const Case& c : {Case{"1.0.0", "1.0.0", true}, Case{"1.9", "1.10", false}, Case{"1.10", "1.9", true},
                          Case{"1.0", "1.0.1", false}, Case{"2.0", "1.99.9", true}}) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(CheckVersionUpdate::versionlessthan(c.a, c.b), c.notOlder);
    }
    EXPECT_EQ(CheckVersionUpdate::separateToRow("a\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CheckVersionUpdate::separateToRow("abc"), std::vector<std::string>{"abc"});
    EXPECT_EQ(CheckVersionUpdate::separateToRow(""), std::vector<std::string>{""});
    VersionModel model;
    model.product_version_code = "3";
    EXPECT_EQ(model.product_version_code, "3");
}

TEST_F(VersionTest, NewerStoreVersionPromptsOncePerVersion) {
    storeOffers("1.0.1");
    auto checker = std::make_shared<CheckVersionUpdate>();
    ASSERT_TRUE(check(checker, false));
    EXPECT_EQ(noted(), "1.0.1");
    auto prompt = checker->versionUpdateView();
    EXPECT_EQ(prompt->DescribeArr(), (std::vector<std::string>{"新功能", "修复问题"}));
    EXPECT_EQ(prompt->titleLable()->text(), "【新版本特性】");
    EXPECT_EQ(api.server().requestsTo(ApiService::kStoreLookupPath).back().queryValue("id"), kVersionAppId);
    // A second due prompt while one is held is dropped.
    checker->showAlertView();
    ASSERT_TRUE(loopback::runUntil([&] { return sent(ApiService::kStoreLookupPath) == 2; }));
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(checker->versionUpdateView(), prompt);
    size_t cards = 0;
    for (auto& v : window()->subviews()) cards += std::dynamic_pointer_cast<VersionUpdateVIew>(v) != nullptr;
    EXPECT_EQ(cards, 1u);

    // The same store version does not prompt again; a newer one does; 1.10 is newer than 1.9.
    EXPECT_FALSE(check(std::make_shared<CheckVersionUpdate>(), true));
    storeOffers("1.9");
    ASSERT_TRUE(check(std::make_shared<CheckVersionUpdate>(), false));
    storeOffers("1.10");
    ASSERT_TRUE(check(std::make_shared<CheckVersionUpdate>(), false));
    EXPECT_EQ(noted(), "1.10");
}

TEST_F(VersionTest, EqualVersionPromptsOnlyBelowTheMinimumBuild) {
    TestBundle bundle("5");
    storeOffers("1.0.0");
    api.setMinBuildReply({{"errorcode", 0}, {"version_min_code", 5}});
    EXPECT_FALSE(check(std::make_shared<CheckVersionUpdate>(), true));
    EXPECT_EQ(lastBody(ApiService::kMinBuildPath)["product_id"], "2");
    // Minimum replies that are no objects count as 0.
    api.setMinBuildReply(platform::Json::array({9}));
    EXPECT_FALSE(check(std::make_shared<CheckVersionUpdate>(), true));
    api.setMinBuildReply({{"errorcode", 0}, {"version_min_code", "6"}});
    auto checker = std::make_shared<CheckVersionUpdate>();
    ASSERT_TRUE(check(checker, true));
    // Below the minimum the prompt has no close button, even for a noted version.
    auto prompt = checker->versionUpdateView();
    ASSERT_TRUE(loopback::runUntil([&] { return sent(ApiService::kMinBuildPath) >= 4; }));
    platform::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(prompt->laterBt()->isHidden());
    ViewSnapshot shot(*window(), "version-prompt-forced");
    EXPECT_TRUE(shot.showsContent(*prompt->rightNowBt()));
    EXPECT_TRUE(shot.showsContent(*prompt->titleLable()));
    // The update button opens the store page and ends the prompt.
    platform::touch::tap(*prompt->rightNowBt());
    EXPECT_EQ(platform::Application::shared().openedURLs().back(),
              "itms-apps://" + api.baseUrl().substr(api.baseUrl().find("://") + 3) + "/cn/app/id42");
    ASSERT_TRUE(loopback::runUntil([&] { return checker->versionUpdateView() == nullptr; }));
    EXPECT_EQ(prompt->superview(), nullptr);
    EXPECT_EQ(prompt->backView(), nullptr);
}

TEST_F(VersionTest, CardFrameShakeAndCloseButton) {
    storeOffers("2.0", "");
    auto checker = std::make_shared<CheckVersionUpdate>();
    ASSERT_TRUE(check(checker, false));
    auto prompt = checker->versionUpdateView();
    EXPECT_EQ(prompt->DescribeArr(), std::vector<std::string>{""});
    window()->layoutIfNeeded();
    EXPECT_EQ(prompt->describeTableView()->numberOfRows(0), 1);
    auto card = prompt->frame();
    EXPECT_EQ(card.origin.x, 47.5);
    EXPECT_NEAR(card.origin.y, 180.13, 0.01);
    EXPECT_EQ(card.size, (platform::Size{280, 330}));
    EXPECT_EQ(prompt->layer().cornerRadius, 10);
    auto shake = platform::animationForKey(prompt->layer(), VersionUpdateVIew::kShakeKey);
    ASSERT_TRUE(shake);
    EXPECT_EQ(shake->duration, 0.5);
    EXPECT_FALSE(shake->removedOnCompletion);
    EXPECT_EQ(prompt->rightNowBt()->frame(), (platform::Rect{75, 286, 130, 44}));
    EXPECT_EQ(prompt->titleLable()->frame().minY(), 130);
    EXPECT_EQ(prompt->describeTableView()->frame().maxY(), 330 - 48);
    // The minimum (0) is not above the build: the close button shows, 35 below the card.
    ASSERT_TRUE(loopback::runUntil([&] { return !prompt->laterBt()->isHidden(); }));
    EXPECT_EQ(prompt->laterBt()->frame().size, (platform::Size{36, 36}));
    EXPECT_EQ(prompt->laterBt()->frame().midX(), 187.5);
    EXPECT_NEAR(prompt->laterBt()->frame().minY(), card.maxY() + 35, 0.01);
    platform::RunLoop::main().runFor(0.6);
    ViewSnapshot shot(*window(), "version-prompt");
    EXPECT_TRUE(shot.showsContent(*prompt->laterBt()));
    EXPECT_TRUE(shot.showsContent(*prompt->rightNowBt()));
    // Closing slides it out below the screen and removes it.
    platform::touch::tap(*prompt->laterBt());
    EXPECT_EQ(prompt->frame().origin.y, 812);
    ASSERT_TRUE(loopback::runUntil([&] { return checker->versionUpdateView() == nullptr; }));
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(VersionTest, CloseButtonHiddenWhileTheMinimumNeverComes) {
    api.setMinBuildSilent(true);
    storeOffers("3.0", std::nullopt);
    auto checker = std::make_shared<CheckVersionUpdate>();
    ASSERT_TRUE(check(checker, false));
    // An entry without notes: a prompt without rows.
    EXPECT_TRUE(checker->versionUpdateView()->DescribeArr().empty());
    ASSERT_TRUE(loopback::runUntil([&] { return sent(ApiService::kMinBuildPath) == 1; }));
    platform::RunLoop::main().runFor(0.3);
    EXPECT_TRUE(checker->versionUpdateView()->laterBt()->isHidden());
}

TEST_F(VersionTest, BadLookupsEndTheCheckSilently) {
    storeOffers("9.0");
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"empty body", [&] { api.setStoreLookupBody(""); }},
        {"not JSON", [&] { api.setStoreLookupBody("<html>"); }},
        {"no entries", [&] { api.setStoreLookupBody(R"({"results": []})"); }},
        {"no results", [&] { api.setStoreLookupBody(R"([1, 2])"); }},
        {"unknown id",
         [&] {
             api.setStoreLookupBody(std::nullopt);
             platform::Settings::shared().set("app", "storeAppId", "777");
         }},
        {"empty id", [&] { platform::Settings::shared().set("app", "storeAppId", ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        EXPECT_FALSE(check(std::make_shared<CheckVersionUpdate>(), false));
        EXPECT_EQ(sent(ApiService::kMinBuildPath), 0u);
        EXPECT_FALSE(noted());
    }
    // No lookup address: nothing is asked.
    platform::Settings::shared().set("app", "storeLookupUrl", "");
    auto checker = std::make_shared<CheckVersionUpdate>();
    checker->showAlertView();
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(sent(ApiService::kStoreLookupPath), 6u);
    EXPECT_FALSE(checker->versionUpdateView());
}

}  // namespace
}  // namespace orvi::test
