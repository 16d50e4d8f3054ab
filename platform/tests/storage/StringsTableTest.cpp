/*
 * Feeds string tables to StringsTable::parse as raw bytes, because detecting the encoding is part
 * of what is tested. Well-formed tables are compared entry by entry, while one error anywhere must
 * reject the whole table. The last test goes through files, where load and cached report a bad
 * table as absent and the reason goes to the log.
 */
#include "platform/storage/StringsTable.h"

#include "platform/core/Log.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace platform;

namespace {

// The UTF-16 bytes of a text, with a byte-order mark.
std::string utf16(const std::u16string& text, bool bigEndian) {
    // The mark is FE FF for big endian and FF FE for little endian.
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t u : text) {
        // Splitting each unit by shifting keeps the result independent of the machine's byte
        // order. For U+8BBE the bytes are 8B BE in big endian and BE 8B in little endian.
        char hi = static_cast<char>(u >> 8);
        char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// The expected map must be complete, because its size is compared too.
struct GoodCase {
    const char* name;
    std::string bytes;
    std::map<std::string, std::string> expected;
};

TEST(StringsTable, ParsesEncodingsEscapesAndComments) {
    // The escape cases use raw literals so that the backslashes reach the parser. The surrogate
    // pair D83D DE00 combines to U+1F600, which is F0 9F 98 80 in UTF-8. A key without a value
    // stands for itself, and a repeated key takes its last value.
    const GoodCase cases[] = {
        {"plain", "\"设置\" = \"Settings\";", {{"设置", "Settings"}}},
        {"utf8Bom", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
        {"utf16le",
         utf16(u"\"设置\" = \"Settings\";\n\"清理缓存\"=\"Clear\";", false),
         {{"设置", "Settings"}, {"清理缓存", "Clear"}}},
        {"utf16be", utf16(u"/* c */ \"k\" = \"中文\";", true), {{"k", "中文"}}},
        {"escapes", R"("k" = "a\nb\tc\"d\\e\'f";)", {{"k", "a\nb\tc\"d\\e'f"}}},
        {"unicodeEscape", R"("k" = "\U4E2D\u6587";)", {{"k", "中文"}}},
        {"surrogatePair", R"("smile" = "\UD83D\UDE00";)", {{"smile", "\xF0\x9F\x98\x80"}}},
        {"comments",
         "/* block\n \"x\" = \"y\"; */\n// line \"p\" = \"q\";\n\"a\" = /* mid */ \"b\"; // tail",
         {{"a", "b"}}},
        {"unquoted", "key_1 = value.2;", {{"key_1", "value.2"}}},
        {"keyOnly", "\"same\";", {{"same", "same"}}},
        {"lastWins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
        {"empty", "", {}},
        {"onlyComment", "/* nothing */", {}},
        {"multiline", "\"a\"\n=\n\"line1\nline2\"\n;", {{"a", "line1\nline2"}}},
    };
    for (const auto& c : cases) {
        auto t = StringsTable::parse(c.bytes);
        ASSERT_TRUE(t.ok()) << c.name << ": " << t.error();
        // Together with the lookups below this amounts to full equality; a pair wrongly read out
        // of a comment would raise the count.
        EXPECT_EQ(t->size(), c.expected.size()) << c.name;
        for (const auto& [k, v] : c.expected) {
            const std::string* hit = t->find(k);
            ASSERT_NE(hit, nullptr) << c.name << " " << k;
            EXPECT_EQ(*hit, v) << c.name;
        }
    }
}

TEST(StringsTable, BadSyntaxOrEncodingRejectsTheWholeTable) {
    // The inputs containing NUL bytes are given their length, or they would be cut at the first
    // one. C0 AF is an overlong form of "/", which UTF-8 forbids.
    const std::pair<const char*, std::string> cases[] = {
        {"missingSemicolon", "\"a\" = \"b\"\n\"c\" = \"d\";"},
        {"missingEquals", "\"a\" \"b\";"},
        {"missingValue", "\"a\" = ;"},
        {"unterminatedText", "\"a\" = \"b;"},
        {"unterminatedComment", "\"a\" = \"b\"; /* open"},
        {"strayCharacter", "\"a\" = \"b\"; }"},
        {"badEscape", R"("a" = "\U12G4";)"},
        {"loneSurrogateEscape", R"("a" = "\UD83D";)"},
        {"oddUtf16", "\xFF\xFE\x22"},
        {"loneSurrogateUtf16", std::string("\xFF\xFE\x00\xD8\x22\x00", 6)},
        {"notUtf8", "\"a\" = \"\xC0\xAF\";"},
        {"utf16WithoutBom", std::string("\x22\x00\x61\x00\x22\x00", 6)},
    };
    for (const auto& [name, bytes] : cases) {
        auto t = StringsTable::parse(bytes);
        EXPECT_FALSE(t.ok()) << name;
    }
    auto t = StringsTable::parse("\"a\" = \"b\";\n\n\"c\" = \"d\"\n");
    ASSERT_FALSE(t.ok());
    EXPECT_NE(t.error().find("line 4"), std::string::npos) << t.error();
}

TEST(StringsTable, CorruptFileLoadsAsAbsentAndIsLogged) {
    const std::string path = orvi::test::pathInHome("x.strings");
    // The missing semicolon makes the table invalid.
    orvi::test::writeRaw(path, "\"a\" = \"b\"");
    ScopedLogCapture log;
    EXPECT_FALSE(StringsTable::load(path));
    EXPECT_TRUE(log.contains("x.strings"));
    // A bad table gives a null pointer here, not an empty table.
    EXPECT_EQ(StringsTable::cached(path), nullptr);
    EXPECT_FALSE(StringsTable::load(orvi::test::pathInHome("none.strings")));
}

}  // namespace
