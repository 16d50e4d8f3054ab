#include "platform/storage/Bundle.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/StringsTable.h"
#include "platform/storage/UserDefaults.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace platform;

namespace {

using namespace orvi::test;

TEST(Bundle, MainBundleIsTheResourcesFolderWithItsInfo) {
    Bundle main = Bundle::mainBundle();
    EXPECT_EQ(main.bundleIdentifier(), "com.orvi.client");
    EXPECT_EQ(main.bundleName(), "Orvi");
    EXPECT_EQ(main.bundleVersion(), "1");
    EXPECT_EQ(main.shortVersionString(), "1.0.0");
    EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleDisplayName"), Json("Orvi"));
    auto info = main.pathForResource("Info", "json");
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, main.bundlePath() + "/Info.json");
    EXPECT_EQ(main.pathForResource("Info", ".json"), info);
}

TEST(Bundle, ResourceLookupStaysInsideTheBundle) {
    const std::string root = pathInHome("App");
    writeRaw(root + "/Info.json", R"({"CFBundleIdentifier": "x", "CFBundleVersion": 12})");
    writeRaw(root + "/resources.bundle/image/back.png", "png");
    writeRaw(pathInHome("secret.txt"), "s");
    auto b = Bundle::bundleWithPath(root);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bundleVersion(), "12");

    auto sub = b->pathForResource("resources", "bundle");
    ASSERT_TRUE(sub);
    auto subBundle = Bundle::bundleWithPath(*sub);
    ASSERT_TRUE(subBundle);
    EXPECT_TRUE(subBundle->pathForResource("back", "png", "image"));
    EXPECT_TRUE(b->pathForResource("resources.bundle/image/back.png", ""));
    EXPECT_FALSE(subBundle->infoDictionary().contains("CFBundleIdentifier"));  // no Info.json: empty

    EXPECT_FALSE(b->pathForResource("missing", "png"));
    EXPECT_FALSE(b->pathForResource("", "bundle"));
    EXPECT_FALSE(b->pathForResource("../secret", "txt"));
    EXPECT_FALSE(b->pathForResource("secret", "txt", ".."));
    EXPECT_FALSE(b->pathForResource(pathInHome("secret"), "txt"));
    EXPECT_FALSE(Bundle::bundleWithPath(root + "/Info.json"));
    EXPECT_FALSE(Bundle::bundleWithPath(pathInHome("nothing")));
}

TEST(Bundle, LocalizedStringOfABundleFallsBackToValueThenKey) {
    const std::string root = pathInHome("resources.bundle");
    writeRaw(root + "/Localizable.strings", "\"7\" = \"Seven\";");
    writeRaw(root + "/Errors.strings", "\"7\" = \"Error seven\";");
    auto b = Bundle::bundleWithPath(root);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->localizedString("7"), "Seven");
    EXPECT_EQ(b->localizedString("7", {}, "Errors"), "Error seven");
    EXPECT_EQ(b->localizedString("8"), "8");
    EXPECT_EQ(b->localizedString("8", "fallback"), "fallback");
    EXPECT_EQ(b->localizedString("8", {}, "NoSuchTable"), "8");
}

// The main bundle of these tests: language folders with a Localizable table each.
class LocalizedText : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = pathInHome("MainBundle");
        writeRaw(root_ + "/Info.json", R"({"CFBundleIdentifier": "com.orvi.client"})");
        writeRaw(root_ + "/en.lproj/Localizable.strings",
                 "\"设置\" = \"Settings\";\n\"清理缓存\" = \"Clear cache\";");
        writeRaw(root_ + "/zh-Hans.lproj/Localizable.strings", "/* keys stand for themselves */\n");
        Bundle::setMainBundlePath(root_);
    }
    void TearDown() override { Bundle::setMainBundlePath({}); }
    void useLanguage(const char* lang) {
        UserDefaults::standardUserDefaults().setObject(lang, "appLanguage");
    }
    std::string root_;
};

TEST_F(LocalizedText, FollowsTheAppLanguageWithTheKeyAsFallback) {
    struct Case {
        const char* language;  // nullptr: not set
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"en", "设置", "Settings"},
        {"en", "清理缓存", "Clear cache"},
        {"en", "没有这个", "没有这个"},        // missing key → the key
        {"zh-Hans", "设置", "设置"},           // the Chinese table needs no entries
        {"fr", "设置", "设置"},                // no such language folder
        {"../MainBundle/en", "设置", "设置"},  // a language never leaves the bundle
        {"", "设置", "设置"},
    };
    for (const auto& c : cases) {
        useLanguage(c.language);
        EXPECT_EQ(localizedString(c.key), c.expected) << c.language << " " << c.key;
    }
    UserDefaults::standardUserDefaults().removeObjectForKey("appLanguage");
    EXPECT_EQ(localizedString("设置"), "设置");
}

TEST_F(LocalizedText, ALanguageChangeTakesEffectAtTheNextLookup) {
    useLanguage("en");
    EXPECT_EQ(localizedString("设置"), "Settings");
    useLanguage("zh-Hans");
    EXPECT_EQ(localizedString("设置"), "设置");
    useLanguage("en");
    EXPECT_EQ(localizedString("设置"), "Settings");
}

TEST_F(LocalizedText, CorruptTableMeansKeysAreShownAndIsLogged) {
    writeRaw(root_ + "/en.lproj/Localizable.strings", "\"设置\" = \"Settings\"\n\"x\" = ");
    useLanguage("en");
    ScopedLogCapture log;
    EXPECT_EQ(localizedString("设置"), "设置");
    EXPECT_TRUE(log.contains("strings table"));
}

}  // namespace

namespace {

TEST_F(LocalizedText, ModulesFragmentsServeAfterTheMainTableInNameOrder) {
    const std::string en = root_ + "/en.lproj/";
    writeRaw(en + "Localizable.shell.strings", "\"首页\" = \"Home\";\n\"设置\" = \"Shell settings\";");
    writeRaw(en + "Localizable.home.strings", "\"首页\" = \"Home page\";\n\"学习中心\" = \"Learning\";");
    writeRaw(en + "Localizable.strings.bak", "\"我的\" = \"not a fragment\";");
    useLanguage("en");
    auto bundle = Bundle::bundleWithPath(en);
    ASSERT_TRUE(bundle);
    const std::vector<std::string> order = {en + "Localizable.strings", en + "Localizable.home.strings",
                                            en + "Localizable.shell.strings"};
    EXPECT_EQ(bundle->stringsTablePaths(), order);
    EXPECT_EQ(localizedString("设置"), "Settings");   // the main table first
    EXPECT_EQ(localizedString("首页"), "Home page");  // then "home" before "shell"
    EXPECT_EQ(localizedString("学习中心"), "Learning");
    EXPECT_EQ(localizedString("我的"), "我的");
    EXPECT_TRUE(bundle->stringsTablePaths("Errors").empty());  // other tables have no fragments

    writeRaw(en + "Localizable.profile.strings", "\"我的\" = \"Me\";");  // a fragment added later
    EXPECT_EQ(localizedString("我的"), "Me");
}

TEST_F(LocalizedText, ACorruptFragmentIsLoggedAndSkippedWhileTheOthersServe) {
    const std::string en = root_ + "/en.lproj/";
    writeRaw(en + "Localizable.broken.strings", "\"首页\" = \"Broken\"\n\"x\" = ");
    writeRaw(en + "Localizable.shell.strings", "\"首页\" = \"Home\";");
    useLanguage("en");
    ScopedLogCapture log;
    EXPECT_EQ(localizedString("首页"), "Home");
    EXPECT_EQ(localizedString("设置"), "Settings");
    EXPECT_TRUE(log.contains("Localizable.broken.strings"));
    writeRaw(en + "Localizable.strings", "not a table");  // a corrupt main table: fragments still serve
    EXPECT_EQ(localizedString("首页"), "Home");
    EXPECT_EQ(localizedString("设置"), "设置");
}

// Every strings file the app ships parses, and no key is defined twice among the files of one
// language: with fragments of several modules, a repeated key would depend on file order.
TEST(ShippedStrings, EveryFileParsesAndNoKeyIsDefinedTwicePerLanguage) {
    const std::string resources = Bundle::mainBundle().bundlePath();
    for (const char* language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        const std::filesystem::path folder =
            std::filesystem::path(resources) / (std::string(language) + ".lproj");
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".strings") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty());
        std::map<std::string, std::string> definedIn;  // key → file name
        for (const auto& file : files) {
            auto bytes = FileManager::readFile(file.string(), 16u << 20);
            ASSERT_TRUE(bytes) << file;
            auto table = StringsTable::parse(*bytes);
            ASSERT_TRUE(table) << file.filename() << ": " << table.error();
            for (const auto& key : table->repeatedKeys())
                ADD_FAILURE() << "\"" << key << "\" defined twice in " << file.filename().string();
            for (const auto& key : table->keys()) {
                auto [it, fresh] = definedIn.emplace(key, file.filename().string());
                if (!fresh)
                    ADD_FAILURE() << "\"" << key << "\" defined in " << it->second << " and in "
                                  << file.filename().string();
            }
        }
    }
}

}  // namespace
