// Settings: defaults from resources/orvi.json, overridden key by key by the user's file and by
// in-process values, and bad override files ignored.
#include "platform/net/Settings.h"

#include "platform/core/Log.h"
#include "testing/Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using platform::Json;
using platform::Settings;

namespace {
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}
}  // namespace

TEST(Settings, OverridesApplyKeyByKeyInOrder) {
    orvi::loopback::TempHome home;
    Settings& s = Settings::shared();
    // Defaults from the resources folder.
    EXPECT_EQ(s.string("app", "productId"), "2");
    EXPECT_EQ(s.string("net", "caBundle", "unset"), "");

    writeFile(home.path() / "orvi.json",
              R"({"app": {"apiBaseTest": "http://127.0.0.1:1/", "retries": 3}, "net": "not an object"})");
    s.reload();
    EXPECT_EQ(s.string("app", "apiBaseTest"), "http://127.0.0.1:1/");
    EXPECT_EQ(s.string("app", "productId"), "2");  // the other keys of the section stay
    EXPECT_EQ(s.integer("app", "retries"), 3);
    EXPECT_EQ(s.string("sdk", "probeHost"), "www.orvi.example");
    EXPECT_EQ(s.string("net", "caBundle", "gone"), "gone");  // a non-object replaces the section

    // ORVI_SETTINGS names the override file instead of $ORVI_HOME/orvi.json.
    std::filesystem::path other = home.path() / "demo.json";
    writeFile(other, R"({"app": {"productId": "9"}})");
    setenv("ORVI_SETTINGS", other.c_str(), 1);
    s.reload();
    EXPECT_EQ(s.string("app", "productId"), "9");
    EXPECT_EQ(s.string("app", "apiBaseTest"), "https://test.api.orvi.example/");

    // In-process values win over both files and survive a reload.
    s.set("app", "productId", "5");
    s.set("media", "controlKey", "k");
    EXPECT_EQ(s.string("app", "productId"), "5");
    s.reload();
    EXPECT_EQ(s.string("app", "productId"), "5");
    EXPECT_EQ(s.section("media")["controlKey"], "k");
    EXPECT_EQ(s.section("media")["ipv6ProbeHost"], "www.orvi.example");
    s.clearOverrides();
    EXPECT_EQ(s.string("app", "productId"), "9");
    unsetenv("ORVI_SETTINGS");
    s.reload();
}

TEST(Settings, TypedReadsFallBackOnAbsentOrMistypedValues) {
    Settings& s = Settings::shared();
    s.set("t", "text", "abc");
    s.set("t", "int", 42);
    s.set("t", "real", 2.5);
    s.set("t", "flag", true);
    EXPECT_EQ(s.integer("t", "text", -1), -1);
    EXPECT_EQ(s.string("t", "int", "fb"), "fb");
    EXPECT_EQ(s.integer("t", "real"), 2);
    EXPECT_DOUBLE_EQ(s.number("t", "int"), 42.0);
    EXPECT_TRUE(s.boolean("t", "flag"));
    EXPECT_FALSE(s.boolean("t", "int"));
    EXPECT_FALSE(s.value("t", "absent").has_value());
    EXPECT_FALSE(s.value("nosection", "x").has_value());
    EXPECT_TRUE(s.section("nosection").empty());
}

TEST(Settings, CorruptOverrideFileIsIgnoredAndLogged) {
    orvi::loopback::TempHome home;
    platform::ScopedLogCapture capture;
    for (const char* text : {R"({"app": {"productId": "7")", "[1,2]", ""}) {
        std::ofstream(home.path() / "orvi.json") << text;
        Settings::shared().reload();
        EXPECT_EQ(Settings::shared().string("app", "productId"), "2") << text;
    }
    EXPECT_TRUE(capture.contains("orvi.json"));
}
