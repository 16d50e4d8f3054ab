// Log records: message types of URLs, the record's JSON form and its time text.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/log/MediaEngineFacts.h"
#include "foundation/log/OVHardwareInfoModel.h"
#include "foundation/log/OrviLogParameterModel.h"
#include "foundation/log/OrviLogTools.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "sdk/OrviSDK.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Pins down how log records are classified, filled, written as JSON and stamped with a time. URLs,
// most of them built by two catalogue singletons, go through a type lookup; records come from
// create(), which fills in version and namespace, and are then compared as JSON. The last two
// tests change state of the whole process: the SDK configuration and the TZ variable. The record
// test expects the default namespace "orvi", so it has to run before the test that sets another
// one.
TEST(LogRecordTest, HTTPMessageTypesOfURLs) {
    auto& app = OVOutdoorApiManager::shareInstance();
    auto& room = OVApiRoomInManager::sharedInstance();
    struct Case {
        std::string url;
        int32_t type;
    };
    // Full URLs and bare paths both match, so the type hangs on the path text and not on the host.
    // 10000 is the result when nothing matches, which covers an empty URL too.
    const Case cases[] = {
        {app.chectMinBuildURL(), 0},
        {app.userLoginURL(), 1},
        {"https://api.orvi.example/orvi/api/user/login.do", 1},  // the SDK's sign-in
        {app.userRegiseter(), 3},
        {room.fileTransferURL(), 30},
        {app.pagesearchURL(), 67},
        {app.deletePagesearchURL(), 68},
        {app.roomDeleteRoleURL(), 19},  // never 55: "/join/delete.do" comes first
        {app.videoSelect(), 42},
        {app.sharePosterURL(), 23},
        {"/user/update/info.do", 7},  // does not contain "/user/info.do"
        {"/course/list/info.do", 21},
        {app.creatOrderURL(), 45},
        {app.getUserFunction(), 52},
        {app.payRecord(), 56},
        {app.courseList(), 60},
        {app.editVideo(), 63},
        {room.uploadrequestURL(), 32},
        {room.courseEvaluationURL(), 44},
        {"https://api.orvi.example/orvi/api/course/courseuser/role.do", 51},
        {"/USER/LOGIN.DO", 10000},  // case-sensitive
        {"", 10000},
        {room.clientproducerPushdataURL(), 10000},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed URL tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(OrviLogTools::getHTTPMessageType(c.url), c.type) << c.url;
    EXPECT_EQ(OrviLogTools::getSignoMessageType("x"), 0);
    EXPECT_EQ(OrviLogTools::getMediaMessageType("x"), 0);
}

TEST(LogRecordTest, RecordJsonFormRoundTrips) {
    auto record = OrviLogParameterModel::create();
    EXPECT_EQ(record.versionNum, platform::Bundle::mainBundle().shortVersionString());
    EXPECT_EQ(record.lognamespace, "orvi");
    record.type = 643;
    record.level = 1;
    record.msg = "hello";
    record.user_id = "7";
    platform::Json json = record.toJSONObject();
    // Comparing the whole object makes an extra key fail as well as a missing one. The member
    // lognamespace is written under the key "namespace".
    EXPECT_EQ(json, (platform::Json{{"type", 643},
                                    {"level", 1},
                                    {"user_id", "7"},
                                    {"msg", "hello"},
                                    {"versionNum", platform::Bundle::mainBundle().shortVersionString()},
                                    {"namespace", "orvi"}}));
    EXPECT_FALSE(json.contains("room_name"));  // nil texts are left out
    auto back = OrviLogParameterModel::fromJSONObject(json);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->room_name);
    EXPECT_EQ(back->lognamespace, "orvi");
    EXPECT_EQ(back->type, 643u);
    // JSON of the wrong shape gives an empty result, not a record full of defaults.
    EXPECT_FALSE(OrviLogParameterModel::fromJSONObject(platform::Json::array()));
}

TEST(LogRecordTest, HardwareRecordCarriesTheVersionAndFieldNames) {
    auto hw = OVHardwareInfoModel::create();
    hw.os = "iOS 15.0";
    hw.dpi = 2.5;
    platform::Json json = orvi::modelToJSONObject(hw);
    EXPECT_EQ(json["versionNum"], platform::Bundle::mainBundle().shortVersionString());
    EXPECT_EQ(json["os"], "iOS 15.0");
    // A number that was never set is still written, as 0, while an unset text such as cpu has no
    // key.
    EXPECT_EQ(json["memTotal"], 0);
    EXPECT_EQ(json["dpi"], 2.5);
    EXPECT_FALSE(json.contains("cpu"));
    OVBandInfo band;
    band.ping = "12";
    EXPECT_EQ(orvi::modelToJSONObject(band),
              (platform::Json{
                  {"loss", 0}, {"resolution", 0}, {"fps", 0}, {"band", 0}, {"volume", 0}, {"ping", "12"}}));
}

TEST(LogRecordTest, NamespaceFollowsTheSdkConfiguration) {
    EXPECT_EQ(orvi::mediaEngineNamespace(), "orvi");
    EXPECT_EQ(orvi::mediaEngineVersion(), "");  // no engine runs
    // The namespace is set before init, and a record takes the value that holds when create()
    // runs.
    OrviSDK::setMediaServerNamespace("school-7");
    OrviSDK::init("app-key", 3);
    EXPECT_EQ(orvi::mediaEngineNamespace(), "school-7");
    EXPECT_EQ(OrviLogParameterModel::create().lognamespace, "school-7");
}

TEST(LogRecordTest, TimeIsLocalOnTheTwentyFourHourClock) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-03-05 15:04:05 UTC and a morning time.
    EXPECT_EQ(OrviLogTools::logTime(1709651045000), "2024-03-05 15:04:05");
    // The input ends in 999 ms, yet the text stays at second 05: the fraction is cut off, not
    // rounded up.
    EXPECT_EQ(OrviLogTools::logTime(1709618645999), "2024-03-05 06:04:05");
    setenv("TZ", "CST-8", 1);  // UTC+8 without a zone database
    tzset();
    // POSIX offsets count westward, so CST-8 lies eight hours ahead of UTC and 15:04:05 becomes
    // 23:04:05.
    EXPECT_EQ(OrviLogTools::logTime(1709651045000), "2024-03-05 23:04:05");
    unsetenv("TZ");
    tzset();
}

}  // namespace
