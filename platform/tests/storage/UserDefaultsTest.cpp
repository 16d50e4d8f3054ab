/*
 * Tests a key-value store kept in a JSON file by writing through one UserDefaults object and
 * reading the result through a second one opened on the same path. The second object shares no
 * memory with the first, so what it returns must have come from disk. Setters are expected to
 * write through at once; synchronize appears just where an earlier write has failed and its value
 * is still pending. The remaining tests damage the file, block its folder, kill the process in
 * mid-save or write from several threads, and check which values survive.
 */
#include "platform/storage/UserDefaults.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

using namespace orvi::test;

TEST(UserDefaults, TypedValuesSurviveAReload) {
    const std::string path = pathInHome("prefs/app.json");
    {
        // The inner scope destroys this store before the next one opens, so the checks below can't
        // be answered from its memory.
        UserDefaults d(path);
        d.setObject("zh-Hans", "appLanguage");
        // This is 2^53 + 1. A trip through double would turn it into 9007199254740992 and fail the
        // check after the reload.
        d.setInteger(9007199254740993, "big");  // not representable as double
        d.setInteger(-5, "Version");
        d.setDouble(0.1, "ratio");
        d.setBool(true, "firstLaunch");
        d.setObject(Json::array({"b", "a"}), "historyTagArr7");
        d.setObject(Json{{"k", 1}}, "dict");
        d.setObject("gone", "temp");
        d.removeObjectForKey("temp");
    }
    UserDefaults d(path);
    EXPECT_EQ(d.stringForKey("appLanguage"), "zh-Hans");
    EXPECT_EQ(d.integerForKey("big"), 9007199254740993);
    EXPECT_EQ(d.integerForKey("Version"), -5);
    // Exact equality on purpose: the file must hold enough digits for 0.1 to parse back to the
    // same double.
    EXPECT_EQ(d.doubleForKey("ratio"), 0.1);
    EXPECT_TRUE(d.boolForKey("firstLaunch"));
    EXPECT_EQ(d.stringArrayForKey("historyTagArr7"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(d.dictionaryForKey("dict"), (Json{{"k", 1}}));
    EXPECT_FALSE(d.objectForKey("temp"));
    // Eight keys were set and "temp" was removed again, which leaves seven.
    EXPECT_EQ(d.dictionaryRepresentation().size(), 7u);
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(fileMode(path), 0600u);
}

TEST(UserDefaults, GettersConvertLikeThePlatform) {
    UserDefaults d(pathInHome("prefs/conv.json"));
    d.setObject(42, "n");
    d.setObject("42abc", "t");
    d.setObject("YES", "yes");
    d.setObject(Json::array({"a", 1}), "mixed");
    EXPECT_EQ(d.stringForKey("n"), "42");
    // Leading digits count and the rest is ignored, so "42abc" reads as 42.
    EXPECT_EQ(d.integerForKey("t"), 42);
    EXPECT_TRUE(d.boolForKey("yes"));
    EXPECT_TRUE(d.boolForKey("n"));
    // A missing key reads as false or 0, the same as a stored false or 0; a caller who must tell
    // them apart has to ask objectForKey.
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_FALSE(d.stringForKey("mixed"));
    // One element that isn't a string makes the whole array unavailable as strings, instead of
    // being dropped or converted; arrayForKey still returns it.
    EXPECT_FALSE(d.stringArrayForKey("mixed"));
    EXPECT_TRUE(d.arrayForKey("mixed"));
    EXPECT_FALSE(d.dictionaryForKey("mixed"));
    d.setObject(nullptr, "n");  // storing null removes
    EXPECT_FALSE(d.objectForKey("n"));
}

TEST(UserDefaults, StandardDefaultsLiveInPreferencesUnderTheBundleId) {
    auto& d = UserDefaults::standardUserDefaults();
    EXPECT_EQ(&d, &UserDefaults::standardUserDefaults());
    EXPECT_EQ(d.filePath(), preferencesDirectory() + "/com.orvi.client.json");
    d.setObject("x", "k");
    // The shared object is still alive and synchronize was not called, so setObject itself must
    // have written the file.
    EXPECT_EQ(UserDefaults(d.filePath()).stringForKey("k"), "x");
}

TEST(UserDefaults, CorruptFilesReadAsEmptyAndAreReplaced) {
    // The cases fail at different stages: some are not valid JSON, the array parses but has no
    // keys at the top level, and the byte FF can't occur in UTF-8.
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "\x01\x02not json"},
        {"truncated", R"({"appLanguage": "en", "Vers)"},
        {"empty", ""},
        {"notAnObject", R"(["appLanguage"])"},
        {"invalidUtf8", "{\"a\": \"\xFF\"}"},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string path = pathInHome(std::string("corrupt/") + name + ".json");
        writeRaw(path, bytes);
        // Capturing starts before the store is opened, so a message logged while loading is
        // caught.
        ScopedLogCapture log;
        UserDefaults d(path);
        EXPECT_TRUE(d.dictionaryRepresentation().empty()) << name;
        EXPECT_TRUE(log.contains("user defaults")) << name;
        d.setObject("en", "appLanguage");
        EXPECT_EQ(UserDefaults(path).stringForKey("appLanguage"), "en") << name;
    }
}

TEST(UserDefaults, FailedWriteStaysPendingUntilSynchronizeSucceeds) {
    // A plain file occupies the folder's name, so the path below it can't be created whatever the
    // user's permissions are.
    writeRaw(pathInHome("blocked"), "a file where the folder should be");
    const std::string path = pathInHome("blocked/app.json");
    UserDefaults d(path);
    ScopedLogCapture log;
    d.setObject("v", "k");
    EXPECT_TRUE(log.contains("user defaults not saved"));
    EXPECT_EQ(d.stringForKey("k"), "v");  // kept in memory
    EXPECT_FALSE(d.synchronize());

    // The file has to go before a folder can take its name. The synchronize that follows gets no
    // new value; it writes the one left pending by the failed setObject.
    ASSERT_TRUE(FileManager::removeItem(pathInHome("blocked")).ok());
    ASSERT_TRUE(FileManager::createDirectory(pathInHome("blocked"), false).ok());
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(path).stringForKey("k"), "v");
}

// A crash between writing the temporary file and renaming it: the next start sees the old values.
TEST(UserDefaultsDeathTest, CrashBeforeRenameKeepsThePreviousFile) {
    // "fast" style forks without re-running main(), so the child keeps this test's ORVI_HOME.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = pathInHome("crash/app.json");
    {
        UserDefaults d(path);
        d.setObject("en", "appLanguage");
    }
    const std::string before = readRaw(path);
    // The statement runs in a forked child, so the hook is never set in this process and the last
    // write of the test can rename normally. _exit skips destructors and exit handlers, as a crash
    // would, and status 7 shows that the hook was reached.
    EXPECT_EXIT(
        {
            FileManager::setBeforeAtomicRenameHook([](const std::string&) { _exit(7); });
            UserDefaults d(path);
            d.setObject("zh-Hans", "appLanguage");
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(readRaw(path), before);
    UserDefaults d(path);
    EXPECT_EQ(d.stringForKey("appLanguage"), "en");
    // The crash left its complete temporary file, hidden beside the defaults and never read as them.
    int orphans = 0;
    for (const auto& name : namesIn(pathInHome("crash"))) {
        if (name == "app.json") continue;
        // rfind with position 0 is a prefix test.
        EXPECT_EQ(name.rfind(".app.json.tmp-", 0), 0u) << name;
        EXPECT_NE(readRaw(pathInHome("crash/" + name)).find("zh-Hans"), std::string::npos);
        ++orphans;
    }
    EXPECT_EQ(orphans, 1);
    d.setObject("zh-Hans", "appLanguage");
    EXPECT_EQ(UserDefaults(path).stringForKey("appLanguage"), "zh-Hans");
}

TEST(UserDefaults, ConcurrentWritersAllLand) {
    const std::string path = orvi::test::pathInHome("prefs/threads.json");
    UserDefaults d(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 25; ++i) {
                // Keys differ by thread and step, t0_0 to t3_24, so 4 × 25 gives 100 entries. If
                // one writer overwrote another's update, the count would fall short.
                d.setInteger(i, "t" + std::to_string(t) + "_" + std::to_string(i));
                (void)d.integerForKey("t0_0");
            }
        });
    }
    // The threads use the local store by reference, so they must end before it does, and before
    // the file is counted.
    for (auto& th : threads) th.join();
    EXPECT_EQ(UserDefaults(path).dictionaryRepresentation().size(), 100u);
}

}  // namespace
