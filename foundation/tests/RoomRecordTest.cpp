// The room record (key map, class status, partial archive) and the user-extends record, and
// archives of both written before they moved to the foundation.
#include "foundation/records/OVRoomModel.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/NSObject+Archive.h"
#include "foundation/session/RootClass.h"
#include "platform/storage/KeyedArchive.h"
#include "platform/storage/Sandbox.h"
#include "testing/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// Covers two records, the room and the user's extension, on their way from JSON text or a service
// reply into fields and through keyed archives. One reply key can fill two room fields, a text and
// a number, but an archive brings back just part of them, so a record from a reply and one from a
// file are not equally complete. The class status is computed from the clock, which its test
// replaces with a virtual one. The last two tests read archive files kept as fixtures, so renaming
// a class or an archive key makes them fail.
TEST(RoomRecordTest, KeyMapFillsBothFieldsOfAKey) {
    auto room = OVRoomModel::modelWithJSON(
        {{"course_chapter_id", 123}, {"course_type_id", 3}, {"course_chapter_encryption", 1}});
    ASSERT_TRUE(room);
    // The key course_chapter_id fills two fields: the text "123" here and the number 123 in the
    // field of its own name.
    EXPECT_EQ(room->room_id, "123");
    EXPECT_EQ(room->course_chapter_id, 123);
    EXPECT_EQ(room->room_type, "3");
    EXPECT_EQ(room->room_encryption, "1");
    EXPECT_EQ(room->course_chapter_encryption, 1);
    EXPECT_FALSE(room->room_alias);  // absent keys: nil texts, 0 numbers
    EXPECT_EQ(room->course_id, 0);
}

TEST(RoomRecordTest, ServiceReplyFixture) {
    // Numbers and texts are mixed here: "17" has to become a number for course_like_num, and the
    // number 90001 a text for user_id. The list also holds a null, an empty array and a key the
    // record does not know.
    const platform::Json reply = {
        {"course_chapter_id", "8812"},
        {"course_chapter_alias", "ab12cd"},
        {"course_chapter_title", "Lesson 3"},
        {"course_like_num", "17"},
        {"pwd", "4321"},
        {"course_chapter_encryption", "4"},
        {"course_type_id", 2},
        {"course_thumb_url", "https://img.test/c.png"},
        {"course_create_user_id", 90001},
        {"course_id", 5501},
        {"course_now_price", 1990},
        {"course_is_series", 1},
        {"course_is_finished", true},
        {"course_chapter_start_time", 1700000000},
        {"course_chapter_end_time", "1700003600"},
        {"auto_upstage", 2},
        {"room_role_encryption", {{{"room_encryption_role_id", 2}, {"room_encryption_value", 3}}}},
        {"assistant_users", platform::Json::array()},
        {"unknown_key", "ignored"},
        {"speaker_user_name", nullptr},
    };
    auto room = OVRoomModel::modelWithJSON(reply);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->room_id, "8812");
    EXPECT_EQ(room->course_chapter_id, 8812);
    EXPECT_EQ(room->room_alias, "ab12cd");
    EXPECT_EQ(room->course_chapter_alias, "ab12cd");
    EXPECT_EQ(room->room_name, "Lesson 3");
    EXPECT_EQ(room->course_chapter_title, "Lesson 3");
    EXPECT_EQ(room->room_like_num, "17");
    EXPECT_EQ(room->course_like_num, 17);
    EXPECT_EQ(room->room_password, "4321");
    EXPECT_EQ(room->pwd, "4321");
    EXPECT_EQ(room->room_encryption, "4");
    EXPECT_EQ(room->course_chapter_encryption, 4);
    EXPECT_EQ(room->room_type, "2");
    EXPECT_EQ(room->room_img_url, "https://img.test/c.png");
    EXPECT_EQ(room->course_thumb_url, "https://img.test/c.png");
    EXPECT_EQ(room->user_id, "90001");
    EXPECT_EQ(room->course_create_user_id, 90001);
    EXPECT_EQ(room->course_id, 5501);
    EXPECT_EQ(room->course_now_price, 1990);
    EXPECT_EQ(room->course_is_series, 1);
    EXPECT_TRUE(room->course_is_finished);
    EXPECT_EQ(room->course_chapter_end_time, 1700003600);
    EXPECT_EQ(room->auto_upstage, "2");
    // Nested data is kept as the JSON that came, so the 3 stays a number and is not turned into a
    // text like the plain fields.
    EXPECT_EQ(room->room_role_encryption.at(0).at("room_encryption_value"), 3);
    // A JSON null reads the same as a missing key.
    EXPECT_FALSE(room->speaker_user_name);
    EXPECT_FALSE(room->isSelect);

    // Wrong shapes are refused or skipped, never fatal.
    EXPECT_FALSE(OVRoomModel::modelWithJSON(platform::Json::array()));
    EXPECT_FALSE(OVRoomModel::modelWithJSON("text"));
    // An object cannot become a number, so course_id keeps its 0. 1e30 is beyond the range of a
    // 64-bit integer; what is asked here is that the record still comes into being.
    auto odd = OVRoomModel::modelWithJSON({{"course_id", {{"x", 1}}}, {"course_chapter_id", 1e30}});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->course_id, 0);
}

TEST(RoomRecordTest, CourseStatusBoundaries) {
    // The clock takes milliseconds, while the start and end times are in seconds. Without a fixed
    // clock, the rows that sit right on a boundary would depend on the moment of the run.
    orvi::loopback::VirtualClockScope clock(1700000000000);  // now = 1700000000 s
    const int64_t now = 1700000000;
    struct Case {
        int64_t start, end;
        int status;
    };
    // An end of 0 means no end time, whatever the start. Otherwise the start second belongs to the
    // class and the end second does not: with start = now and end = now + 1 it is in progress,
    // with end = now it has ended. A start of 0 with a later end counts as already begun.
    const Case cases[] = {
        {now - 100, 0, OVRoomModel::kNoEndTime},       {0, 0, OVRoomModel::kNoEndTime},
        {now - 100, now, OVRoomModel::kEnded},         {now - 100, now - 1, OVRoomModel::kEnded},
        {now, now + 1, OVRoomModel::kInProgress},      {0, now + 3600, OVRoomModel::kInProgress},
        {now + 1, now + 3600, OVRoomModel::kNotBegun},
    };
    for (const auto& c : cases) {
        OVRoomModel room;
        room.course_chapter_start_time = c.start;
        room.course_chapter_end_time = c.end;
        EXPECT_EQ(room.courseStatus(), c.status) << c.start << " " << c.end;
    }
    // Half a second before the end the class still runs; at the end second it has ended.
    OVRoomModel room;
    room.course_chapter_start_time = now;
    room.course_chapter_end_time = now + 1;
    // The steps are in seconds and add up: 1700000000.5 after this one, and 1700000001, the end
    // itself, after the next.
    clock.advance(0.5);
    EXPECT_EQ(room.courseStatus(), OVRoomModel::kInProgress);
    clock.advance(0.5);
    EXPECT_EQ(room.courseStatus(), OVRoomModel::kEnded);
}

// Sends a record through a file and back. The second half of the checks matters as much as the
// first: a field missing from the archive comes back at its default without an error, so code that
// loads a stored room must not rely on it.
TEST(RoomRecordTest, PartialArchiveRoundTrip) {
    auto room = OVRoomModel::modelWithJSON({{"course_chapter_id", 77},
                                            {"course_chapter_alias", "al"},
                                            {"course_chapter_title", "T"},
                                            {"course_title", "Course"},
                                            {"course_id", 9},
                                            {"course_now_price", 500},
                                            {"course_chapter_start_time", 10},
                                            {"course_chapter_end_time", 20},
                                            {"course_encryption", 1},
                                            {"course_is_finished", 1},
                                            {"course_chapter_speaker_user_name", "Sp"},
                                            {"room_role_encryption", {{{"room_encryption_role_id", 4}}}},
                                            {"content", "not archived"}});
    ASSERT_TRUE(room);
    room->isSelect = false;
    // Set by hand, as the reply above has no key for it; the archive has to carry it all the same.
    room->role = "2";
    const std::string path = platform::documentsDirectory() + "/room.archive";
    ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(*room, path).ok());
    auto back = platform::KeyedUnarchiver::unarchiveObjectWithFile<OVRoomModel>(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->room_id, "77");
    EXPECT_EQ(back->room_alias, "al");
    EXPECT_EQ(back->room_name, "T");
    EXPECT_EQ(back->role, "2");
    EXPECT_EQ(back->course_title, "Course");
    EXPECT_EQ(back->course_chapter_start_time, 10);
    EXPECT_EQ(back->course_chapter_end_time, 20);
    EXPECT_EQ(back->course_encryption, 1);
    EXPECT_TRUE(back->course_is_finished);
    EXPECT_EQ(back->course_chapter_speaker_user_name, "Sp");
    // Compared with the original, as the nested JSON has to survive unchanged.
    EXPECT_EQ(back->room_role_encryption, room->room_role_encryption);
    EXPECT_FALSE(back->isSelect);
    // Not archived: back empty.
    EXPECT_EQ(back->course_id, 0);
    EXPECT_EQ(back->course_now_price, 0);
    // The same key had filled room_id, and that text is archived: after loading, the chapter's id
    // is found as "77" in room_id and not here.
    EXPECT_EQ(back->course_chapter_id, 0);
    EXPECT_FALSE(back->content);
    // Likewise the alias: room_alias brings back "al", while its twin stays absent.
    EXPECT_FALSE(back->course_chapter_alias);
}

// Absent, empty and unparsable texts give no model, and neither does valid JSON that is not an
// object, such as [1].
TEST(RoomRecordTest, UserExtends) {
    EXPECT_FALSE(OVUserExtendsModel::fromUserExtends(std::nullopt));
    EXPECT_FALSE(OVUserExtendsModel::fromUserExtends(""));
    EXPECT_FALSE(OVUserExtendsModel::fromUserExtends("not json"));
    EXPECT_FALSE(OVUserExtendsModel::fromUserExtends("[1]"));
    EXPECT_EQ(OVUserExtendsModel::windowFlagOf(std::nullopt), 0);
    // The flag may arrive as the text "1" or as the number 1; both read as 1, and without an
    // extension it is 0.
    EXPECT_EQ(OVUserExtendsModel::windowFlagOf(R"({"user_intro":"hi","window_flag":"1"})"), 1);
    auto model = OVUserExtendsModel::fromUserExtends(R"({"user_intro":"hi","window_flag":1})");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->user_intro, "hi");
    EXPECT_EQ((OVUserExtendsModel{"你好", 0}.toJSONString()), R"({"user_intro":"你好","window_flag":0})");
}

// Archives the client wrote with these records in live/room/, kept as files
// (foundation/tests/fixtures/): the class names and keys are the same, so they read back the same.
std::string earlierArchive(const std::string& name) {
    // Without the variable, the path starts at the working directory, so the tests then have to be
    // run from the source root.
    const char* source = std::getenv("ORVI_SOURCE_DIR");
    return std::string(source ? source : ".") + "/foundation/tests/fixtures/" + name;
}

TEST(RoomRecordTest, RoomArchiveOfTheEarlierLayoutReadsTheSame) {
    auto room = platform::KeyedUnarchiver::unarchiveObjectWithFile<OVRoomModel>(
        earlierArchive("OVRoomModel.archive"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->user_nickname, "王老师");
    EXPECT_EQ(room->room_type, "2");
    EXPECT_EQ(room->room_encryption, "4");
    EXPECT_EQ(room->user_identity, "1");
    EXPECT_EQ(room->room_sdk_id, "sdk-77");
    EXPECT_EQ(room->room_alias, "ab12cd");
    EXPECT_EQ(room->room_create_time, "2026-03-01 09:30:00");
    EXPECT_EQ(room->room_description, "");  // empty, not absent
    EXPECT_EQ(room->user_room_max_user_num, "50");
    // Nil and empty stay apart in the archive: phone_num is absent, while room_description above
    // is an empty text.
    EXPECT_FALSE(room->phone_num);
    EXPECT_EQ(room->room_id, "8812");
    EXPECT_EQ(room->user_id, "90001");
    EXPECT_EQ(room->user_birthday, "1990-01-02");
    EXPECT_EQ(room->user_sex, "1");
    EXPECT_EQ(room->room_name, "Lesson 3 · 分数");
    EXPECT_EQ(room->role, "0");
    EXPECT_EQ(room->user_area, "上海");
    EXPECT_EQ(room->user_avatar_url, "https://img.test/a.png");
    EXPECT_EQ(room->teacher_nickame, "Teacher \"Li\"");
    EXPECT_EQ(room->room_img_url, "https://img.test/c.png");
    EXPECT_EQ(room->room_like_num, "17");
    EXPECT_EQ(room->room_password, "4321");
    // The values are texts here, unlike the number in the reply fixture; the archive keeps
    // whichever type was stored.
    EXPECT_EQ(room->room_role_encryption,
              platform::Json::array({{{"room_encryption_role_id", 2}, {"room_encryption_value", "1111"}},
                                     {{"room_encryption_role_id", 4}, {"room_encryption_value", "2222"}}}));
    // The default is false, so this true can have come from the archive alone; the round trip
    // above, which stored false, cannot show that.
    EXPECT_TRUE(room->isSelect);
    EXPECT_EQ(room->course_thumb_url, "https://img.test/t.png");
    EXPECT_EQ(room->speaker_user_name, "李");
    EXPECT_EQ(room->course_title, "Maths");
    // 1700000000123 does not fit into 32 bits, so the field and its archive entry both have to be
    // 64 bits wide.
    EXPECT_EQ(room->course_create_time, 1700000000123);
    EXPECT_EQ(room->course_chapter_end_time, 1700007200);
    EXPECT_EQ(room->course_chapter_start_time, 1700000000);
    EXPECT_EQ(room->course_encryption, 3);
    EXPECT_TRUE(room->course_is_finished);
    // This number is archived next to its text twin room_encryption, unlike course_chapter_id,
    // which comes back as 0.
    EXPECT_EQ(room->course_chapter_encryption, 4);
    EXPECT_EQ(room->course_chapter_speaker_user_name, "李老师");
    // Set when it was written, never archived.
    EXPECT_EQ(room->course_id, 0);
    EXPECT_FALSE(room->content);
}

TEST(RoomRecordTest, SessionArchiveOfTheEarlierLayoutKeepsTheProfileExtension) {
    // The place where RootClass looks for its own archive, so rootEntity() finds the copied file
    // without being told about it.
    const std::filesystem::path stored = Archive::archivePath(RootClass::kArchiveName);
    // copy_file does not create missing directories.
    std::filesystem::create_directories(stored.parent_path());
    // Without further options, copy_file fails if the target exists, so no session may have been
    // stored before this line.
    std::filesystem::copy_file(earlierArchive("rootEntityArchiver"), stored);
    auto session = RootClass::rootEntity();
    // The user is checked as well, since the lines below reach through that pointer.
    ASSERT_TRUE(session && session->user);
    EXPECT_EQ(session->token, "tok-123");
    EXPECT_EQ(session->user->userId, 90001);
    EXPECT_EQ(session->user->userNickname, "王小明");
    // The extension is a JSON text inside the archived user, so it is decoded in two steps: first
    // the archive, then this text.
    auto extension = OVUserExtendsModel::fromUserExtends(session->user->user_extends);
    ASSERT_TRUE(extension);
    // The line break and the quotes must come through both encodings without being lost or escaped
    // twice.
    EXPECT_EQ(extension->user_intro, "我是一名数学老师。\n\"引号\"");
    EXPECT_EQ(extension->window_flag, 1);
    EXPECT_EQ(OVUserExtendsModel::windowFlagOf(session->user->user_extends), 1);
}

}  // namespace
