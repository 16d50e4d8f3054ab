/*
 * Pins how JSON objects are mapped to plain structs and back. Each struct names its members in
 * fields(), and the mapper walks that list for reading and for writing. mapRecord returns the
 * record together with the presence of each field and any unknown keys, while readRecord gives the
 * record alone. A MapPolicy decides which conversions are allowed and what null, missing and
 * absent fields become. The structs at the top are shared by the tests, which build most of their
 * input with js().
 */
#include "platform/json/RecordMapper.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Used as a record inside Member. Its comparison is needed there, because Member's defaulted one
// compares the optional privilege.
struct Privilege {
    int32_t speak = 0;
    int32_t draw = 0;
    using Self = Privilege;
    static constexpr auto fields() { return fieldList(ORVI_FIELD(speak), ORVI_FIELD(draw)); }
    bool operator==(const Privilege&) const = default;
};

// Has a member for each kind of target the tests need: optional text, signed and unsigned
// integers, a double, a flag, free JSON, a nested record and an array. An optional can tell absent
// from empty; a plain number or flag only falls back to its default.
struct Member {
    std::optional<std::string> user_id;
    std::optional<std::string> user_nickname;
    int32_t role = 0;
    int64_t http_port = 0;
    uint32_t count = 0;
    double ratio = 0;
    bool online = false;
    Json extend;
    std::optional<Privilege> privilege;
    std::vector<std::string> tags;
    using Self = Member;
    // The order of this list is the order in which keys are written, which one of the tests below
    // compares.
    static constexpr auto fields() {
        return fieldList(ORVI_FIELD(user_id), ORVI_FIELD(user_nickname), ORVI_FIELD(role),
                         ORVI_FIELD(http_port), ORVI_FIELD(count), ORVI_FIELD(ratio), ORVI_FIELD(online),
                         ORVI_FIELD(extend), ORVI_FIELD(privilege), ORVI_FIELD(tags));
    }
    bool operator==(const Member&) const = default;
};

// One key fills two members; a member keeps a name that differs from its key.
struct Room {
    std::optional<std::string> room_id;
    std::optional<std::string> room_name;
    int64_t course_chapter_id = 0;
    std::optional<std::string> course_chapter_title;
    std::vector<Member> members;
    using Self = Room;
    static constexpr auto fields() {
        // Two pairs of members share a key, and the text member of each pair is listed first. The
        // order matters when writing: the first member with a value supplies the key.
        return fieldList(ORVI_FIELD_KEY(room_id, "course_chapter_id"),
                         ORVI_FIELD_KEY(room_name, "course_chapter_title"), ORVI_FIELD(course_chapter_id),
                         ORVI_FIELD(course_chapter_title), ORVI_FIELD(members));
    }
};

// RecordBase lets the mapper add Room's fields to the single one listed here, giving 5 + 1 = 6
// names. Without that alias only phone_num would be declared.
struct EntryRoom : Room {
    std::optional<std::string> phone_num;
    using RecordBase = Room;
    using Self = EntryRoom;
    static constexpr auto fields() { return fieldList(ORVI_FIELD(phone_num)); }
};

// Keeps amounts as text, so that their digits survive without passing through a double.
struct Balance {
    std::string balance;
    std::optional<std::string> price;
    std::vector<std::string> history;
    using Self = Balance;
    static constexpr auto fields() {
        return fieldList(ORVI_FIELD(balance), ORVI_FIELD(price), ORVI_FIELD(history));
    }
};

// The text must be valid JSON, because the result is unwrapped without a check. It yields a plain
// tree without the numbers' source text, so the test for exact amounts parses its input another
// way.
Json js(const char* text) {
    return parseJson(text).value();
}

// numberText covers both directions: with it off, 123 is refused for a text member and "8080" for
// an integer one. With boolWords off, "yes" is no longer read as a flag.
MapPolicy strictTypes() {
    MapPolicy p;
    p.numberText = false;
    p.boolWords = false;
    return p;
}

// Reading one field of Member under a policy: the member's value and the field's presence.
struct ReadCase {
    // `policy` may be left as {} for the defaults, and `key` is the JSON key, by which the
    // presence is looked up. `check` sees only the mapped record, so value and presence are tested
    // apart.
    const char* name;
    const char* json;
    MapPolicy policy;
    std::function<bool(const Member&)> check;
    Presence presence;
    const char* key;
};

TEST(RecordMapper, ReadPoliciesAsATable) {
    // Null and missing have separate settings. Each of these two policies changes one of them and
    // leaves the other at its default.
    MapPolicy nullEmpty;
    nullEmpty.onNull = MapPolicy::Fill::Empty;
    MapPolicy missingEmpty;
    missingEmpty.onMissing = MapPolicy::Fill::Empty;
    MapPolicy noWords;
    noWords.boolWords = false;

    // A value that could be converted counts as Value, even "abc" read as 0; a refused one is
    // Mismatch and leaves the default. Text is read as a number as far as it goes, after leading
    // spaces: " 80.9xyz" gives 80 and "2.5e1kg" gives 25. Integers stop at the ends of their
    // range: 1e12 becomes INT32_MAX, and -5 becomes 0 in an unsigned member. Flags accept a few
    // words in either case, and any other text is a mismatch.
    const ReadCase cases[] = {
        {"null→empty text", R"({"user_id": null})", nullEmpty, [](auto& m) { return m.user_id == ""; },
         Presence::Null, "user_id"},
        {"null→absent",
         R"({"user_id": null})",
         {},
         [](auto& m) { return !m.user_id; },
         Presence::Null,
         "user_id"},
        {"missing→empty text", R"({})", missingEmpty, [](auto& m) { return m.user_id == ""; },
         Presence::Absent, "user_id"},
        {"missing→absent", R"({})", {}, [](auto& m) { return !m.user_id; }, Presence::Absent, "user_id"},
        {"null number stays 0", R"({"role": null})", nullEmpty, [](auto& m) { return m.role == 0; },
         Presence::Null, "role"},
        {"empty text present",
         R"({"user_id": ""})",
         {},
         [](auto& m) { return m.user_id == ""; },
         Presence::Value,
         "user_id"},
        {"number→text",
         R"({"user_id": 123})",
         {},
         [](auto& m) { return m.user_id == "123"; },
         Presence::Value,
         "user_id"},
        {"negative→text",
         R"({"user_id": -7})",
         {},
         [](auto& m) { return m.user_id == "-7"; },
         Presence::Value,
         "user_id"},
        {"flag→text",
         R"({"user_id": true})",
         {},
         [](auto& m) { return m.user_id == "1"; },
         Presence::Value,
         "user_id"},
        {"object→JSON text",
         R"({"user_id": {"a": [1, "x"]}})",
         {},
         [](auto& m) { return m.user_id == R"({"a":[1,"x"]})"; },
         Presence::Value,
         "user_id"},
        {"number→text refused", R"({"user_id": 123})", strictTypes(), [](auto& m) { return !m.user_id; },
         Presence::Mismatch, "user_id"},
        {"text→int",
         R"({"http_port": "8080"})",
         {},
         [](auto& m) { return m.http_port == 8080; },
         Presence::Value,
         "http_port"},
        {"fraction→int truncates",
         R"({"http_port": 80.5})",
         {},
         [](auto& m) { return m.http_port == 80; },
         Presence::Value,
         "http_port"},
        {"text fraction→int",
         R"({"http_port": " 80.9xyz"})",
         {},
         [](auto& m) { return m.http_port == 80; },
         Presence::Value,
         "http_port"},
        {"non-numeric text→0",
         R"({"http_port": "abc"})",
         {},
         [](auto& m) { return m.http_port == 0; },
         Presence::Value,
         "http_port"},
        {"text→int refused", R"({"http_port": "8080"})", strictTypes(),
         [](auto& m) { return m.http_port == 0; }, Presence::Mismatch, "http_port"},
        {"int32 saturates high",
         R"({"role": 1e12})",
         {},
         [](auto& m) { return m.role == INT32_MAX; },
         Presence::Value,
         "role"},
        {"int32 saturates low",
         R"({"role": "-99999999999"})",
         {},
         [](auto& m) { return m.role == INT32_MIN; },
         Presence::Value,
         "role"},
        {"unsigned from negative",
         R"({"count": -5})",
         {},
         [](auto& m) { return m.count == 0u; },
         Presence::Value,
         "count"},
        {"int64 extremes",
         R"({"http_port": "-9223372036854775808"})",
         {},
         [](auto& m) { return m.http_port == INT64_MIN; },
         Presence::Value,
         "http_port"},
        {"text→double",
         R"({"ratio": "2.5e1kg"})",
         {},
         [](auto& m) { return m.ratio == 25.0; },
         Presence::Value,
         "ratio"},
        {"yes→true", R"({"online": "yes"})", {}, [](auto& m) { return m.online; }, Presence::Value, "online"},
        {"NO→false", R"({"online": "NO"})", {}, [](auto& m) { return !m.online; }, Presence::Value, "online"},
        {"TRUE→true",
         R"({"online": " TRUE "})",
         {},
         [](auto& m) { return m.online; },
         Presence::Value,
         "online"},
        {"number→flag", R"({"online": 2})", {}, [](auto& m) { return m.online; }, Presence::Value, "online"},
        {"zero→flag", R"({"online": 0.0})", {}, [](auto& m) { return !m.online; }, Presence::Value, "online"},
        {"words refused", R"({"online": "yes"})", noWords, [](auto& m) { return !m.online; },
         Presence::Mismatch, "online"},
        {"other text→flag refused",
         R"({"online": "maybe"})",
         {},
         [](auto& m) { return !m.online; },
         Presence::Mismatch,
         "online"},
        {"any value→Json",
         R"({"extend": {"k": [1]}})",
         {},
         [](auto& m) { return m.extend["k"][0] == 1; },
         Presence::Value,
         "extend"},
        {"record from JSON text",
         R"({"privilege": "{\"speak\": 1, \"draw\": \"1\"}"})",
         {},
         [](auto& m) {
             // The text is parsed as JSON first and then mapped by the same rules, so the "1"
             // inside it still becomes the number 1.
             return m.privilege == Privilege{1, 1};
         },
         Presence::Value,
         "privilege"},
        {"record from bad text",
         R"({"privilege": "{\"speak\""})",
         {},
         [](auto& m) { return !m.privilege; },
         Presence::Mismatch,
         "privilege"},
        {"array skips bad elements",
         R"({"tags": ["a", 2, null, ["x"], "b"]})",
         {},
         [](auto& m) {
             // Five elements give four: null is dropped, 2 becomes "2", and the inner array
             // becomes its JSON text.
             return m.tags == std::vector<std::string>{"a", "2", R"(["x"])", "b"};
         },
         Presence::Value,
         "tags"},
        {"array strict skips", R"({"tags": ["a", 2, "b"]})", strictTypes(),
         [](auto& m) {
             // The refused number is left out without spoiling the rest, and the field as a whole
             // still counts as Value.
             return m.tags == std::vector<std::string>{"a", "b"};
         },
         Presence::Value, "tags"},
        {"not an array",
         R"({"tags": "a"})",
         {},
         [](auto& m) { return m.tags.empty(); },
         Presence::Mismatch,
         "tags"},
    };
    for (const auto& c : cases) {
        auto m = mapRecord<Member>(js(c.json), c.policy);
        ASSERT_TRUE(m) << c.name;
        EXPECT_TRUE(c.check(m->record)) << c.name;
        // Presence is checked apart from the value because the value alone can mislead: a null
        // number, a missing one and a real 0 all leave 0 in the member.
        EXPECT_EQ(m->presenceOfKey(c.key), c.presence) << c.name;
    }
}

TEST(RecordMapper, PresenceByMemberWhenOneKeyFillsTwo) {
    // With strict types, "abc" suits the text member room_id but not the integer that shares its
    // key. One key therefore has two presences, which only a question by member can tell apart.
    auto m =
        mapRecord<Room>(js(R"({"course_chapter_id": "abc", "course_chapter_title": null})"), strictTypes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->record.room_id, "abc");
    EXPECT_EQ(m->presenceOf(&Room::room_id), Presence::Value);
    EXPECT_EQ(m->presenceOf(&Room::course_chapter_id), Presence::Mismatch);
    // A null is reported as Null for the member it would have filled, while `members`, whose key
    // is not in the input, is Absent.
    EXPECT_EQ(m->presenceOf(&Room::room_name), Presence::Null);
    EXPECT_EQ(m->presenceOf(&Room::members), Presence::Absent);
}

TEST(RecordMapper, OneKeyFillsSeveralMembersAndTheFirstWithAValueWritesIt) {
    // The default policy converts, so the single number 123 fills the text member as "123" and the
    // integer member as 123.
    auto room = readRecord<Room>(js(R"({"course_chapter_id": 123, "course_chapter_title": "Algebra"})"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->room_id, "123");
    EXPECT_EQ(room->course_chapter_id, 123);
    EXPECT_EQ(room->room_name, "Algebra");
    EXPECT_EQ(room->course_chapter_title, "Algebra");

    Json out = writeRecord(*room);
    // room_id comes before course_chapter_id in the field list and has a value, so the key is
    // written as text and not as the number.
    EXPECT_EQ(out["course_chapter_id"], "123");
    EXPECT_EQ(out.size(), 3u);  // course_chapter_id, course_chapter_title, members

    Room onlyNumber;
    onlyNumber.course_chapter_id = 9;
    EXPECT_EQ(writeRecord(onlyNumber)["course_chapter_id"], 9);  // the absent text gives way
}

TEST(RecordMapper, WritePoliciesForAbsentFields) {
    // user_id, privilege and extend stay unset, so these are the absent fields that the two
    // policies treat differently.
    Member m;
    m.user_nickname = "Ann";
    m.role = 3;
    MapPolicy omit;
    Json left = writeRecord(m, omit);
    EXPECT_FALSE(left.contains("user_id"));
    EXPECT_FALSE(left.contains("privilege"));
    // A Json member that is still null counts as absent, like an empty optional.
    EXPECT_FALSE(left.contains("extend"));
    EXPECT_EQ(left["user_nickname"], "Ann");
    EXPECT_EQ(left["online"], false);  // numbers and flags are always written
    // An empty array is not an absent field; it is written as [].
    EXPECT_EQ(left["tags"], Json::array());

    MapPolicy nulls;
    nulls.absent = MapPolicy::Write::Null;
    Json written = writeRecord(m, nulls);
    EXPECT_TRUE(written["user_id"].is_null());
    EXPECT_TRUE(written["privilege"].is_null());
    // Keys come out in declaration order.
    std::vector<std::string> keys;
    // Uses the output with nulls because it contains every declared key. The output that omits
    // absent fields would be shorter than the declared list.
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> declared;
    for (auto name : recordFieldNames<Member>()) declared.emplace_back(name);
    EXPECT_EQ(keys, declared);
}

TEST(RecordMapper, NestedRecordsAndArraysRoundTrip) {
    const char* text = R"({"course_chapter_id": "77", "course_chapter_title": "T", "members": [
        {"user_id": "1", "role": 1, "privilege": {"speak": 1, "draw": 0}, "tags": ["x"], "extend": {"a": 1}},
        "not a member",
        {"user_id": "2", "online": true, "ratio": 0.5}]})";
    auto room = readRecord<Room>(js(text));
    ASSERT_TRUE(room);
    // The text element between the two objects is no record and is skipped, so the second member
    // moves up to index 1.
    ASSERT_EQ(room->members.size(), 2u);
    EXPECT_EQ(room->members[0].privilege, (Privilege{1, 0}));
    EXPECT_EQ(room->members[1].user_id, "2");
    EXPECT_TRUE(room->members[1].online);

    // Writing leaves out absent fields, and reading leaves them at their defaults. That is why the
    // members compare equal after the round trip even though most of their fields were not set.
    auto again = readRecord<Room>(writeRecord(*room));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->members, room->members);
    EXPECT_EQ(again->room_id, room->room_id);
    EXPECT_EQ(readRecords<Member>(writeRecords(room->members)), room->members);
}

TEST(RecordMapper, DerivedRecordsMapBaseFieldsUnlessOwnFieldsOnly) {
    Json j = js(R"({"course_chapter_id": 5, "phone_num": "138", "extra": 1})");
    auto all = readRecord<EntryRoom>(j);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->room_id, "5");
    EXPECT_EQ(all->phone_num, "138");
    // Five names from Room and one of its own. Names are counted per member, so keys that fill two
    // members count twice.
    EXPECT_EQ(recordFieldNames<EntryRoom>().size(), 6u);

    MapPolicy own;
    // Leaves the base's fields out in both directions: on reading they keep their defaults, and on
    // writing only phone_num appears.
    own.ownFieldsOnly = true;
    auto mine = readRecord<EntryRoom>(j, own);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine->room_id);
    EXPECT_EQ(mine->course_chapter_id, 0);
    EXPECT_EQ(mine->phone_num, "138");
    EXPECT_EQ(writeRecord(*all, own), js(R"({"phone_num": "138"})"));
    // The argument asks for the record's own names only, matching ownFieldsOnly in the policy.
    EXPECT_EQ(recordFieldNames<EntryRoom>(true), std::vector<std::string_view>{"phone_num"});
}

TEST(RecordMapper, UnknownKeysKeptOnlyWhenAsked) {
    // Neither "zz" nor "errorcode" is a key of Member. By default both are dropped without making
    // the read fail.
    Json j = js(R"({"user_id": "1", "zz": [1], "errorcode": 0})");
    auto dropped = mapRecord<Member>(j);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->unknown.empty());
    MapPolicy keep;
    keep.keepUnknown = true;
    auto kept = mapRecord<Member>(j, keep);
    ASSERT_TRUE(kept);
    // Holds just the keys that no field took, with their values unchanged; user_id is not repeated
    // here.
    EXPECT_EQ(kept->unknown, js(R"({"zz": [1], "errorcode": 0})"));
}

TEST(RecordMapper, OnlyObjectsGiveRecords) {
    for (const char* text : {"[]", "null", "5", R"("x")"}) {
        EXPECT_FALSE(readRecord<Member>(js(text))) << text;
    }
    // A single object is not taken for a list of one: anything but an array gives an empty list.
    EXPECT_TRUE(readRecords<Member>(js(R"({"user_id": "1"})")).empty());
    // Text that does not parse gives no record, and the caller sees an empty result, not an
    // exception.
    EXPECT_FALSE(readRecordFromText<Member>(R"({"user_id": )"));
    EXPECT_FALSE(readRecordFromText<Member>("\xFF\xFE"));
}

TEST(RecordMapper, AmountsReadExactlyAsText) {
    // Reads from the text itself, so each decimal is taken as it was written. Through a double,
    // 19.90 would lose its zero and the long fraction would shrink to 0.1. The price is text
    // already, and the integer 5 needs no source text.
    auto b = readRecordFromText<Balance>(
        R"({"balance": 131072.01, "price": "131072.01", "history": [19.90, 0.1000000000000000055511151231257827, 5]})");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->balance, "131072.01");
    EXPECT_EQ(b->price, "131072.01");
    EXPECT_EQ(b->history, (std::vector<std::string>{"19.90", "0.1000000000000000055511151231257827", "5"}));

    // Inside a reply: records in an array under a member of the parsed document.
    auto doc =
        parseJsonDocument(R"({"errorcode": 0, "data": {"list": [{"balance": 99999999999999999.99}]}})");
    ASSERT_TRUE(doc.ok());
    auto data = JsonCursor(*doc).at("data");
    ASSERT_TRUE(data);
    // Given a cursor and not a bare value, the reader can still find the source text of numbers
    // deep inside the document.
    auto list = readRecords<Balance>(*data->at("list"));
    ASSERT_EQ(list.size(), 1u);
    // A double cannot hold this many digits and would round the amount to 100000000000000000.
    EXPECT_EQ(list[0].balance, "99999999999999999.99");
    EXPECT_FALSE(JsonCursor(*doc).at("missing"));
    // at() looks up object members by name, so "0" does not select the first element of an array.
    EXPECT_FALSE(data->at("list")->at("0"));  // arrays have no members
}

}  // namespace
