// The signed-in session record: what its archive keeps, how a bad archive reads, its copies and
// dictionary forms.
#include "foundation/session/NSObject+Archive.h"
#include "foundation/session/RootClass.h"
#include "platform/storage/FileManager.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Saves, reads, copies and converts the signed-in session and its user record, then compares
// fields one by one. Both builders set their properties to non-empty values, so anything a form
// leaves out shows up as an unset string or a zero. Cases that touch the disk share one archive
// path: saveRoot writes it, rootEntity reads it, deleteRoot removes it. The missing-archive case
// therefore needs a start with no file left there by another test.
OVUser fullUser() {
    OVUser u;
    u.employeeTeacherNum = 3;
    u.phoneNum = "13800000000";
    u.userBirthday = "1990-01-02";
    u.userId = 10001;
    u.userIdentity = 2;
    u.userNickname = "Ann";
    u.userSex = 1;
    u.numType = 4;
    u.userAvatar = "https://img.test/a.png";
    u.userArea = 310000;
    u.user_name = "ann";
    u.user_room_max_user_num = 6;
    u.organization_id = 88;
    u.employee_teacher_num = "T-9";
    u.user_create_id = "c1";
    u.user_extends = R"({"user_intro":"hi","window_flag":1})";
    return u;
}

// The flat fields repeat values of the nested user, which lets a test tell which of the two a form
// keeps: after archiving, user_id is unset while user->userId is still 10001.
RootClass fullSession() {
    RootClass s;
    s.token = "tok-1";
    s.device = "dev-1";
    s.expire = "2099";
    s.user_id = "10001";
    s.user_nickname = "Ann";
    s.user_phone_num = "13800000000";
    s.user_extends = R"({"user_intro":"hi","window_flag":1})";
    s.flag_password = "1";
    s.user = fullUser();
    return s;
}

// Going through the class's own archive name lets the tests plant bad bytes in, or inspect, the
// very file that rootEntity reads.
std::string archivePath() {
    return Archive::archivePath(RootClass::kArchiveName);
}

TEST(SessionTest, ArchiveKeepsTokenDeviceUserAndPasswordFlagOnly) {
    ASSERT_TRUE(fullSession().saveRoot());
    auto back = RootClass::rootEntity();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->token, "tok-1");
    EXPECT_EQ(back->device, "dev-1");
    EXPECT_EQ(back->flag_password, "1");
    EXPECT_EQ(back->user, fullUser());  // all sixteen properties
    EXPECT_FALSE(back->user_id);
    EXPECT_FALSE(back->user_nickname);
    EXPECT_FALSE(back->user_phone_num);
    EXPECT_FALSE(back->user_extends);
    EXPECT_FALSE(back->expire);

    // The file is also inspected directly, because a save and a load that agreed on a wrong key
    // would still pass the round trip above.
    struct stat st {};
    ASSERT_EQ(::stat(archivePath().c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps the permission bits alone: read and
    // write for the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto json = platform::Json::parse(platform::FileManager::readFile(archivePath()).value());
    EXPECT_EQ(json["$class"], "RootClass");
    EXPECT_EQ(json["flagPassword"], "1");
    EXPECT_EQ(json["user"]["$class"], "OVUser");
    // Two properties have nearly the same name, so the archive needs two keys: the text "T-9" goes
    // under the prefixed one and the integer 3 keeps the plain one.
    EXPECT_EQ(json["user"]["Organization_employee_teacher_num"], "T-9");
    EXPECT_EQ(json["user"]["employee_teacher_num"], 3);
}

TEST(SessionTest, ArchiveIsReplacedAtomically) {
    RootClass first;
    first.token = "old";
    ASSERT_TRUE(first.saveRoot());
    // The hook runs when the new content is written but not yet renamed into place, so a read
    // inside it must still find "old". value_or turns a missing session into an unset token, which
    // fails the comparison below instead of dereferencing nothing.
    std::optional<std::string> seenDuringWrite;
    platform::FileManager::setBeforeAtomicRenameHook(
        [&](const std::string&) { seenDuringWrite = RootClass::rootEntity().value_or(RootClass{}).token; });
    RootClass second;
    second.token = "new";
    ASSERT_TRUE(second.saveRoot());
    // The hook captures a local by reference, so it must be cleared before this test returns or a
    // later save would write through a dangling reference.
    platform::FileManager::setBeforeAtomicRenameHook({});
    EXPECT_EQ(seenDuringWrite, "old");  // readers never see a half-written file
    EXPECT_EQ(RootClass::rootEntity()->token, "new");
    for (const auto& entry : fs::directory_iterator(fs::path(archivePath()).parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(SessionTest, MissingOrBadArchiveMeansNoSession) {
    EXPECT_FALSE(RootClass::rootEntity());
    // Each entry fails in its own way: no bytes, cut-off JSON, bytes that are not UTF-8, an array
    // instead of an object, another class's name, and no class name.
    const std::string bad[] = {
        "", "{", "\xff\xfe", "[1,2]", R"({"$class":"OVUser","token":"x"})", R"({"token":"no class"})"};
    for (const auto& bytes : bad) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the read that follows.
        std::ofstream(archivePath(), std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_FALSE(RootClass::rootEntity()) << bytes;
    }
    // Wrong types inside: the fields read as empty, the session still reads.
    std::ofstream(archivePath(), std::ios::trunc)
        << R"({"$class":"RootClass","token":5,"user":{"$class":"Other"},"device":"d"})";
    auto odd = RootClass::rootEntity();
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->token);
    EXPECT_FALSE(odd->user);
    EXPECT_EQ(odd->device, "d");

    // A folder where the archive should be: no session, and saving fails without harm.
    fs::remove(archivePath());
    // The regular file had to be removed first, since a directory cannot be created under a name
    // already taken by a file.
    fs::create_directory(archivePath());
    EXPECT_FALSE(RootClass::rootEntity());
    EXPECT_FALSE(fullSession().saveRoot());
}

TEST(SessionTest, EachReadIsANewObjectAndDeleteRemovesTheFile) {
    ASSERT_TRUE(fullSession().saveRoot());
    auto a = RootClass::rootEntity();
    auto b = RootClass::rootEntity();
    ASSERT_TRUE(a && b);
    a->token = "changed";
    EXPECT_EQ(b->token, "tok-1");
    EXPECT_EQ(RootClass::rootEntity()->token, "tok-1");
    // Until this save, the change to a lives in memory only, which is why the read just before it
    // still gave "tok-1".
    a->saveRoot();
    EXPECT_EQ(RootClass::rootEntity()->token, "changed");
    RootClass::deleteRoot();
    EXPECT_FALSE(fs::exists(archivePath()));
    RootClass::deleteRoot();  // nothing there: nothing happens
}

TEST(SessionTest, AdepteBuildsTheUserFromTheFlatFields) {
    // The reply mixes numbers and strings on purpose, since the model and adepte have to convert
    // between them.
    auto reply = platform::Json{{"token", "t"},           {"user_id", 10001},
                                {"user_nickname", "Ann"}, {"user_phone_num", "139"},
                                {"user_sex_id", "2"},     {"user_area_id", "12abc"},
                                {"user_avatar_url", "a"}, {"user_birthday", "b"},
                                {"user_extends", "{}"},   {"num_type", ""},
                                {"errorcode", 0}};
    auto session = RootClass::modelWithJSON(reply);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user_id, "10001");
    RootClass::adepte(*session);
    ASSERT_TRUE(session->user);
    const OVUser& u = *session->user;
    EXPECT_EQ(u.userId, 10001);
    EXPECT_EQ(u.userNickname, "Ann");
    EXPECT_EQ(u.phoneNum, "139");
    EXPECT_EQ(u.userSex, 2);
    // Conversion takes the leading digits and drops the rest, so "12abc" gives 12; the empty
    // num_type gives 0.
    EXPECT_EQ(u.userArea, 12);
    EXPECT_EQ(u.userAvatar, "a");
    EXPECT_EQ(u.userBirthday, "b");
    EXPECT_EQ(u.user_extends, "{}");
    EXPECT_EQ(u.numType, 0);
    EXPECT_FALSE(u.user_name);
    EXPECT_FALSE(RootClass::modelWithJSON(platform::Json::array()));

    // The user record's mapper keys: one key may feed two properties.
    auto nested = RootClass::modelWithJSON(
        {{"user", {{"phone_num", "1"}, {"user_id", "7"}, {"employee_teacher_num", "12"}, {"num_type", 3}}}});
    ASSERT_TRUE(nested && nested->user);
    EXPECT_EQ(nested->user->phoneNum, "1");
    EXPECT_EQ(nested->user->userId, 7);
    // Here the single key employee_teacher_num fills both the integer and the string property,
    // unlike the archive, which stores them under separate keys.
    EXPECT_EQ(nested->user->employeeTeacherNum, 12);
    EXPECT_EQ(nested->user->employee_teacher_num, "12");
    EXPECT_EQ(nested->user->numType, 3);
}

TEST(SessionTest, CopiesAndDictionaryForms) {
    // copy carries over only part of the record: the properties checked first come back unset or
    // zero although fullUser set them.
    OVUser copy = fullUser().copy();
    EXPECT_FALSE(copy.user_name);
    EXPECT_EQ(copy.organization_id, 0);
    EXPECT_EQ(copy.user_room_max_user_num, 0);
    EXPECT_FALSE(copy.employee_teacher_num);
    EXPECT_EQ(copy.userId, 10001);
    EXPECT_EQ(copy.user_extends, fullUser().user_extends);
    EXPECT_EQ(copy.numType, 4);

    RootClass sessionCopy = fullSession().copy();
    EXPECT_EQ(sessionCopy.token, "tok-1");
    EXPECT_EQ(sessionCopy.flag_password, "1");
    EXPECT_FALSE(sessionCopy.user_id);
    EXPECT_FALSE(sessionCopy.user->user_name);

    // Comparing the whole object also catches extra keys: numType and user_extends are set on this
    // user yet must not appear.
    platform::Json dict = fullUser().toDictionary();
    EXPECT_EQ(dict, (platform::Json{{"employee_teacher_num", 3},
                                    {"phone_num", "13800000000"},
                                    {"user_birthday", "1990-01-02"},
                                    {"user_id", 10001},
                                    {"user_identity", 2},
                                    {"user_nickname", "Ann"},
                                    {"user_sex", 1},
                                    {"user_area", 310000},
                                    {"user_avatar_url", "https://img.test/a.png"}}));
    OVUser empty;
    empty.userNickname = "";
    EXPECT_FALSE(empty.toDictionary().contains("user_nickname"));
    // Reading is lenient about types: "42" becomes 42, the number 139 becomes "139", true becomes
    // 1, and null leaves the property unset.
    OVUser read = OVUser::initWithDictionary(
        {{"user_id", "42"}, {"user_nickname", nullptr}, {"phone_num", 139}, {"user_sex", true}});
    EXPECT_EQ(read.userId, 42);
    EXPECT_FALSE(read.userNickname);
    EXPECT_EQ(read.phoneNum, "139");
    EXPECT_EQ(read.userSex, 1);
    EXPECT_EQ(OVUser::initWithDictionary("text"), OVUser{});

    auto session = RootClass::initWithDictionary(fullSession().toDictionary());
    EXPECT_EQ(session.token, "tok-1");
    EXPECT_EQ(session.flag_password, "1");
    EXPECT_EQ(session.user->userId, 10001);
    EXPECT_FALSE(session.user->user_name);  // the dictionary form has nine user keys
    auto withNull = RootClass::initWithDictionary({{"token", nullptr}, {"device", "d"}});
    EXPECT_FALSE(withNull.token);
    EXPECT_EQ(withNull.device, "d");
}

}  // namespace
