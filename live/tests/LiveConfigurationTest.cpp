// The live library's configuration: its defaults, and the settings it passes on to the live-room
// catalogue.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/room/OrviLiveUIManager.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Both objects are process-wide singletons that these tests do not reset, so this test has to run
// before the ones that call setters. GoogleTest keeps the order of definition within a suite
// unless shuffling is turned on.
TEST(LiveConfigurationTest, DefaultsBeforeAnySetter) {
    auto& live = OrviLiveUIManager::sharedInstance();
    EXPECT_EQ(&live, &OrviLiveUIManager::sharedInstance());
    EXPECT_EQ(OrviLiveUIManager::getVersion(), "5.4.3");
    EXPECT_FALSE(live.isDebug());
    EXPECT_TRUE(live.showHelp());
    EXPECT_FALSE(live.documentErrorMsg());
    EXPECT_FALSE(live.roomInfoJson());
    EXPECT_EQ(OVApiRoomInManager::sharedInstance().product_id(), "2");
    EXPECT_FALSE(OVApiRoomInManager::sharedInstance().isDebug());
}

TEST(LiveConfigurationTest, DebugSwitchChangesBothAndTheHosts) {
    auto& live = OrviLiveUIManager::sharedInstance();
    auto& catalogue = OVApiRoomInManager::sharedInstance();
    // Taken while debug is off, to compare with after switching back. The test below leaves debug
    // on, so running it first would make this the debug base and the inequality check would fail.
    const std::string production = catalogue.baseApi();
    live.setIsDebug(true);
    EXPECT_TRUE(live.isDebug());
    EXPECT_TRUE(catalogue.isDebug());
    EXPECT_NE(catalogue.baseApi(), production);
    live.setIsDebug(false);
    EXPECT_FALSE(catalogue.isDebug());
    EXPECT_EQ(catalogue.baseApi(), production);
}

TEST(LiveConfigurationTest, SettersPassValuesToTheCatalogue) {
    auto& live = OrviLiveUIManager::sharedInstance();
    auto& catalogue = OVApiRoomInManager::sharedInstance();
    // The start-up order of the application: debug off, product id "2", help off.
    live.setIsDebug(false);
    // A value other than the default "2", so the check proves that the setter reached the
    // catalogue.
    live.setProductId("7");
    live.setShowHelp(false);
    EXPECT_FALSE(live.showHelp());
    EXPECT_EQ(catalogue.product_id(), "7");

    using Text = std::optional<std::string>;
    // Pairs a setter of the live library with the catalogue's getter for the same setting, so one
    // loop can check every pass-through.
    struct Case {
        const char* name;
        std::function<void(Text)> set;
        std::function<Text()> get;
    };
    const Case cases[] = {
        {"privateCloudURL", [&](Text v) { live.setPrivateCloudURL(v); },
         [&] { return catalogue.privateCloudURL(); }},
        {"privatePPTListH5URL", [&](Text v) { live.setPrivatePPTListH5URL(v); },
         [&] { return catalogue.privatePPTListH5URL(); }},
        {"whiteH5URL", [&](Text v) { live.setPrivateWhiteH5URL(v); }, [&] { return catalogue.whiteH5URL(); }},
        {"userChannel", [&](Text v) { live.setUserChannel(v); }, [&] { return catalogue.userChannel(); }},
        {"ptvVersion", [&](Text v) { live.setPtvVersion(v); }, [&] { return catalogue.ptvVersion(); }},
        {"privateRoomStatusURL", [&](Text v) { live.setPrivateRoomStatusURL(v); },
         [&] { return catalogue.privateRoomStatusURL(); }},
        {"answerH5URL", [&](Text v) { live.setPrivateAnswerH5URL(v); },
         [&] { return catalogue.answerH5URL(); }},
    };
    for (const auto& c : cases) {
        // The case name is part of the value, so a setter wired to another case's setting cannot
        // pass by accident.
        c.set(std::string("https://private.test/") + c.name);
        EXPECT_EQ(c.get(), std::string("https://private.test/") + c.name) << c.name;
        // No value must arrive as no value, not as an empty text. This also clears each of these
        // settings before the URL checks below.
        c.set(std::nullopt);
        EXPECT_FALSE(c.get()) << c.name;
    }

    // What the catalogue builds from them.
    live.setPrivateCloudURL("https://cloud.test");
    live.setIsDebug(true);  // a private base wins over the debug switch
    EXPECT_EQ(catalogue.courseSelectURL(), "https://cloud.test/orvi/api/course/select.do");
    live.setPrivateWhiteH5URL("https://white.test/w.html");
    live.setPtvVersion("6.1");
    // The version set above becomes the "ptv" parameter, followed by the fixed page and background
    // parameters.
    EXPECT_EQ(catalogue.whiteBoardH5URL(), "https://white.test/w.html?ptv=6.1&single_page=20&bg=f4f4f4");
    live.setPrivatePPTListH5URL("https://list.test/l.html");
    // The first argument fills "login_id" and the second "course_chapter_id". Swapping them would
    // still give a well-formed URL, so the two values differ.
    EXPECT_EQ(catalogue.pptListH5URLWithLoginID("u1", "r9"),
              "https://list.test/l.html?login_id=u1&course_chapter_id=r9");
}

TEST(LiveConfigurationTest, KeepsTheHookAndTheCurrentRoom) {
    auto& live = OrviLiveUIManager::sharedInstance();
    platform::Json seen;
    // The hook refers to a local variable but is stored in a singleton that outlives the test. It
    // must be removed before the test returns, or a later call would write to a dead object.
    live.setDocumentErrorMsg([&](const platform::Json& details) { seen = details; });
    auto hook = live.documentErrorMsg();
    ASSERT_TRUE(hook);
    hook({{"WKJavaScriptExceptionLineNumber", 12}, {"WKJavaScriptExceptionMessage", "boom"}});
    EXPECT_EQ(seen["WKJavaScriptExceptionMessage"], "boom");
    // A null function counts as no hook: the getter then returns something that tests false, which
    // callers can check before calling.
    live.setDocumentErrorMsg(nullptr);
    EXPECT_FALSE(live.documentErrorMsg());

    live.setRoomInfoJson("8812");
    EXPECT_EQ(live.roomInfoJson(), "8812");
    // Clearing the room leaves an absent value, as at start-up, and keeps "8812" from reaching
    // later tests.
    live.setRoomInfoJson(std::nullopt);
    EXPECT_FALSE(live.roomInfoJson());
}

}  // namespace
