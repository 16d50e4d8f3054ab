#include "platform/json/Json.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace {

struct BadJsonCase {
    const char* name;
    std::string text;
};

TEST(JsonParse, BadInputIsAnErrorNeverAnException) {
    const BadJsonCase cases[] = {
        {"empty", ""},
        {"truncatedObject", R"({"a": 1)"},
        {"missingValue", R"({"a":})"},
        {"truncatedArray", "[1, 2"},
        {"badLiteral", "tru"},
        {"trailingGarbage", "{} x"},
        {"comment", "/* c */ {}"},
        {"singleQuotes", "{'a': 1}"},
        {"invalidUtf8InText", "{\"a\": \"\xC3\"}"},
        {"loneByte", "\xFF"},
        {"nulInside", std::string("{\"a\":\0 1}", 9)},
        {"tooDeep", std::string(100000, '[')},
        {"numberOverflow", "[1e400]"},
        {"deepButClosed", std::string(300, '[') + std::string(300, ']')},
    };
    for (const auto& c : cases) {
        ScopedLogCapture log;
        Result<Json> r = Json();
        EXPECT_NO_THROW(r = parseJson(c.text)) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(log.contains("json parser error")) << c.name;
        EXPECT_FALSE(parseJsonDocument(c.text).ok()) << c.name;
    }
}

TEST(JsonParse, ErrorLogDoesNotEchoTheInput) {
    ScopedLogCapture log;
    EXPECT_FALSE(parseJson(R"({"note": "hunter2-was-here)").ok());
    ASSERT_TRUE(log.contains("json parser error"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(parseJson(R"({"pin": 1e99999})").ok());  // the overflow message quotes the number
    EXPECT_FALSE(log.contains("99999"));
}

TEST(JsonParse, FragmentsOnlyWhenAllowed) {
    EXPECT_EQ(parseJson("5").value(), Json(5));
    EXPECT_EQ(parseJson(R"("text")").value(), Json("text"));
    JsonParseOptions strict;
    strict.allowFragments = false;
    EXPECT_FALSE(parseJson("5", strict).ok());
    EXPECT_TRUE(parseJson("[5]", strict).ok());
}

TEST(JsonParse, ObjectsKeepTheirKeyOrder) {
    auto j = parseJson(R"({"zeta":1,"alpha":{"y":2,"b":3},"mid":[1,2]})");
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(dumpJson(*j), R"({"zeta":1,"alpha":{"y":2,"b":3},"mid":[1,2]})");
}

TEST(JsonDocument, KeepsTheSourceTextOfNonIntegerNumbers) {
    auto doc = parseJsonDocument(
        R"({"balance": 131072.01, "list": [19.90, 7, {"a/b~c": 1E+2}],)"
        R"( "tiny": 0.1000000000000000055511151231257827, "huge": 123456789012345678901234567890})");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->numberText("/balance"), "131072.01");
    EXPECT_EQ(doc->numberText("/list/0"), "19.90");
    EXPECT_EQ(doc->numberText("/list/1"), std::nullopt);  // a plain integer is exact already
    EXPECT_EQ(doc->numberText("/list/2/a~1b~0c"), "1E+2");
    EXPECT_EQ(doc->numberText("/tiny"), "0.1000000000000000055511151231257827");
    EXPECT_EQ(doc->numberText("/huge"), "123456789012345678901234567890");
    EXPECT_EQ(doc->root["list"][1], 7);
}

TEST(JsonDump, InvalidUtf8IsReplacedOrRefused) {
    Json j = {{"name", std::string("ab\xFF")}};
    std::string text;
    EXPECT_NO_THROW(text = dumpJson(j));
    EXPECT_EQ(text, "{\"name\":\"ab\xEF\xBF\xBD\"}");
    ScopedLogCapture log;
    EXPECT_FALSE(serializeJson(j).ok());
    EXPECT_TRUE(log.contains("json serialise error"));
    EXPECT_EQ(serializeJson(Json{{"a", 1.5}}).value(), R"({"a":1.5})");
}

}  // namespace
