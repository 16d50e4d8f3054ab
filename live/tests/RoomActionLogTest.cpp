// The room's action log: the identity of its records (no token, D1), the ping batches, the volume
// lists, reachability changes, the 30-second summaries on the virtual clock (none while offline),
// engine alarms and page script errors, and the uploads that reach the loopback collector.
#include "foundation/device/OVPingTester.h"
#include "foundation/session/RootClass.h"
#include "live/room/OVBaseLiveViewController.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/tests/LiveRoomFixture.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Telephony.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "testing/Fixtures.h"
#include "testing/loopback/LogCollector.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::Json;

using orvi::test::documentPath;

// The records of a log file, parsed.
std::vector<Json> records(const std::string& file) {
    // A file that is missing gives a stream that fails at once, so it reads as no records, the
    // same as an empty one. Each line must be a complete JSON document, since value() is taken
    // without a check.
    std::ifstream in(documentPath(file));
    std::vector<Json> out;
    for (std::string line; std::getline(in, line);) out.push_back(platform::parseJson(line).value());
    return out;
}

// Trace lines of type 643 share General.log with the records under test, so most tests filter by
// type before they count. The order of the file is kept.
std::vector<Json> ofType(const std::vector<Json>& all, int type) {
    std::vector<Json> out;
    for (const auto& r : all)
        if (r["type"] == type) out.push_back(r);
    return out;
}

// The "msg" field is a string that itself holds JSON, so it needs a second parse. Use this only on
// records whose message is JSON, not on plain trace text.
Json payload(const Json& record) {
    return platform::parseJson(record["msg"].get<std::string>()).value();
}

class Room : public OVBaseLiveViewController {
public:
    using OVBaseLiveViewController::OVBaseLiveViewController;
    // Replaces the base handling of a full ping batch and keeps the batch, so that a test can
    // compare what was handed over with what was logged.
    void pingSummonry(const std::vector<int64_t>& pings) override { summaries.push_back(pings); }
    std::vector<std::vector<int64_t>> summaries;
};

// A room entered without a URL model. A test that needs URL entry sets tempRoomModel on the
// returned copy.
RoomControllerStart roomStart() {
    RoomControllerStart start;
    start.role = 2;
    start.roomModel.room_id = "r9";
    start.roomModel.room_name = "Physics";
    return start;
}

// Each test starts with no session, no log files, a collector of its own and an injected network
// state, because sessions, files, settings and reachability are process-wide and would otherwise
// carry over from the test before.
class RoomActionLog : public ::testing::Test {
protected:
    void SetUp() override {
        RootClass::deleteRoot();
        for (const char* f : {"General.log", "sdkLog.log"}) std::filesystem::remove(documentPath(f));
        collector = orvi::loopback::startLogCollector();
        platform::Settings::shared().set("log", "collectorUrl", collector->url());
        // Refused uploads keep every record in the files; the upload tests accept.
        collector->setMode(orvi::loopback::LogCollector::Mode::Refuse);
        // Uploads depend on reachability, so the state is injected rather than taken from the
        // machine that runs the tests.
        online(true);
    }
    void TearDown() override {
        // The condition is never true, so this simply runs the loop for 0.05 s. Work still queued
        // by the test then finishes before the injected network and the settings are taken away.
        orvi::loopback::runUntil([] { return false; }, 0.05);
        platform::Reachability::shared().clearInjection();
        platform::Telephony::current().reset();
        platform::Settings::shared().clearOverrides();
        RootClass::deleteRoot();
    }
    static void online(bool up) {
        platform::Reachability::shared().inject(platform::ReachabilityFlags{.reachable = up});
    }
    std::shared_ptr<Room> room(const RoomControllerStart& start = roomStart()) {
        return std::make_shared<Room>(start);
    }
    // Started anew in SetUp, so its attempts, uploads and records count from zero in each test.
    std::unique_ptr<orvi::loopback::LogCollector> collector;
};

// The identity is mixed from two sources. With both present, the id comes from the URL model
// ("L-77", not "42") while the name and uuid come from the session ("Ann", not "Guest"). Without a
// session the name falls back to the URL nickname and the uuid is empty.
TEST_F(RoomActionLog, RecordsNameTheUserAndRoomButNeverTheUrlToken) {
    struct Case {
        const char* name;
        bool signedIn;
        bool urlEntry;
        const char* userID;
        const char* userName;
        const char* uuid;
    };
    const Case cases[] = {
        {"signed in", true, false, "42", "Ann", "device-7"},
        {"URL entry, signed in", true, true, "L-77", "Ann", "device-7"},
        {"URL entry, no session", false, true, "L-77", "Guest", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one process: a session saved by an earlier row would give the last row a
        // name and a uuid, and an old file would break the count of one record.
        RootClass::deleteRoot();
        std::filesystem::remove(documentPath("General.log"));
        if (c.signedIn) {
            ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
        }
        auto start = roomStart();
        if (c.urlEntry) {
            OVURLRoomInfoModel url;
            url.login_id = "L-77";
            url.user_nickname = "Guest";
            url.token = "url-token-secret-55";
            start.tempRoomModel = url;
        }
        // The room lives only for this statement. The single record expected below also means that
        // creating and destroying a room writes nothing to General.log.
        room(start)->saveMethodLog("MARK: -[Room enter], 1");
        auto all = records("General.log");
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]["type"], 643);
        EXPECT_EQ(all[0]["level"], 1);
        EXPECT_EQ(all[0]["user_id"], c.userID);
        EXPECT_EQ(all[0]["user_name"], c.userName);
        EXPECT_EQ(all[0]["uuid"], c.uuid);
        EXPECT_EQ(all[0]["room_id"], "r9");
        EXPECT_EQ(all[0]["room_name"], "Physics");
        // The raw text is searched, not the parsed fields, so a token would be found in whatever
        // field or nested message it stood.
        std::ifstream in(documentPath("General.log"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("url-token-secret-55"), std::string::npos);
    }
}

TEST_F(RoomActionLog, TenPingsMakeOneRecordAndAreHandedToTheSummary) {
    auto r = room();
    // Nine samples stay in memory and write nothing; the tenth completes the batch. Fractions are
    // cut off, not rounded: 12.9 is logged as 12 and 10.2 as 10, while -1 passes through
    // unchanged.
    for (float ms : {12.9f, -1.0f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f}) r->addPingSample(ms);
    EXPECT_TRUE(ofType(records("General.log"), 623).empty());
    r->addPingSample(10.2f);
    auto pings = ofType(records("General.log"), 623);
    ASSERT_EQ(pings.size(), 1u);
    const std::vector<int64_t> expected{12, -1, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(payload(pings[0]).get<std::vector<int64_t>>(), expected);
    ASSERT_EQ(r->summaries.size(), 1u);
    EXPECT_EQ(r->summaries[0], expected);
    // The batch is emptied once it is written, so the next sample begins a new ten.
    EXPECT_TRUE(r->pingSamples().empty());
}

// An echo object that sends and never hears back: every request times out.
class SilentEcho : public platform::IcmpPing {
public:
    // Reports a successful start at once, without any network. The address is only a placeholder
    // for the callback.
    void start() override { delegate()->simplePingDidStart("127.0.0.1"); }
    void stop() override { stopped = true; }
    // Reports the packet as sent under a rising sequence number and never reports a reply, which
    // leaves the tester's timeout as the only outcome.
    void sendPing() override { delegate()->simplePingDidSendPacket(next++); }
    uint16_t next = 0;
    bool stopped = false;
};

TEST_F(RoomActionLog, ThePingSamplerPingsTheConfiguredHostUntilStopped) {
    // Declared before the room, so the room is destroyed while the virtual clock is still in
    // place.
    orvi::loopback::VirtualClockScope clock;
    platform::Settings::shared().set("log", "pingHost", "ping.test");
    std::string host;
    std::shared_ptr<SilentEcho> echo;
    // The factory is global and captures host and echo by reference, so it must not outlive this
    // test.
    OVPingTester::setEchoFactory([&](const std::string& h) {
        host = h;
        return echo = std::make_shared<SilentEcho>();
    });
    auto r = room();
    r->startPing();
    clock.advance(11.6);  // ten requests, one a second, each timed out 1.5 s later
    // Cleared before the first ASSERT, which may leave the test early and with it the captured
    // locals. The echo already made stays alive through its shared pointer.
    OVPingTester::setEchoFactory(nullptr);
    EXPECT_EQ(host, "ping.test");
    auto pings = ofType(records("General.log"), 623);
    ASSERT_EQ(pings.size(), 1u);
    // Each timed-out request counts as a sample of -1, so lost pings fill a batch just as answered
    // ones do.
    EXPECT_EQ(payload(pings[0]), Json(std::vector<int>(10, -1)));

    r->stopPing();
    EXPECT_TRUE(echo->stopped);
    EXPECT_FALSE(r->isPinging());
    // At one request a second, sixty more seconds would fill several batches, so an unchanged
    // count shows that sampling has ended.
    const auto before = records("General.log").size();
    clock.advance(60);
    EXPECT_EQ(records("General.log").size(), before);
}

TEST_F(RoomActionLog, ReachabilityChangesSetTheNetworkAndWrite615) {
    auto& phone = platform::Telephony::current();
    // Used by the row with status 1 only: this carrier on WCDMA, a 3G technology, gives code 5, a
    // value the table in CarrierAndGeneration does not cover.
    phone.setCarrier(platform::Carrier{"中国联通", "01"});
    phone.setRadioAccessTechnology(platform::kRadioAccessTechnologyWCDMA);
    struct Case {
        int32_t status;
        int64_t netType;
        int connect;
        int level;
    };
    // Statuses 0 and -1 are treated alike: code 14, connect 0, and level 2 where a working
    // connection is logged at level 1.
    const Case cases[] = {{2, 10, 1, 1}, {1, 5, 2, 1}, {0, 14, 0, 2}, {-1, 14, 0, 2}};
    auto r = room();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::filesystem::remove(documentPath("General.log"));
        r->netWorkStatus(c.status);
        EXPECT_EQ(r->netType(), c.netType);
        auto changes = ofType(records("General.log"), 615);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0]["level"], c.level);
        EXPECT_EQ(payload(changes[0]), (Json{{"connect", c.connect}}));
    }
    // Any other status leaves the network as it was and writes only the trace line.
    std::filesystem::remove(documentPath("General.log"));
    // The code 14 expected next is the one left by the last row, status -1.
    r->netWorkStatus(7);
    EXPECT_EQ(r->netType(), 14);
    EXPECT_TRUE(ofType(records("General.log"), 615).empty());
}

TEST(RoomNetTypeCodes, CarrierAndGeneration) {
    struct Case {
        const char* carrier;
        std::optional<std::string> generation;
        int64_t code;
    };
    // Known carriers take a code for each generation. A known carrier with a missing or unlisted
    // generation falls to 14; an unrecognised carrier gives 15 whatever the generation, even "4G".
    const Case cases[] = {
        {"移动运营商", "4G", 1}, {"联通运营商", "4G", 2},          {"电信运营商", "4G", 3},
        {"移动运营商", "3G", 4}, {"电信运营商", "3G", 6},          {"联通运营商", "2G", 8},
        {"电信运营商", "2G", 9}, {"移动运营商", std::nullopt, 14}, {"移动运营商", "5G", 14},
        {"不能识别", "4G", 15},  {"不能识别", std::nullopt, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoomNetType::cellular(c.carrier, c.generation), c.code)
            << c.carrier << " " << c.generation.value_or("-");
}

TEST_F(RoomActionLog, VolumesGroupByStreamKey) {
    auto r = room();
    // The values of one key stay in order of arrival although another stream comes between them: 3
    // and 4 end up together under "1_2".
    r->addVolumValue(3, "1_2");
    r->addVolumValue(5, "7_8");
    r->addVolumValue(4, "1_2");
    // The first argument is logged as "upload" and the second as "down".
    r->outAveBandwidthSendBandwidth(100, 900);
    r->upload30Log();
    auto band = ofType(records("General.log"), 618);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(payload(band[0]), Json::parse(R"({"band":[{"down":900,"upload":100}],
                                                 "volume":[{"1_2":[3,4]},{"7_8":[5]}]})"));
}

TEST_F(RoomActionLog, SummariesWaitWhileOfflineThenCarryEverySample) {
    orvi::loopback::VirtualClockScope clock;
    auto r = room();
    // Sets the room's own network code to 10 before the injected state goes offline. The samples
    // read that code, so all 24 carry 10.
    r->netWorkStatus(OVBaseLiveViewController::kWifi);
    online(false);
    r->startGetSysInfo();
    r->startGetNetInfo();
    // Half a second later, so that no sample falls on the instant of a summary.
    clock.advance(0.5);
    r->startLog30();
    // The clock now stands at 119 s. Summaries fell due at 30.5, 60.5 and 90.5 s, were held back
    // offline, and kept their samples.
    clock.advance(118.5);
    auto all = records("General.log");
    EXPECT_TRUE(ofType(all, 614).empty());
    EXPECT_TRUE(ofType(all, 646).empty());
    online(true);
    // Reaches 120.5 s, when the fourth summary runs online. System samples every 3 s give 120 / 3
    // = 40, and network samples every 5 s give 120 / 5 = 24.
    clock.advance(1.5);
    all = records("General.log");
    auto system = ofType(all, 614);
    auto net = ofType(all, 646);
    ASSERT_EQ(system.size(), 1u);
    ASSERT_EQ(net.size(), 1u);
    EXPECT_EQ(payload(system[0])["sCpu"].size(), 40u);
    EXPECT_EQ(payload(system[0])["sMem"].size(), 40u);
    EXPECT_EQ(payload(net[0]),
              (Json{{"netType", std::vector<int>(24, 10)}, {"netData", std::vector<int>(24, 3)}}));
    // The next summary holds only what came after.
    clock.advance(30);
    system = ofType(records("General.log"), 614);
    ASSERT_EQ(system.size(), 2u);
    // From 120.5 to 150.5 s the system samples fall at 123, 126, up to 150: ten of them.
    EXPECT_EQ(payload(system[1])["sCpu"].size(), 10u);

    r->stopGetSysInfo();
    r->endGetNetInfo();
    r->endLog30();
    const auto before = records("General.log").size();
    // Long enough for four more summaries, had any of the three timers been left running.
    clock.advance(120);
    EXPECT_EQ(records("General.log").size(), before);
}

TEST_F(RoomActionLog, ANegativeAlarmUploadsBothFiles) {
    collector->setMode(orvi::loopback::LogCollector::Mode::Accept);
    auto r = room();
    // The first argument decides about uploading: zero only writes the alarm to sdkLog.log, with
    // the second argument as its type, and a negative value also sends the files.
    r->onError(0, 301, "jitter");
    ASSERT_EQ(records("sdkLog.log").size(), 1u);
    EXPECT_EQ(records("sdkLog.log")[0]["level"], 1);
    EXPECT_EQ(records("sdkLog.log")[0]["type"], 301);
    EXPECT_EQ(collector->attempts(), 0u);

    r->saveLog(1, 625, std::string(R"({"id":"r9"})"), "General.log");
    r->onError(-2, 404, "no camera");
    // sdkLog.log: 301, 404; General.log: 625 and the check's trace line.
    ASSERT_TRUE(collector->waitForRecords(4, 30.0));
    // The file is emptied only after its upload is accepted, which can be later than the moment
    // the collector has the records, so this needs a wait of its own.
    ASSERT_TRUE(orvi::loopback::runUntil([] { return records("sdkLog.log").empty(); }, 30.0));
    std::vector<int> types;
    for (const auto& rec : collector->records()) types.push_back(rec["type"].get<int>());
    // The two files travel as separate uploads and may arrive in either order.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{301, 404, 625, 643}));
    EXPECT_EQ(collector->uploads().size(), 2u);
}

TEST_F(RoomActionLog, NothingIsUploadedOfflineOrFromAnEmptyFile) {
    auto r = room();
    r->uplog("General.log");  // missing: created empty, not sent
    EXPECT_TRUE(std::filesystem::exists(documentPath("General.log")));
    online(false);
    // A negative alarm would upload at once if online; here it must still reach sdkLog.log, as the
    // last check shows.
    r->onError(-1, 9, "lost");
    r->logCheckUp();
    orvi::loopback::runUntil([] { return false; }, 0.2);
    // Attempts are counted rather than records, since the collector refuses uploads in this test
    // and would hold no records either way.
    EXPECT_EQ(collector->attempts(), 0u);
    EXPECT_EQ(records("sdkLog.log").size(), 1u);
}

TEST_F(RoomActionLog, ScriptErrorsKeepTheWebKitKeysOrTheWholeDictionary) {
    std::vector<Json> hooked;
    // The manager is a singleton and the handler captures a local by reference, so it is cleared
    // below, before the first ASSERT can leave the test.
    OrviLiveUIManager::sharedInstance().setDocumentErrorMsg([&](const Json& d) { hooked.push_back(d); });
    auto r = room();
    const Json withKeys = {{"WKJavaScriptExceptionLineNumber", 12},
                           {"WKJavaScriptExceptionMessage", "x is undefined"},
                           {"NSLocalizedDescription", "A JavaScript exception occurred"}};
    const Json withoutKeys = {{"NSLocalizedDescription", "A JavaScript exception occurred"}};
    r->OrviSdkFLogInfo(withKeys);
    r->OrviSdkFLogInfo(withoutKeys);
    // A null dictionary still reaches the handler, hence three calls, but writes no record, hence
    // two errors.
    r->OrviSdkFLogInfo(Json());
    OrviLiveUIManager::sharedInstance().setDocumentErrorMsg(nullptr);

    EXPECT_EQ(hooked.size(), 3u);
    auto errors = ofType(records("General.log"), 624);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) EXPECT_EQ(e["level"], 2);
    // When the WebKit keys are present only the line and message are kept, and the description is
    // dropped.
    EXPECT_EQ(payload(errors[0]), (Json{{"line", 12}, {"msg", "x is undefined"}}));
    EXPECT_EQ(payload(errors[1]), withoutKeys);
}

TEST_F(RoomActionLog, TheHardwareRecordNamesTheSystemAndEngine) {
    collector->setMode(orvi::loopback::LogCollector::Mode::Accept);
    auto r = room();
    // The record is sent by this call itself: no alarm or summary follows to trigger an upload.
    r->getHardwareInfo();
    ASSERT_TRUE(collector->waitForRecords(1, 30.0));
    const auto hardware = payload(collector->records()[0]);
    EXPECT_EQ(collector->records()[0]["type"], 500);
    // Only the prefix is compared, so the test does not depend on a system version.
    EXPECT_TRUE(hardware["os"].get<std::string>().starts_with("iOS "));
    EXPECT_EQ(hardware["version"], "orvi");
    EXPECT_EQ(hardware["systemName"], "iPhone X");
    EXPECT_FALSE(hardware["versionNum"].get<std::string>().empty());
}

}  // namespace
