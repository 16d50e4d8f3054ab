// Property lists: every kind of value of an XML list lands in JSON (keys in file order), a binary
// list reads the same, and whatever is not a whole, well-formed list gives nothing with a log line.
#include "platform/storage/PropertyList.h"

#include "platform/core/Log.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <plist/plist.h>

namespace {

using platform::Json;
using platform::PropertyList::fromData;
using platform::PropertyList::fromFile;

// Wraps a body in the XML header and the plist element. The body is not checked, so callers can
// pass broken markup on purpose.
std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

TEST(PropertyList, EveryKindOfValueOfAnXmlList) {
    auto json = fromData(xmlPlist(R"(<dict>
        <key>zeta</key><string>最后/wx</string>
        <key>alpha</key><array><integer>42</integer><integer>-7</integer><real>2.5</real></array>
        <key>flags</key><array><true/><false/></array>
        <key>when</key><date>2001-01-01T00:01:00Z</date>
        <key>bytes</key><data>AAH/</data>
        <key>nested</key><dict><key>empty</key><array/></dict>
    </dict>)"));
    ASSERT_TRUE(json);
    // A date becomes seconds since 1970: the start of 2001 is 978307200, and one minute later is
    // 978307260. Data becomes lowercase hex, so the base64 text "AAH/" with its bytes 00, 01 and
    // ff reads "0001ff".
    EXPECT_EQ(*json, Json::parse(R"({"zeta": "最后/wx", "alpha": [42, -7, 2.5], "flags": [true, false],
                                     "when": 978307260.0, "bytes": "0001ff", "nested": {"empty": []}})"));
    // Keys keep the file's order.
    EXPECT_EQ(json->begin().key(), "zeta");
}

// A binary list of {"/ku": "emotion_ku", "list": [7], "键x": 1}.
std::string binaryList() {
    plist_t dict = plist_new_dict();
    // Setting or appending an item hands the node over to its container, so freeing the dictionary
    // at the end frees them all.
    plist_dict_set_item(dict, "/ku", plist_new_string("emotion_ku"));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_uint(7));
    plist_dict_set_item(dict, "list", list);
    // The key is not ASCII, so it is stored as UTF-16 in the binary form. One of the bad-input
    // cases looks for exactly those bytes.
    plist_dict_set_item(dict, "键x", plist_new_uint(1));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bin, &length);
    // Copies the library's buffer, which must be released separately from the nodes.
    std::string bytes(bin, length);
    free(bin);
    plist_free(dict);
    return bytes;
}

// The list with `from` replaced by `to` (same length) once.
std::string patched(std::string bytes, std::string_view from, std::string_view to) {
    // Equal lengths matter because a binary list locates its objects by byte offset. If the text
    // is not found, the test fails and the bytes come back unchanged.
    auto at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "no " << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

TEST(PropertyList, BinaryListReadsLikeTheXmlOne) {
    const std::string bytes = binaryList();
    auto json = fromData(bytes);
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, Json::parse(R"({"/ku": "emotion_ku", "list": [7], "键x": 1})"));
    // Cut short, the same bytes give nothing.
    platform::ScopedLogCapture log;
    // A binary list keeps its offset table and trailer at the end, so the first half has lost the
    // means to find its objects.
    EXPECT_FALSE(fromData(bytes.substr(0, bytes.size() / 2)));
}

TEST(PropertyList, BadInputGivesNothingWithALogLine) {
    // 300 arrays inside each other are well-formed XML, so only the nesting limit can refuse them.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";
    // The XML wrapper takes 164 bytes before the body, so keeping 200 ends the "cut short" text
    // after "emotion_", inside a value. In the UTF-16 case the bytes 95 2e are the first character
    // of the key, and zeroing them makes it a NUL. In the last case replacing "list" by itself
    // changes nothing; the 32 added bytes take the place of the trailer, which is read from the
    // end, and give offsets far outside the data.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"plain text", "/wx = smile"},
        {"JSON", R"({"/wx": "emotion_wx"})"},
        {"cut short", xmlPlist("<dict><key>/wx</key><string>emotion_wx</string>").substr(0, 200)},
        {"unclosed", xmlPlist("<dict><key>/wx</key><string>emotion_wx</string>")},
        {"not UTF-8", xmlPlist("<dict><key>/wx</key><string>\xff\xfe</string></dict>")},
        {"too deep", xmlPlist(deep)},
        {"binary header only", "bplist00"},
        // The library would abort on these keys.
        {"binary key with a NUL", patched(binaryList(), "/ku", std::string("/\0u", 3))},
        {"binary UTF-16 key with a NUL",
         patched(binaryList(), std::string("\x95\x2e\x00x", 4), std::string("\0\0\0x", 4))},
        {"binary trailer pointing outside", patched(binaryList(), "list", "list") + std::string(32, '\xff')},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so every input has to produce its own log line.
        platform::ScopedLogCapture log;
        EXPECT_FALSE(fromData(c.bytes)) << c.what;
        EXPECT_TRUE(log.contains("property list")) << c.what;
    }
}

TEST(PropertyList, FilesMissingOrPresent) {
    platform::ScopedLogCapture log;
    EXPECT_FALSE(fromFile(orvi::test::pathInHome("nowhere.plist")));
    EXPECT_TRUE(log.sink().lines().empty());  // a missing file is not an error

    std::string path = orvi::test::pathInHome("table.plist");
    // The file is written raw, so reading is tested without relying on writeToFile.
    orvi::test::writeRaw(path, xmlPlist("<dict><key>/y</key><string>emotion_y</string></dict>"));
    EXPECT_EQ(fromFile(path), Json::parse(R"({"/y": "emotion_y"})"));
    EXPECT_FALSE(fromFile(orvi::test::pathInHome("")));  // a folder
}

TEST(PropertyList, WrittenListsReadBackTheSame) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass through
    // floating point. The name "<&>\"'" consists of characters that are special in XML and must
    // come back unescaped.
    const auto value = Json::parse(R"([{"id": 110000, "parent_id": 0, "name": "北京市"},
        {"id": -7, "parent_id": 9007199254740993, "name": "<&>\"'", "ratio": 2.5, "on": true,
         "nested": {"z": [], "a": {}}}])");
    auto xml = platform::PropertyList::toXml(value);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("<plist"), std::string::npos);
    EXPECT_EQ(fromData(*xml), value);

    const std::string path = orvi::test::pathInHome("Documents/list.plist");
    // The parent folder is made first, so the write below is tested only for the file itself.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(platform::PropertyList::writeToFile(value, path));
    EXPECT_EQ(fromFile(path), value);
    EXPECT_EQ(orvi::test::namesIn(std::filesystem::path(path).parent_path().string()),
              std::vector<std::string>{"list.plist"});  // no temporary file left
}

TEST(PropertyList, ValuesAListCannotHoldAreNotWritten) {
    const std::string path = orvi::test::pathInHome("kept.plist");
    // The existing content shows afterwards that a refused write does not touch the file.
    orvi::test::writeRaw(path, "old");
    std::string deep = "1";
    // Each pass adds one pair of brackets, giving 300 arrays around the number 1.
    for (int i = 0; i < 300; ++i) deep = "[" + deep + "]";
    // Property lists have no null, and XML text cannot contain a NUL character. The strings with a
    // NUL are given their length of 3, since the literal alone would end after "a".
    const struct {
        const char* what;
        Json value;
    } cases[] = {
        {"null", Json(nullptr)},
        {"null inside", Json::parse(R"({"a": [1, null]})")},
        {"not UTF-8", Json(std::string("\xff\xfe"))},
        {"key with a NUL", Json::object({{std::string("a\0b", 3), 1}})},
        {"text with a NUL", Json::array({std::string("a\0b", 3)})},
        {"too deep", Json::parse(deep)},
    };
    for (const auto& c : cases) {
        platform::ScopedLogCapture log;
        // Both ways out are tried with the same value, since a refusal by toXml has to stop
        // writeToFile as well.
        EXPECT_FALSE(platform::PropertyList::toXml(c.value)) << c.what;
        EXPECT_FALSE(platform::PropertyList::writeToFile(c.value, path)) << c.what;
        EXPECT_TRUE(log.contains("property list")) << c.what;
    }
    EXPECT_EQ(orvi::test::readRaw(path), "old");
    // A folder where the file should be.
    platform::ScopedLogCapture log;
    // An empty array is a value a list can hold, so this failure comes from the path alone.
    EXPECT_FALSE(platform::PropertyList::writeToFile(Json::array(), orvi::test::pathInHome("")));
    EXPECT_TRUE(log.contains("cannot write"));
}

}  // namespace
