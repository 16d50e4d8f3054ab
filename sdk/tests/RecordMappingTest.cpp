// The two record mappers and the JSON text conversions.
#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"
#include "sdk/NSObject+ParserModel.h"

#include <gtest/gtest.h>

namespace {

using platform::Json;

// Pins down two mappers that move data between JSON and records by way of each record's fields().
// They read absent text in opposite ways: JsonUtils turns null into "" and leaves a missing key
// without a value, ParserModel does the reverse. They also write differently: JsonUtils leaves out
// fields without a value, ParserModel writes them as null. Both handle just the fields a record
// lists itself, not those of its base. Failed text conversions give no value.
struct Server {
    std::optional<std::string> user_id;
    int32_t http_port = 0;
    int64_t tcp_port = 0;
    bool udp = false;
    std::optional<Json> ips;
    using Self = Server;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(user_id), ORVI_FIELD(http_port), ORVI_FIELD(tcp_port),
                                   ORVI_FIELD(udp), ORVI_FIELD(ips));
    }
};

struct Base {
    std::optional<std::string> base_text;
    using Self = Base;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(base_text)); }
};

// Its fields() hides the one of Base and lists only own_text. RecordBase names the base, yet the
// mappers do not follow it: base_text is neither read, written nor copied through a Derived.
struct Derived : Base {
    std::optional<std::string> own_text;
    using Self = Derived;
    using RecordBase = Base;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(own_text)); }
};

struct Outer {
    std::optional<std::string> name;
    std::optional<Derived> inner;
    using Self = Outer;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(name), ORVI_FIELD(inner)); }
};

TEST(RecordMapping, JsonUtilsReadRules) {
    struct Case {
        const char* name;
        Json object;
        std::optional<std::string> userId;
        int32_t httpPort;
        bool udp;
    };
    // Numbers are read leniently: "8080" gives 8080, 80.5 and "80.5" both lose the fraction and
    // give 80, and "port" gives 0. A port of 0 therefore does not tell a missing key from null or
    // from unreadable text. For a flag, a number other than zero, such as 2, is true.
    const Case cases[] = {
        {"nullTextBecomesEmpty", {{"user_id", nullptr}}, "", 0, false},
        {"missingTextStaysAbsent", Json::object(), std::nullopt, 0, false},
        {"numberForText", {{"user_id", 42}}, "42", 0, false},
        {"portAsText", {{"http_port", "8080"}}, std::nullopt, 8080, false},
        {"portAsFraction", {{"http_port", 80.5}}, std::nullopt, 80, false},
        {"portAsFractionText", {{"http_port", "80.5"}}, std::nullopt, 80, false},
        {"portWithoutDigits", {{"http_port", "port"}}, std::nullopt, 0, false},
        {"nullNumberIsZero", {{"http_port", nullptr}}, std::nullopt, 0, false},
        {"flagFromNumber", {{"udp", 2}}, std::nullopt, 0, true},
        {"flagFromZero", {{"udp", 0}}, std::nullopt, 0, false},
        {"unknownKeysIgnored", {{"other", 1}, {"user_id", "u"}}, "u", 0, false},
        {"notAnObject", Json::array({1, 2}), std::nullopt, 0, false},
        {"nothing", Json(), std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        // An array or null in place of an object is no failure: the record comes back with its
        // defaults.
        Server s = JsonUtils::parser<Server>(c.object);
        EXPECT_EQ(s.user_id, c.userId) << c.name;
        EXPECT_EQ(s.http_port, c.httpPort) << c.name;
        EXPECT_EQ(s.udp, c.udp) << c.name;
    }
    auto list = JsonUtils::parserArr<Server>(Json::array({{{"http_port", 1}}, 5, {{"http_port", 3}}}));
    ASSERT_EQ(list.size(), 3u);  // one record per element; the non-object one is empty
    // The 5 in the middle keeps its place as a default record, so positions in the list match
    // those in the array.
    EXPECT_EQ(list[1].http_port, 0);
    EXPECT_EQ(list[2].http_port, 3);
    EXPECT_TRUE(JsonUtils::parserArr<Server>(Json()).empty());
}

TEST(RecordMapping, ParserModelReadRulesAreTheOtherWayRound) {
    Server missing = ParserModel::parser<Server>(Json::object());
    EXPECT_EQ(missing.user_id, "");  // missing key → empty text
    Server null = ParserModel::parser<Server>({{"user_id", nullptr}, {"http_port", nullptr}});
    EXPECT_FALSE(null.user_id.has_value());  // null → no value
    // A plain int32_t has no state for "no value", so null ends as 0 here, the same as with
    // JsonUtils.
    EXPECT_EQ(null.http_port, 0);
    Server filled = ParserModel::parser<Server>({{"user_id", "7"}, {"tcp_port", "9000"}});
    EXPECT_EQ(filled.user_id, "7");
    EXPECT_EQ(filled.tcp_port, 9000);
}

TEST(RecordMapping, WritingAbsentFields) {
    Server s;
    s.http_port = 8080;
    // user_id and ips hold nothing and are left out. Plain numbers and flags have no absent state,
    // so tcp_port and udp are written with their defaults. The keys follow the order in fields().
    EXPECT_EQ(JsonUtils::toJson(s), R"({"http_port":8080,"tcp_port":0,"udp":false})");
    EXPECT_EQ(ParserModel::parserToDic(s).dump(),
              R"({"user_id":null,"http_port":8080,"tcp_port":0,"udp":false,"ips":null})");
    Outer outer;
    outer.inner = Derived{};
    outer.inner->own_text = "own";
    // Set so that its absence from the output below means something: the rule about base fields
    // holds for nested records too.
    outer.inner->base_text = "base";
    EXPECT_EQ(ParserModel::parserToDic(outer).dump(), R"({"name":null,"inner":{"own_text":"own"}})");
    EXPECT_EQ(ParserModel::ModelToJsonString(outer), R"({"name":null,"inner":{"own_text":"own"}})");
}

TEST(RecordMapping, OnlyTheFieldsAClassDeclaresItself) {
    Derived d = JsonUtils::parser<Derived>({{"own_text", "o"}, {"base_text", "b"}});
    EXPECT_EQ(d.own_text, "o");
    EXPECT_FALSE(d.base_text.has_value());
    // Filled by hand, because the parser skipped it; the writer and the copy below must pass over
    // it as well.
    d.base_text = "b";
    EXPECT_EQ(JsonUtils::toJson(d), R"({"own_text":"o"})");
    EXPECT_EQ(JsonUtils::getAllProperties<Derived>(), std::vector<std::string>{"own_text"});
    EXPECT_EQ(JsonUtils::getAllProperties<Server>(),
              (std::vector<std::string>{"user_id", "http_port", "tcp_port", "udp", "ips"}));

    Derived target;
    target.base_text = "kept";
    // The first argument receives. d holds "b" in base_text, but the target keeps "kept", since
    // only own_text is copied.
    JsonUtils::copyAllProperties(target, d);
    EXPECT_EQ(target.own_text, "o");
    EXPECT_EQ(target.base_text, "kept");
    Server other;
    other.user_id = "untouched";
    JsonUtils::copyAllProperties(other, d);  // different classes: nothing happens
    EXPECT_EQ(other.user_id, "untouched");
}

TEST(RecordMapping, TextConversions) {
    EXPECT_EQ(JsonUtils::getDictionaryByJsonString("5"), Json(5));  // fragments allowed
    EXPECT_EQ(JsonUtils::getArrayByJsonString("[1]"), Json::array({1}));
    EXPECT_FALSE(JsonUtils::getDictionaryByJsonString("{"));
    EXPECT_EQ(JsonUtils::getJsonStringByDictionary({{"b", 1}, {"a", "中"}}), "{\"b\":1,\"a\":\"中\"}");
    {
        platform::ScopedLogCapture log;
        EXPECT_FALSE(ParserModel::jsonStringToDic(std::string("5")));  // fragments refused, and logged
        EXPECT_TRUE(log.contains("json parser error"));
    }
    // No text at all gives no value, just as unreadable text does.
    EXPECT_FALSE(ParserModel::jsonStringToDic(std::nullopt));
    EXPECT_EQ(ParserModel::jsonStrToModel<Server>(std::string(R"({"user_id":"9"})")).user_id, "9");
    {
        platform::ScopedLogCapture log;
        // The byte 0xFF cannot occur in UTF-8, so the object cannot be written as JSON text. The
        // caller gets no value and the log a line.
        EXPECT_FALSE(ParserModel::dicToJsonString(Json{{"bad", std::string("\xFF")}}));
        EXPECT_TRUE(log.contains("json parser error"));
    }
    using E = JsonUtils::Encoding;
    // With Encoding::None even valid input is refused, in both directions; the UTF8 call below
    // accepts the same "{}".
    EXPECT_FALSE(JsonUtils::getDictionaryByJsonString("{}", E::None));
    EXPECT_FALSE(JsonUtils::getJsonStringByArray(Json::array(), E::None));
    EXPECT_FALSE(JsonUtils::getJSONDataFromString("{}", E::None));
    EXPECT_EQ(JsonUtils::getJSONDataFromString("{}", E::UTF8), "{}");
    EXPECT_EQ(JsonUtils::getJSONDataFromObject({{"a", 1}}), R"({"a":1})");
}

}  // namespace
