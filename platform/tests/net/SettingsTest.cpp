// Settings: defaults from resources/orvi.json, overridden key by key by the user's file and by
// in-process values, and broken override files reported with their name and parse position.
#include "platform/net/Settings.h"

#include "platform/core/Log.h"
#include "testing/Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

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

    // The file ORVI_SETTINGS names comes on top of $ORVI_HOME/orvi.json, key by key.
    std::filesystem::path other = home.path() / "demo.json";
    writeFile(other, R"({"app": {"productId": "9", "retries": 4}})");
    setenv("ORVI_SETTINGS", other.c_str(), 1);
    s.reload();
    EXPECT_EQ(s.string("app", "productId"), "9");
    EXPECT_EQ(s.integer("app", "retries"), 4);
    EXPECT_EQ(s.string("app", "apiBaseTest"), "http://127.0.0.1:1/");  // the home file's still holds
    EXPECT_FALSE(s.loadError());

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

// A broken override file is an error that names the file and where the parser stopped; reads
// meanwhile keep the defaults. Only a missing $ORVI_HOME/orvi.json is normal.
TEST(Settings, BrokenOverrideFileIsAnErrorWithItsNameAndPosition) {
    orvi::loopback::TempHome home;
    const auto homeFile = home.path() / "orvi.json";
    const auto named = home.path() / "named.json";
    struct Case {
        const char* name;
        bool viaEnvironment;
        std::optional<std::string> text;   // nothing: no file
        std::vector<std::string> inError;  // empty: no error expected
    };
    const std::vector<Case> cases = {
        {"home file absent", false, std::nullopt, {}},
        {"home file valid", false, R"({"app": {"productId": "7"}})", {}},
        {"home file cut short",
         false,
         "{\"app\": {\"secret\": \"hunter2\"",
         {"line 1, column 29", "byte 29"}},
        {"home file bad on line 3", false, "{\n  \"app\": {},\n  \"net\" {}\n}", {"line 3, column 9"}},
        {"home file empty", false, "", {"not valid JSON"}},
        {"home file an array", false, "[1,2]", {"not a JSON object"}},
        {"named file absent", true, std::nullopt, {"no such file"}},
        {"named file corrupt", true, "{,}", {"line 1, column 2"}},
    };
    platform::ScopedLogCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(homeFile);
        std::filesystem::remove(named);
        const auto& path = c.viaEnvironment ? named : homeFile;
        if (c.text) writeFile(path, *c.text);
        if (c.viaEnvironment) setenv("ORVI_SETTINGS", named.c_str(), 1);
        Settings::shared().reload();
        auto error = Settings::shared().loadError();
        if (c.inError.empty()) {
            EXPECT_FALSE(error) << *error;
        } else {
            ASSERT_TRUE(error);
            EXPECT_NE(error->find("settings file " + path.string() + ": "), std::string::npos) << *error;
            for (const auto& part : c.inError) EXPECT_NE(error->find(part), std::string::npos) << *error;
            EXPECT_EQ(error->find("hunter2"), std::string::npos) << *error;  // values stay out
            EXPECT_EQ(Settings::shared().string("app", "productId"), "2");   // the defaults hold
            EXPECT_TRUE(capture.contains(path.string()));
        }
        unsetenv("ORVI_SETTINGS");
    }
    EXPECT_FALSE(capture.contains("hunter2"));
    // A folder where the file should be is named too.
    std::filesystem::create_directory(homeFile);
    Settings::shared().reload();
    ASSERT_TRUE(Settings::shared().loadError());
    EXPECT_NE(Settings::shared().loadError()->find("not a regular file"), std::string::npos);
}
