/*
 * Sends small sample types through KeyedArchiver and KeyedUnarchiver, then checks what mismatched,
 * damaged or missing archives give back. A type takes part by naming itself in archiveClassName
 * and supplying encodeWithCoder and initWithCoder. An archive is JSON in which each object carries
 * its class name under "$class", and decoding compares that name with the requested type. Most
 * tests write the value from sample() and compare the result with it.
 */
#include "platform/storage/KeyedArchive.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

namespace {

using namespace orvi::test;

// The nested type, used both as a single object and as an array element. The optional nickname
// lets a missing text be told apart from an empty one.
struct User {
    static constexpr std::string_view archiveClassName = "OVUser";
    int64_t userId = 0;
    std::optional<std::string> nickname;
    void encodeWithCoder(KeyedArchiver& c) const {
        c.encodeInteger(userId, "user_id");
        c.encodeString(nickname, "user_nickname");
    }
    void initWithCoder(const KeyedUnarchiver& c) {
        // Values are found by key, so each key here must be spelled as in encodeWithCoder; a
        // mismatch decodes as an absent value.
        userId = c.decodeInteger("user_id");
        nickname = c.decodeString("user_nickname");
    }
    // Compares member by member, so one comparison of a whole object covers every field.
    bool operator==(const User&) const = default;
};

// Covers optional text, an optional nested object, an array of objects and a flag. The archive
// holds "RootClass" rather than the C++ type name, and that is the name the log message shows.
struct Session {
    static constexpr std::string_view archiveClassName = "RootClass";
    std::optional<std::string> token;
    std::optional<std::string> device;
    std::optional<User> user;
    std::vector<User> friends;
    bool flag = false;
    void encodeWithCoder(KeyedArchiver& c) const {
        c.encodeString(token, "token");
        c.encodeString(device, "device");
        c.encodeObject(user, "user");
        c.encodeArray(friends, "friends");
        c.encodeBool(flag, "flag");
    }
    void initWithCoder(const KeyedUnarchiver& c) {
        token = c.decodeString("token");
        device = c.decodeString("device");
        // The template argument supplies the class name that the nested object must carry.
        user = c.decodeObject<User>("user");
        friends = c.decodeArray<User>("friends");
        flag = c.decodeBool("flag");
    }
    bool operator==(const Session&) const = default;
};

// Reads and writes no fields, so when it is refused the reason can only be its class name.
struct Other {
    static constexpr std::string_view archiveClassName = "OVRoomModel";
    void encodeWithCoder(KeyedArchiver&) const {}
    void initWithCoder(const KeyedUnarchiver&) {}
};

// Every field differs from its default, so one that is lost on the way shows up in the comparison.
// The first friend has no nickname, which covers absent text inside an array.
Session sample() {
    Session s;
    s.token = "tok";
    s.device = "ORVI-1";
    s.user = User{42, "Ann"};
    s.friends = {User{1, std::nullopt}, User{2, "Bo"}};
    s.flag = true;
    return s;
}

TEST(KeyedArchive, RoundTripsThroughAFileWithMode0600) {
    const std::string path = documentsDirectory() + "/rootEntityArchiver";
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(sample(), path).ok());
    EXPECT_EQ(fileMode(path), 0600u);
    auto back = KeyedUnarchiver::unarchiveObjectWithFile<Session>(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
    // Rewriting keeps the mode even when the old file was readable by others.
    ::chmod(path.c_str(), 0644);
    // An empty session goes over the full one, and the mode must return from 0644 to 0600.
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(Session{}, path).ok());
    EXPECT_EQ(fileMode(path), 0600u);
}

TEST(KeyedArchive, FileFormatNamesClassesAndNestsObjectsInPlace) {
    // The lambda writes the archive before its path reaches readRaw. Parsing the raw text instead
    // of unarchiving it pins down the file format itself. The check inside is EXPECT_TRUE because
    // ASSERT_TRUE cannot be used in a function that returns a value.
    Json j = parseJson(readRaw([] {
                 const std::string path = pathInHome("a.archive");
                 EXPECT_TRUE(KeyedArchiver::archiveRootObject(sample(), path).ok());
                 return path;
             }()))
                 .value();
    EXPECT_EQ(j.begin().key(), "$class");
    EXPECT_EQ(j["$class"], "RootClass");
    EXPECT_EQ(j["user"], (Json{{"$class", "OVUser"}, {"user_id", 42}, {"user_nickname", "Ann"}}));
    EXPECT_FALSE(j["friends"][0].contains("user_nickname"));  // absent text leaves its key out
}

TEST(KeyedArchive, WrongClassGivesNothing) {
    const std::string path = pathInHome("session.archive");
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(sample(), path).ok());
    ScopedLogCapture log;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile<Other>(path));
    // The file is the same valid archive in both calls; only the requested type differs.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile<User>(path));
    EXPECT_TRUE(log.contains("holds RootClass, not OVUser"));

    // A nested object of the wrong class is absent; the rest of the archive still reads.
    Json j = KeyedArchiver::archivedJson(sample());
    j["user"]["$class"] = "OVRoomModel";
    auto s = KeyedUnarchiver::unarchiveJson<Session>(j);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->user);
    EXPECT_EQ(s->token, "tok");
}

TEST(KeyedArchive, MissingAndCorruptFilesGiveNothing) {
    {
        ScopedLogCapture log;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile<Session>(pathInHome("none")));
        EXPECT_TRUE(log.sink().lines().empty());  // no archive is the normal signed-out state
    }
    const std::string whole = dumpJson(KeyedArchiver::archivedJson(sample()));
    // The cases fail at different stages. Garbage and the half archive do not parse, the array
    // parses but is not an object, and the last two are objects without a usable class name.
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "\x89PNG\r\n"},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"array", "[1]"},
        {"noClass", R"({"token": "t"})"},
        {"classNotText", R"({"$class": 5})"},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string path = pathInHome(std::string("bad-") + name);
        writeRaw(path, bytes);
        // A new capture for each case, so a line logged for an earlier one cannot satisfy the
        // check.
        ScopedLogCapture log;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile<Session>(path)) << name;
        EXPECT_TRUE(log.contains("archive")) << name;
    }
    // A folder where the archive should be.
    ASSERT_TRUE(FileManager::createDirectory(pathInHome("dir.archive"), false).ok());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile<Session>(pathInHome("dir.archive")));
    EXPECT_FALSE(KeyedArchiver::archiveRootObject(sample(), pathInHome("dir.archive")).ok());
}

TEST(KeyedArchive, WrongTypesDecodeAsEmpty) {
    // No value is converted: the number 5 does not become a token, nor "yes" a true flag.
    Json j = {{"$class", "RootClass"},
              {"token", 5},
              {"flag", "yes"},
              {"user", "not an object"},
              {"friends", {{{"$class", "OVUser"}, {"user_id", "7"}}, 3}}};
    auto s = KeyedUnarchiver::unarchiveJson<Session>(j);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->token);
    EXPECT_FALSE(s->flag);
    EXPECT_FALSE(s->user);
    // The element 3 is not an object and is dropped. The other has the right class and stays, but
    // its user_id is the text "7", so the id decodes as 0 and not 7.
    ASSERT_EQ(s->friends.size(), 1u);
    EXPECT_EQ(s->friends[0].userId, 0);
}

TEST(KeyedArchiveDeathTest, CrashBeforeRenameKeepsThePreviousArchive) {
    // The fast style forks at the statement below, so the child starts with the archive already
    // written and the same path.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = pathInHome("root.archive");
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(sample(), path).ok());
    // The hook is installed in the child only and ends it when the new content is written but not
    // yet renamed. _exit skips destructors and exit handlers, much like a crash, and status 3
    // proves that the hook was reached.
    EXPECT_EXIT(
        {
            FileManager::setBeforeAtomicRenameHook([](const std::string&) { _exit(3); });
            (void)KeyedArchiver::archiveRootObject(Session{}, path);
        },
        ::testing::ExitedWithCode(3), "");
    auto s = KeyedUnarchiver::unarchiveObjectWithFile<Session>(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, sample());
    // The count works because the archive lies directly in the home folder and this test asks for
    // no other sandbox folder, which would be created there as well.
    EXPECT_EQ(orvi::test::namesIn(homeDirectory()).size(), 2u);  // the archive and the orphaned temporary
}

}  // namespace
