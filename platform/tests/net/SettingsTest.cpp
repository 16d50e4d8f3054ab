// Settings: defaults from resources/orvi.json, overridden key by key by the user's file and by
// in-process values, and broken override files reported with their name and parse position.
#include "platform/net/Settings.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "testing/Fixtures.h"

#include <algorithm>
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
              R"({"app": {"apiBaseTest": "http://127.0.0.1:1/", "retries": 3}, "extra": "not an object"})");
    s.reload();
    EXPECT_EQ(s.string("app", "apiBaseTest"), "http://127.0.0.1:1/");
    EXPECT_EQ(s.string("app", "productId"), "2");  // the other keys of the section stay
    EXPECT_EQ(s.integer("app", "retries"), 3);     // keys the defaults lack are taken as they are
    EXPECT_EQ(s.string("sdk", "probeHost"), "www.orvi.example");
    EXPECT_EQ(s.value("extra", "x"), std::nullopt);  // a section the defaults lack is not judged
    EXPECT_FALSE(s.loadError());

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
            const std::string file =
                "settings file " + path.string() + (c.viaEnvironment ? " (named by ORVI_SETTINGS): " : ": ");
            EXPECT_EQ(error->rfind(file, 0), 0u) << *error;
            for (const auto& part : c.inError) EXPECT_NE(error->find(part), std::string::npos) << *error;
            EXPECT_EQ(error->find("hunter2"), std::string::npos) << *error;  // values stay out
            EXPECT_EQ(Settings::shared().string("app", "productId"), "2");   // the defaults hold
            EXPECT_FALSE(capture.contains(path.string()));  // the caller took it: said once, by it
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

// A program that never takes the problems sees each logged once, when it first reads a value; one
// that takes them (and stops with them) does not see them logged as well.
TEST(Settings, EachProblemIsSaidOnce) {
    orvi::loopback::TempHome home;
    const auto named = home.path() / "named.json";
    writeFile(named, R"({"app": 5, "net": {"caBundle": 5}})");
    setenv("ORVI_SETTINGS", named.c_str(), 1);
    Settings& s = Settings::shared();
    const auto said = [](platform::ScopedLogCapture& capture, const std::string& text) {
        const auto lines = capture.sink().lines();
        return std::ranges::count_if(lines,
                                     [&](const auto& l) { return l.text.find(text) != std::string::npos; });
    };
    {
        platform::ScopedLogCapture capture;
        s.reload();
        EXPECT_EQ(s.string("app", "productId"), "2");
        EXPECT_EQ(s.string("net", "caBundle"), s.string("net", "caBundle"));
        EXPECT_EQ(said(capture, R"("app" is an integer, expected an object; the key is left out)"), 1);
        EXPECT_EQ(said(capture, R"("net"."caBundle" is an integer)"), 1);
    }
    {
        platform::ScopedLogCapture capture;
        s.reload();
        EXPECT_EQ(s.loadErrors().size(), 2u);
        EXPECT_EQ(s.string("app", "productId"), "2");
        EXPECT_EQ(said(capture, named.string()), 0);
    }
    unsetenv("ORVI_SETTINGS");
    s.reload();
}

// The defaults give every key its type: a key of another type in an override file is left out
// (the value below it holds) and named with the file and the type it should have, all of them at
// once. Every key of the defaults is tried, so a key added to them is covered too.
TEST(Settings, MistypedKeysAreLeftOutAndNamedWithTheirFileAndType) {
    orvi::loopback::TempHome home;
    Settings& s = Settings::shared();
    // Each key of the defaults gets a value of another kind: a text where they hold anything but a
    // text, else a number.
    std::ifstream in(std::filesystem::path(platform::Bundle::mainBundle().bundlePath()) / "orvi.json");
    const Json shipped = Json::parse(in);
    Json wrong = Json::object();
    std::vector<std::string> keys;
    for (const auto& [section, values] : shipped.items()) {
        for (const auto& [key, value] : values.items()) {
            wrong[section][key] = value.is_string() ? Json(5) : Json("hunter2");
            keys.push_back("\"" + section + "\".\"" + key + "\"");
        }
    }
    const auto named = home.path() / "named.json";
    writeFile(named, wrong.dump());
    // The home file holds a good value below a mistyped one: that one holds.
    writeFile(home.path() / "orvi.json", R"({"net": {"caBundle": "/home/ca.pem"}})");
    setenv("ORVI_SETTINGS", named.c_str(), 1);
    platform::ScopedLogCapture capture;
    s.reload();
    const auto errors = s.loadErrors();
    ASSERT_EQ(errors.size(), keys.size());
    const std::string file = "settings file " + named.string() + " (named by ORVI_SETTINGS): ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        const auto error = std::ranges::find_if(errors, [&](const std::string& e) {
            return e.find(": " + keys[i] + " is ") != std::string::npos;
        });
        ASSERT_NE(error, errors.end());
        EXPECT_EQ(error->rfind(file, 0), 0u) << *error;
        EXPECT_NE(error->find(", expected "), std::string::npos) << *error;
    }
    EXPECT_EQ(*s.loadError(), errors.front());
    EXPECT_FALSE(capture.contains("hunter2"));
    for (const auto& e : errors) EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
    EXPECT_EQ(s.string("app", "productId"), "2");
    EXPECT_EQ(s.string("net", "caBundle"), "/home/ca.pem");
    EXPECT_EQ(s.integer("net", "maxResponseBytes"), shipped["net"]["maxResponseBytes"].get<int64_t>());

    // The messages for a few cases, and what is taken: a whole number written as 7.0 is an integer.
    struct Case {
        const char* text;
        std::vector<std::string> errors;  // after the file's name
    };
    const std::vector<Case> cases = {
        {R"({"app": 5})", {R"("app" is an integer, expected an object)"}},
        {R"({"net": {"caBundle": 5}})", {R"("net"."caBundle" is an integer, expected a string)"}},
        {R"({"net": {"maxResponseBytes": 1.5, "caBundle": null}})",
         {R"("net"."caBundle" is null, expected a string)",
          R"("net"."maxResponseBytes" is a number, expected an integer)"}},
        {R"({"net": {"maxResponseBytes": 7.0}})", {}},
        {R"({"payments": {"productIds": ["a", 5]}})",
         {R"("payments"."productIds" is an array holding something else, expected an array of strings)"}},
        {R"({"payments": {"productIds": []}})", {}},
        {R"({"media": {"controlKey": false}})", {R"("media"."controlKey" is a boolean, expected a string)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(named, c.text);
        s.reload();
        std::vector<std::string> expected;
        for (const auto& e : c.errors) expected.push_back(file + e);
        auto got = s.loadErrors();
        std::ranges::sort(got);
        EXPECT_EQ(got, expected);
    }
    unsetenv("ORVI_SETTINGS");
    s.reload();
}

// Every message about a value can say where it came from.
TEST(Settings, DescribeNamesWhereAValueCameFrom) {
    orvi::loopback::TempHome home;
    Settings& s = Settings::shared();
    const std::string defaults =
        (std::filesystem::path(platform::Bundle::mainBundle().bundlePath()) / "orvi.json").string();
    writeFile(home.path() / "orvi.json", R"({"app": {"productId": "7"}})");
    const auto named = home.path() / "named.json";
    writeFile(named, R"({"media": {"controlKey": "k"}})");
    setenv("ORVI_SETTINGS", named.c_str(), 1);
    s.reload();
    EXPECT_EQ(s.describe("sdk", "appKey"), "\"sdk\".\"appKey\" (the defaults, " + defaults + ")");
    EXPECT_EQ(s.describe("app", "productId"),
              "\"app\".\"productId\" (settings file " + (home.path() / "orvi.json").string() + ")");
    EXPECT_EQ(s.describe("media", "controlKey"),
              "\"media\".\"controlKey\" (settings file " + named.string() + ", named by ORVI_SETTINGS)");
    EXPECT_EQ(s.describe("app", "nothing"), "\"app\".\"nothing\" (not set)");
    s.set("media", "controlKey", "other");
    EXPECT_EQ(s.describe("media", "controlKey"), "\"media\".\"controlKey\" (set by the program)");
    s.clearOverrides();
    unsetenv("ORVI_SETTINGS");
    s.reload();
}
