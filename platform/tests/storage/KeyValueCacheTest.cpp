/*
 * Stores text, bytes and JSON in the cache and reads them back, both from a live object and after
 * reopening. Values sit in a bounded memory layer in front of a database file, so several tests
 * are arranged to make reads come from the file. Handles are shared: asking again for the same
 * name or folder while one is held gives the same object, and the tests let go of their handles in
 * an inner block to get a fresh one.
 */
#include "platform/storage/KeyValueCache.h"

#include "platform/core/Log.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

TEST(KeyValueCache, ValuesSurviveReopeningTheCache) {
    // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
    // would end after "a". The last byte also makes it invalid UTF-8, so data has to be kept as
    // raw bytes.
    const std::string blob("a\0b\xFF", 4);
    {
        auto cache = KeyValueCache::named("areas");
        ASSERT_TRUE(cache);
        EXPECT_EQ(cache->path(), cachesDirectory() + "/areas.sqlite");
        EXPECT_TRUE(cache->setData("blob", blob));
        EXPECT_TRUE(cache->setText("text", "中文"));
        // The price needs double precision: the nearest float to 131072.01 is 131072.015625, so
        // narrowing on the way would fail the comparison below.
        EXPECT_TRUE(cache->setJson("json", Json{{"id", 1}, {"price", 131072.01}}));
        EXPECT_TRUE(cache->setText("gone", "x"));
        EXPECT_TRUE(cache->remove("gone"));
    }
    auto cache = KeyValueCache::named("areas");  // a fresh object: the memory layer is empty
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->get("blob"), blob);
    EXPECT_EQ(cache->get("text"), "中文");
    EXPECT_EQ(cache->getJson("json"), (Json{{"id", 1}, {"price", 131072.01}}));
    // The removal has to reach the file, or the key would reappear on reopening.
    EXPECT_FALSE(cache->contains("gone"));
    EXPECT_FALSE(cache->get("never"));
    EXPECT_FALSE(cache->getJson("blob"));  // stored bytes that are not JSON
}

TEST(KeyValueCache, KeysWithQuotesAndSqlAreJustKeys) {
    auto cache = KeyValueCache::named("keys");
    ASSERT_TRUE(cache);
    // The string with a NUL is given its length of 10 so that "inside" stays part of the key.
    const std::string keys[] = {
        "it's", R"("quoted")", "x'); DROP TABLE kv; --", "%", "_", "a\nb", std::string("nul\0inside", 10), "",
    };
    // Each value contains its own key, so two keys that were mixed up would show as a wrong value.
    for (const auto& k : keys) EXPECT_TRUE(cache->setText(k, "v:" + k)) << k;
    EXPECT_TRUE(cache->setText("other", "o"));
    auto again = KeyValueCache::named("keys");
    EXPECT_EQ(again, cache);  // one object per name
    for (const auto& k : keys) EXPECT_EQ(cache->get(k), "v:" + k) << k;
    // In an SQL LIKE pattern "%" matches any text. The entries "_" and "other" surviving shows
    // that the key is compared exactly.
    EXPECT_TRUE(cache->remove("%"));  // not a pattern
    EXPECT_EQ(cache->get("_"), "v:_");
    EXPECT_EQ(cache->get("other"), "o");
    EXPECT_TRUE(cache->clear());
    EXPECT_FALSE(cache->get("it's"));
    EXPECT_FALSE(cache->get("other"));
}

TEST(KeyValueCache, ManyValuesBeyondTheMemoryLayerStayCorrect) {
    auto cache = KeyValueCache::named("many");
    ASSERT_TRUE(cache);
    // Twice as many entries as the memory layer holds, so at least half of the reads below have to
    // be answered from the file.
    const int n = static_cast<int>(KeyValueCache::kMemoryEntries) * 2;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(cache->setText("k" + std::to_string(i), std::to_string(i * i)));
    // One byte above the largest value kept in memory; it must still be stored and returned whole.
    const std::string large(KeyValueCache::kMemoryValueMax + 1, 'L');
    ASSERT_TRUE(cache->setData("large", large));
    for (int i = 0; i < n; ++i) EXPECT_EQ(cache->get("k" + std::to_string(i)), std::to_string(i * i));
    EXPECT_EQ(cache->get("large"), large);
    // Overwriting must not leave the old "0" to be served from either layer.
    ASSERT_TRUE(cache->setText("k0", "changed"));
    EXPECT_EQ(cache->get("k0"), "changed");
}

TEST(KeyValueCache, DamagedDatabaseStartsAnew) {
    // 4096 letters "Z" lack the header that an SQLite file starts with, so this cannot be opened
    // as a database.
    orvi::test::writeRaw(cachesDirectory() + "/broken.sqlite", std::string(4096, '\x5A'));
    // The capture has to exist before the cache is opened, because the message is logged during
    // opening.
    ScopedLogCapture log;
    auto cache = KeyValueCache::named("broken");
    ASSERT_TRUE(cache);
    EXPECT_TRUE(log.contains("starting anew"));
    EXPECT_FALSE(cache->get("x"));
    EXPECT_TRUE(cache->setText("x", "y"));
    EXPECT_EQ(cache->get("x"), "y");
}

TEST(KeyValueCache, NamesCannotLeaveTheCachesFolder) {
    // The name becomes part of a file name, so path separators, a leading dot and spaces are
    // refused with a null pointer. Dots inside the name are accepted, as in the last check.
    for (const char* name : {"", "../escape", "a/b", ".hidden", "sp ace"}) {
        EXPECT_EQ(KeyValueCache::named(name), nullptr) << name;
    }
    EXPECT_TRUE(KeyValueCache::named("ok-name_1.v2"));
}

TEST(KeyValueCache, ConcurrentUsersShareOneConsistentCache) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread looks the cache up itself, so creating the shared object is contended too.
        // The thread number in the key, as in "2:17", keeps writers apart, so a thread can expect
        // its own value straight back. The read of "0:0" may come before thread 0 has written it,
        // so its result is ignored.
        threads.emplace_back([t] {
            auto cache = KeyValueCache::named("shared");
            for (int i = 0; i < 50; ++i) {
                const std::string key = std::to_string(t) + ":" + std::to_string(i);
                ASSERT_TRUE(cache->setText(key, key));
                ASSERT_EQ(cache->get(key), key);
                (void)cache->get("0:0");
            }
        });
    }
    // The threads must finish before the last writes can be checked from here.
    for (auto& th : threads) th.join();
    auto cache = KeyValueCache::named("shared");
    for (int t = 0; t < 4; ++t) EXPECT_EQ(cache->get(std::to_string(t) + ":49"), std::to_string(t) + ":49");
}

}  // namespace

TEST(KeyValueCache, AFolderCacheIsMadeWhereAskedAndKeptApartFromOthers) {
    const std::string home = documentsDirectory();
    const std::string a = home + "/7/deeper";  // parents made too
    const std::string b = home + "/8";
    {
        // Both caches use the same file name and the same key, so only the folder separates them.
        auto cacheA = KeyValueCache::inFolder(a);
        auto cacheB = KeyValueCache::inFolder(b);
        ASSERT_TRUE(cacheA && cacheB);
        EXPECT_EQ(cacheA->path(), a + "/cache.sqlite");
        EXPECT_EQ(KeyValueCache::inFolder(a), cacheA);  // one object per folder
        EXPECT_TRUE(cacheA->setJson("k", Json{{"currentTime", 150.9}}));
        EXPECT_TRUE(cacheB->setJson("k", Json{{"currentTime", 3}}));
    }
    EXPECT_EQ(KeyValueCache::inFolder(a)->getJson("k"), (Json{{"currentTime", 150.9}}));
    EXPECT_EQ(KeyValueCache::inFolder(b)->getJson("k"), (Json{{"currentTime", 3}}));
    // A file where the folder should be, or no path at all: no cache.
    ASSERT_TRUE(KeyValueCache::inFolder(a)->setText("x", "y"));
    // The write just above made sure this path exists as a regular file.
    EXPECT_EQ(KeyValueCache::inFolder(a + "/cache.sqlite"), nullptr);
    EXPECT_EQ(KeyValueCache::inFolder(""), nullptr);
}
