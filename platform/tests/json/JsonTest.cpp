/*
 * Pins how JSON text is parsed, kept exact, dumped and shortened for the log. A failed parse comes
 * back as an error Result plus a log line, neither of which may quote the input. parseJsonDocument
 * adds the source text of numbers to the parsed tree, reachable by pointer or by cursor. Two
 * further tests limit cost by counting allocated bytes and key comparisons, so they do not depend
 * on the machine's speed.
 */
#include "platform/json/Json.h"

#include "platform/core/Log.h"
#include "platform/json/RecordMapper.h"
#include "platform/tests/json/CountedAllocations.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace {

// The text is a std::string because one case holds a NUL byte in the middle.
struct BadJsonCase {
    const char* name;
    std::string text;
};

TEST(JsonParse, BadInputIsAnErrorNeverAnException) {
    // Some cases need care. "nulInside" gives its length of 9, since a plain C string would end
    // after the colon. "invalidUtf8InText" opens a two-byte character and does not finish it.
    // "deepButClosed" is well formed, so only a nesting limit below 300 can refuse it.
    // "numberOverflow" is valid grammar but too large for a double.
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
        // A new capture for each case, so a line logged by an earlier case cannot satisfy the
        // check.
        ScopedLogCapture log;
        // Starts as a success, so a parse that left it untouched would fail the check below.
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

// The tokens the parser expected are the grammar's and stay readable; the input it read does not.
TEST(JsonParse, ErrorsNameTheExpectedTokens) {
    // Turns off only the logging; the error text is still returned and is what the test reads.
    JsonParseOptions quiet;
    quiet.logErrors = false;
    struct Case {
        const char* text;
        const char* says;
    };
    for (const auto& c : {Case{"", "unexpected end of input; expected '[', '{', or a literal"},
                          Case{R"({"a" 1})", "expected ':'"}, Case{R"([1 2])", "expected ']'"},
                          Case{R"({"a": 1)", "expected '}'"}}) {
        const auto r = parseJson(c.text, quiet);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
        // '…' stands where a piece of input was taken out of the message. These messages quote
        // only grammar tokens, so it must not appear in them.
        EXPECT_EQ(r.error().find("'…'"), std::string::npos) << r.error();
    }
    const auto secret = parseJson(R"({"pin": 1e99999})", quiet);
    ASSERT_FALSE(secret.ok());
    EXPECT_EQ(secret.error().find("99999"), std::string::npos) << secret.error();
    // Here the message would have quoted the number itself, so the mark has to be in its place.
    EXPECT_NE(secret.error().find("'…'"), std::string::npos) << secret.error();
}

TEST(JsonParse, FragmentsOnlyWhenAllowed) {
    EXPECT_EQ(parseJson("5").value(), Json(5));
    EXPECT_EQ(parseJson(R"("text")").value(), Json("text"));
    // With fragments off the top level must be an array or an object, so 5 is refused and [5] is
    // accepted.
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
    // The trailing zero shows that this is source text: a double would print as 19.9.
    EXPECT_EQ(doc->numberText("/list/0"), "19.90");
    EXPECT_EQ(doc->numberText("/list/1"), std::nullopt);  // a plain integer is exact already
    // In a JSON pointer '/' is written ~1 and '~' is written ~0, so the key "a/b~c" becomes
    // "a~1b~0c".
    EXPECT_EQ(doc->numberText("/list/2/a~1b~0c"), "1E+2");
    EXPECT_EQ(doc->numberText("/tiny"), "0.1000000000000000055511151231257827");
    // Has no fraction, but it is too large for a 64-bit integer, so its text is kept as well.
    EXPECT_EQ(doc->numberText("/huge"), "123456789012345678901234567890");
    EXPECT_EQ(doc->root["list"][1], 7);
}

TEST(JsonDocument, NumberTextsFollowTheDocumentAndTheLastOfRepeatedKeys) {
    // A bare number is the root, which moves with its document.
    auto bare = parseJsonDocument("19.90");
    ASSERT_TRUE(bare.ok());
    JsonDocument moved = std::move(*bare);
    EXPECT_EQ(JsonCursor(moved).numberText(), "19.90");
    EXPECT_EQ(moved.numberText(""), "19.90");

    // Repeated keys keep their first place and take the last value, in small objects (scanned)
    // and in large ones (hashed).
    std::string large = "{";
    // Writes k0 to k39, each with a trailing comma, so that the repeated k7, k30 and k39 can
    // follow directly. The object must still end up with 40 members.
    for (int i = 0; i < 40; ++i) large += fmt::format(R"("k{}": {},)", i, i);
    auto doc = parseJsonDocument(R"({"small": {"a": 1.50, "b": 2, "a": 3.250}, "large": )" + large +
                                 R"( "k7": 7.70, "k30": "x", "k39": 0.10}, "gone": 1.5, "gone": 4})");
    ASSERT_TRUE(doc.ok());
    // The tree holds the number 3.25, while the text kept beside it is "3.250".
    EXPECT_EQ(dumpJson(doc->root["small"]), R"({"a":3.25,"b":2})");
    EXPECT_EQ(doc->numberText("/small/a"), "3.250");
    const Json& big = doc->root["large"];
    ASSERT_EQ(big.size(), 40u);
    EXPECT_EQ(big.begin().key(), "k0");
    EXPECT_EQ(std::next(big.begin(), 7).key(), "k7");
    EXPECT_EQ(doc->numberText("/large/k7"), "7.70");
    EXPECT_EQ(big["k30"], "x");
    EXPECT_EQ(doc->numberText("/large/k39"), "0.10");
    EXPECT_EQ(doc->root["gone"], 4);
    EXPECT_EQ(doc->numberText("/gone"), std::nullopt);  // the integer replaced the decimal
    EXPECT_EQ(doc->numberText("/nowhere"), std::nullopt);
    // A malformed pointer gives no text, just as an unknown path does, and does not throw.
    EXPECT_EQ(doc->numberText("not a pointer"), std::nullopt);
}

// A member's extension text can hold one very long key over thousands of decimals: the parse
// keeps every number's text, in memory proportional to the input.
TEST(JsonDocument, LongKeysOverManyNumbersCostMemoryInProportionToTheInput) {
    // The numbers run 0.00, 1.01 up to 99.99 and start over. With their commas they take about
    // 70,800 bytes, which together with the key makes nearly 95,000.
    std::string text = R"({"privilege": {")" + std::string(24000, 'k') + R"(": [)";
    for (int i = 0; i < 12000; ++i) text += fmt::format("{}.{:02},", i % 100, i % 100);
    // Turns the comma after the last number into the closing bracket.
    text.back() = ']';
    text += "}}";
    ASSERT_GT(text.size(), 90000u);

    std::size_t allocated = 0;
    // Declared outside the counted block so that the document can still be read afterwards. The
    // input is built before the block, so only the parse is counted.
    Result<JsonDocument> doc = makeErr(std::string());
    {
        orvi::test::CountedAllocations counted;
        doc = parseJsonDocument(text);
        allocated = counted.bytes();
    }
    ASSERT_TRUE(doc.ok());
    // The limit is 20 MiB, roughly 220 times the input.
    EXPECT_LT(allocated, 20u << 20);  // costs 1 GB when each number is keyed by its whole path

    auto list = JsonCursor(*doc).at("privilege")->at(std::string(24000, 'k'));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->value().size(), 12000u);
    EXPECT_EQ(list->child(list->value()[0]).numberText(), "0.00");
    // Element 11990 was written with 11990 % 100 = 90, hence "90.90".
    EXPECT_EQ(list->child(list->value()[11990]).numberText(), "90.90");
}

// Duplicate keys are looked for in every object: with thousands of keys that costs a bounded
// number of key comparisons per member, not one per earlier member.
TEST(JsonParse, ManyKeysCostComparisonsInProportionToTheKeys) {
    // The second prefix makes all keys agree in their first 200 bytes, so the limit has to hold
    // for long, similar keys too.
    for (std::string prefix : {std::string("k"), std::string(200, 'p')}) {
        std::string text = "{";
        for (int i = 0; i < 8000; ++i) text += fmt::format(R"("{}{}": {},)", prefix, i, i);
        text.back() = '}';
        JsonParseStats stats;
        JsonParseOptions options;
        // The parse writes its counts through this pointer, so `stats` has to outlive the call.
        options.stats = &stats;
        auto j = parseJson(text, options);
        ASSERT_TRUE(j.ok());
        EXPECT_EQ(j->size(), 8000u);
        EXPECT_EQ(std::prev(j->end()).key(), prefix + "7999");
        // Comparing each key with all earlier ones takes 8000 * 7999 / 2 = 31,996,000 steps,
        // against the 16,000 allowed here.
        EXPECT_LT(stats.keyComparisons, 2 * 8000u) << prefix.size();  // a scan would make 32 million
    }
}

TEST(JsonDump, InvalidUtf8IsReplacedOrRefused) {
    Json j = {{"name", std::string("ab\xFF")}};
    std::string text;
    EXPECT_NO_THROW(text = dumpJson(j));
    // The stray byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(text, "{\"name\":\"ab\xEF\xBF\xBD\"}");
    // Opened after dumpJson has run, so the logged error can only come from serializeJson.
    ScopedLogCapture log;
    EXPECT_FALSE(serializeJson(j).ok());
    EXPECT_TRUE(log.contains("json serialise error"));
    EXPECT_EQ(serializeJson(Json{{"a", 1.5}}).value(), R"({"a":1.5})");
}

}  // namespace

TEST(JsonLogText, ShortValuesWholeLongOnesCutOnACharacter) {
    EXPECT_EQ(platform::jsonLogText({{"a", 1}}), R"({"a":1})");
    const platform::Json ascii = std::string(5000, 'x');
    const std::string cut = platform::jsonLogText(ascii, 100);
    // The limit counts the opening quote, which leaves room for 99 letters. The size in the note
    // is that of the whole dumped text: 5000 letters and two quotes.
    EXPECT_EQ(cut, "\"" + std::string(99, 'x') + "…(5002 bytes)");
    // Three-byte characters after the opening quote: 100 bytes fall inside the 34th.
    const platform::Json cjk = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "课";
        return s;
    }();
    const std::string text = platform::jsonLogText(cjk, 100);
    const std::string kept = text.substr(0, text.find("…("));
    EXPECT_EQ(kept.size(), 1u + 33 * 3);
    // With a closing quote added, the kept part is a JSON string again. It parses only if its
    // UTF-8 is whole, since broken UTF-8 is a parse error.
    EXPECT_TRUE(platform::parseJson(kept + "\"").ok()) << "no character is cut in two";
}
