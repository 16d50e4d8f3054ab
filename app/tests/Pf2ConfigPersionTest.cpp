// The profile's choice data: sex texts, area texts from the service's list and its cache file,
// the picker data, and the records.
#include "app/profile/LocationModel.h"
#include "app/profile/OVConfigPersion.h"
#include "app/profile/SexModel.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/PropertyList.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Lookups run against the loopback service and the cache file, which both outlast a single
// OVConfigPersion. A second object therefore stands for a later run of the app, and the request
// count tells whether the service was asked or the list was already at hand.
class Pf2ConfigPersionTest : public ProfileTest {
protected:
    static constexpr const char* kConfigPath = "/orvi/config/select.do";

    // Every text one lookup delivers, after its request (if any) was answered.
    std::vector<std::string> lookUp(OVConfigPersion& config, int64_t id) {
        // The block writes to this local by reference, so its calls have to be over before the
        // function returns; the wait below sees to that when a request is involved.
        std::vector<std::string> texts;
        const size_t before = count(kConfigPath);
        config.getAreaNameWithId(id, [&](const std::string& text) { texts.push_back(text); });
        // Either sign means that an answer is still to come: the request is already counted, or
        // the object has no list yet. When the list is in memory or in the file, the block has run
        // by now and no wait is needed. The extra 0.3 seconds let the reply travel from the
        // service to the block.
        if (count(kConfigPath) > before || !config.locationArray()) {
            waitFor(kConfigPath, before + 1);
            platform::RunLoop::main().runFor(0.3);
        }
        return texts;
    }
    static void writeFile(const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a lookup reads it. Binary mode keeps the bytes as given, which matters for the
        // damaged files.
        std::ofstream(OVConfigPersion::cacheFilePath(), std::ios::binary) << bytes;
    }
};

TEST_F(Pf2ConfigPersionTest, SexTexts) {
    OVConfigPersion config;
    const std::pair<int64_t, const char*> cases[] = {
        {1, "男"}, {2, "女"}, {0, "选择"}, {3, "选择"}, {-1, "选择"}};
    for (const auto& [id, text] : cases) {
        // Collecting into a vector checks the number of calls as well as the text: the block has
        // to run exactly once per id, also for the ids that fall back to "选择".
        std::vector<std::string> got;
        config.getSexWith(id, [&](const std::string& t) { got.push_back(t); });
        EXPECT_EQ(got, std::vector<std::string>{text}) << id;
    }
    config.getSexWith(1, nullptr);  // no block: nothing
}

TEST_F(Pf2ConfigPersionTest, TheFirstLookupAsksOnceAndCachesTheListForLaterRuns) {
    {
        // The inner scope ends this object and the list it holds, so the second object below has
        // nothing but the file to work from.
        OVConfigPersion config;
        EXPECT_EQ(lookUp(config, 110101), std::vector<std::string>{"北京市 东城区"});
        ASSERT_EQ(count(kConfigPath), 1u);
        const auto body = bodies(kConfigPath)[0];
        EXPECT_EQ(body["type"], "2");
        EXPECT_EQ(body["user_token"], "tok-loopback-1");
        // 440000 has no parent, so its name stands alone, while 110101 above has its parent's name
        // in front. The list is in memory by now, and the request count stays at 1.
        EXPECT_EQ(lookUp(config, 440000), std::vector<std::string>{"广东省"});
        EXPECT_EQ(count(kConfigPath), 1u);
    }
    const auto file = platform::FileManager::readFile(OVConfigPersion::cacheFilePath());
    ASSERT_TRUE(file.ok());
    EXPECT_NE(file.value().find("<plist"), std::string::npos);
    // The file holds the service's whole list, not just the entries looked up so far; otherwise
    // 440305 could not be found after the restart.
    EXPECT_EQ(platform::PropertyList::fromData(file.value()), loopback::ApiService::defaultAreas());

    // After a restart the file serves.
    OVConfigPersion again;
    EXPECT_EQ(lookUp(again, 440305), std::vector<std::string>{"深圳市 南山区"});
    EXPECT_EQ(count(kConfigPath), 1u);
}

TEST_F(Pf2ConfigPersionTest, TheSearchDeliversEachMatch) {
    // Ids 1, 2 and 3 form a chain, so id 3 shows where the search stops: "市 县", without "省". The
    // entry with quoted ids has to match the numbers 5 and 1, and the two entries that are not
    // objects have to be passed over without ending the search.
    writeFile(*platform::PropertyList::toXml(platform::Json::parse(R"([
        {"id": 1, "parent_id": 0, "name": "省"},
        {"id": 2, "parent_id": 1, "name": "市"},
        {"id": 3, "parent_id": 2, "name": "县"},
        {"id": 4, "parent_id": 0, "name": "甲"},
        {"id": 4, "parent_id": 0, "name": "乙"},
        {"id": "5", "parent_id": "1", "name": 12},
        {"id": 6, "parent_id": 99, "name": "孤"},
        "not an entry", 7])")));
    OVConfigPersion config;
    const struct {
        int64_t id;
        std::vector<std::string> texts;
    } cases[] = {
        {1, {"省"}},       {2, {"省 市"}}, {3, {"市 县"}},  // only the direct parent
        {4, {"甲", "乙"}},                                  // two matches, twice
        {5, {"省 12"}},                                     // numbers as the service may send them
        {6, {}},                                            // a parent that is not in the list
        {42, {}},                                           // no match
    };
    for (const auto& c : cases) EXPECT_EQ(lookUp(config, c.id), c.texts) << c.id;
    // No request at all: the texts come from the written file and not from the service's own
    // areas.
    EXPECT_EQ(count(kConfigPath), 0u);
}

TEST_F(Pf2ConfigPersionTest, ACacheFileThatIsNotAListCountsAsAbsent) {
    const std::string cases[] = {
        *platform::PropertyList::toXml(platform::Json::parse(R"({"id": 1, "parent_id": 0, "name": "省"})")),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>id</key>",  // cut short
        "not a property list",
    };
    size_t asked = 0;
    for (const auto& bytes : cases) {
        // The bad bytes are written anew on each pass, because a successful lookup replaces the
        // file with the service's list. The config is new as well, since a list once loaded would
        // hide the file.
        writeFile(bytes);
        OVConfigPersion config;
        EXPECT_EQ(lookUp(config, 330106), std::vector<std::string>{"杭州市 西湖区"});
        EXPECT_EQ(count(kConfigPath), ++asked);
    }
}

TEST_F(Pf2ConfigPersionTest, AReplyThatIsNotAListIsNeitherKeptNorSearched) {
    api.server().on("POST", kConfigPath,
                    loopback::Reply::json({{"errorcode", 0}, {"id", 1}, {"name", "省"}}));
    OVConfigPersion config;
    // The reply is accepted (errorcode 0) and looks like an area with id 1, so searching it by
    // mistake would deliver a text for this very id.
    EXPECT_TRUE(lookUp(config, 1).empty());
    EXPECT_FALSE(config.locationArray());
    EXPECT_FALSE(std::filesystem::exists(OVConfigPersion::cacheFilePath()));
    // A refusal too; the next lookup asks again.
    api.server().on("POST", kConfigPath, loopback::Reply::json({{"errorcode", 3}, {"errormsg", "参数错误"}}));
    EXPECT_TRUE(lookUp(config, 1).empty());
    EXPECT_EQ(count(kConfigPath), 2u);
    EXPECT_FALSE(config.locationArray());
}

TEST_F(Pf2ConfigPersionTest, PickerDataAndRecords) {
    OVConfigPersion config;
    std::optional<OVConfigPersion::ModelDic> dic;
    config.getModelDicWithDic(platform::Json::array(), [&](const OVConfigPersion::ModelDic& d) { dic = d; });
    // The block has to run before getModelDicWithDic returns, as nothing here waits for it. An
    // empty list still gives two components, just without data.
    ASSERT_TRUE(dic);
    EXPECT_EQ(dic->componentNum, 2);
    EXPECT_TRUE(dic->compoentDataArray.empty());
    config.getModelDicWithDic(
        platform::Json::parse(
            R"([{"name": "北京", "ids": 1, "cities": [{"name": "东城"}], "extra": 9}, "x"])"),
        [&](const OVConfigPersion::ModelDic& d) { dic = d; });
    // The "x" is not dropped but becomes a record with an empty name, so positions in the result
    // match those in the input. The cities stay plain JSON, and the unknown key "extra" does no
    // harm.
    ASSERT_EQ(dic->compoentDataArray.size(), 2u);
    EXPECT_EQ(dic->compoentDataArray[0].name, "北京");
    EXPECT_EQ(dic->compoentDataArray[0].ids, 1);
    EXPECT_EQ(dic->compoentDataArray[0].cities, platform::Json::parse(R"([{"name": "东城"}])"));
    EXPECT_EQ(dic->compoentDataArray[1].name, "");

    auto area = LocationModel::locationModelWithDic(
        platform::Json::parse(R"({"id": 110101, "parent_id": "110100", "name": "东城区"})"));
    EXPECT_EQ(area.ids, 110101);
    EXPECT_EQ(area.parent_id, 110100);
    EXPECT_EQ(area.name, "东城区");
    // The archive round trip has to bring back numbers, also for parent_id, which came in as the
    // string "110100".
    auto kept =
        platform::KeyedUnarchiver::unarchiveJson<LocationModel>(platform::KeyedArchiver::archivedJson(area));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ids, 110101);
    EXPECT_EQ(kept->parent_id, 110100);
    EXPECT_EQ(kept->name, "东城区");
    auto sex = SexModel::sexModelWithDic(platform::Json::parse(R"({"name": "女", "id": 2})"));
    EXPECT_EQ(sex.ids, 2);
    EXPECT_EQ(sex.name, "女");
}

}  // namespace
}  // namespace orvi::test
