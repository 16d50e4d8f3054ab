// The request layer against the loopback API service over HTTPS and the loopback log collector:
// headers and time-out, the reply rule, the forced return to sign-in, failure records.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/log/OrviLogTools.h"
#include "foundation/session/RootClass.h"
#include "foundation/tests/FoundationFixture.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"

#include <functional>
#include <gtest/gtest.h>
#include <regex>

namespace {

using orvi::loopback::Reply;
using orvi::test::FoundationServiceTest;
using orvi::test::Outcome;

// Drives OVBasePost against loopback servers: a test scripts a reply, posts to it, pumps the main
// run loop until the completion, a notice or a failure record arrives, and then compares what the
// server received with what the caller, the window and the log collector got. Results arrive
// asynchronously, so the checks stand behind a runUntil. ReplyRule runs its rows over one route,
// one window and one collector, so it clears or counts that shared state row by row. The network
// probe and the error texts are checked by direct calls instead.
constexpr const char* kUpdateInfoPath = "/orvi/api/user/update/info.do";  // message type 7

// Adds nothing of its own: gtest lists the tests under this suite name, while the servers, url()
// and the window helpers come from the base fixture.
class RequestLayerTest : public FoundationServiceTest {};

// Two requests go to the same path, so at(0) below is the one with parameters and at(1) the one
// without.
TEST_F(RequestLayerTest, HeadersBodyAndMainThreadCompletion) {
    api.server().on("POST", kUpdateInfoPath, Reply::json({{"errorcode", 0}, {"data", {{"x", 1}}}}));
    Outcome out;
    OVBasePost::postWithParameters({{"user_nickname", "Ann"}}, url(kUpdateInfoPath), out.block());
    // ASSERT rather than EXPECT: the lines below read the reply and the first recorded request,
    // and both need a finished request.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return out.calls == 1; }));
    EXPECT_TRUE(out.onMain);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.reply->at("data").at("x"), 1);
    auto request = api.server().requestsTo(kUpdateInfoPath).at(0);
    EXPECT_EQ(request.header("product_id"), "2");
    // The literal above pins the value on the wire; this check ties the header to the shared room
    // manager, so a change to either one alone shows up.
    EXPECT_EQ(request.header("product_id"), OVApiRoomInManager::sharedInstance().product_id());
    EXPECT_EQ(request.header("version"), platform::Bundle::mainBundle().bundleVersion());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.json(), (platform::Json{{"user_nickname", "Ann"}}));
    // Code 0 is success and must leave the window without a notice.
    EXPECT_TRUE(windowTexts().empty());

    // No parameters: no body at all.
    Outcome none;
    OVBasePost::singlePostWithParameters(nullptr, url(kUpdateInfoPath), none.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return none.calls == 1; }));
    EXPECT_EQ(api.server().requestsTo(kUpdateInfoPath).at(1).body, "");
    // A freshly constructed RequestTimings carries the built-in value, not the one in force while
    // the test runs.
    EXPECT_DOUBLE_EQ(orvi::RequestTimings{}.jsonSeconds, 8.0);  // the default the test shortened
}

// Every outcome of the reply rule, one row each. A row's route replies on the user-update path;
// rows without a server use their own URL. Records are checked after all rows: each row that
// expects one waits for it, and a final sentinel row proves that no other row sent one.
TEST_F(RequestLayerTest, ReplyRule) {
    // In a NoCompletion row the layer deals with the reply itself and does not call back, as for
    // the codes -100, -1 and 40. Such a row has to be awaited by its window text instead.
    enum class Done { Completion, NoCompletion };
    // An empty optional is an expectation too: the loop compares it directly, so an unexpected
    // reply, error, notice or notification fails the row just as a wrong one does.
    struct Row {
        const char* name;
        std::function<void()> arrange;  // scripts the route or the network
        std::string url;                // empty: the API's user-update URL
        Done done;
        std::optional<platform::Json> reply;      // expected in the completion
        std::optional<int> errorCode;             // expected in the completion
        std::optional<std::string> hud;           // text shown in the window
        // When false, the row itself does not look at the collector; the total after the sentinel
        // catches a record that should not have been sent.
        bool record;                              // a failure record reaches the collector
        // For code 40 the object is the text "LoginController" with the stored phone number
        // appended, if there is one: "LoginController13912345678".
        std::optional<std::string> notification;  // object of "changeRootViewController"
    };
    // Returns an action to run later, because the rows share one path and each reply may be
    // scripted just when its row starts. The reply is captured by copy, as the parameter is gone
    // by then.
    auto route = [this](Reply reply) {
        return [this, reply] { api.server().on("POST", kUpdateInfoPath, reply); };
    };
    const platform::Json ok = {{"errorcode", 0}, {"errormsg", "ok"}};
    const platform::Json noCode = {{"data", 1}};
    // Codes 2 and 200002 reach the completion with the whole reply and without a notice, yet still
    // leave a failure record. The text "200002" is accepted as a code, whereas the text "0" in the
    // table is refused and does not pass for success.
    const platform::Json two = {{"errorcode", 2}, {"errormsg", "账号或密码错误"}};
    const platform::Json unbound = {{"errorcode", "200002"}, {"errormsg", "未绑定"}};
    const platform::Json array = {1, 2};

    // Stopping the server leaves a URL without a listener, for which the row expects -1004. Its
    // path differs from the update path, so the record's type, 11 instead of 7, shows that the
    // type follows from the request URL.
    orvi::loopback::HttpServer closed;
    const std::string closedUrl = closed.url("/orvi/api/course/select.do");  // message type 11
    closed.stop();

    // The padding makes the body long enough to break off in the middle. The client has then
    // already connected, which gives -1005 rather than the -1004 of a refused connection.
    Reply dropped = Reply::json({{"errorcode", 0}, {"padding", std::string(4096, 'x')}});
    dropped.dropMidBody = true;
    Reply slow = Reply::json(ok);
    // The row needs a request time-out below these 5 seconds so that the client gives up first,
    // with -1001. With the default of 8 seconds the reply would still arrive as a success.
    slow.delaySeconds = 5;

    // The rows fall into three groups: the reply is handed over whole, the completion comes
    // without a reply, or there is no completion at all. The notice varies as well: -100 shows the
    // service's own text, while -1 shows its number although the reply carries the errormsg "x". A
    // body that is not JSON gives neither reply, error, notice nor record.
    const std::vector<Row> rows = {
        {"0", route(Reply::json(ok)), "", Done::Completion, ok, {}, {}, false, {}},
        // A reply without a code is passed on (its reader decides); one whose code cannot be read
        // is refused, shown with the service's text when it gave one (D12).
        {"absent", route(Reply::json(noCode)), "", Done::Completion, noCode, {}, {}, false, {}},
        {"null",
         route(Reply::json({{"errorcode", nullptr}})),
         "",
         Done::Completion,
         {},
         {},
         "网络异常",
         true,
         {}},
        {"text 0",
         route(Reply::json({{"errorcode", "0"}, {"errormsg", "稍后再试"}})),
         "",
         Done::Completion,
         {},
         {},
         "稍后再试",
         true,
         {}},
        {"2", route(Reply::json(two)), "", Done::Completion, two, {}, {}, true, {}},
        {"200002 as text", route(Reply::json(unbound)), "", Done::Completion, unbound, {}, {}, true, {}},
        {"-100",
         route(Reply::json({{"errorcode", -100}, {"errormsg", "服务器繁忙"}})),
         "",
         Done::NoCompletion,
         {},
         {},
         "服务器繁忙",
         true,
         {}},
        {"-1",
         route(Reply::json({{"errorcode", -1}, {"errormsg", "x"}})),
         "",
         Done::NoCompletion,
         {},
         {},
         "-1",
         true,
         {}},
        {"40 without a phone",
         route(Reply::json({{"errorcode", 40}})),
         "",
         Done::NoCompletion,
         {},
         {},
         "40",
         true,
         "LoginController"},
        {"40 with a phone",
         [&, r = route(Reply::json({{"errorcode", 40}}))] {
             r();
             // The number stays in the user defaults after this row, so the row without a phone
             // has to come before it.
             platform::UserDefaults::standardUserDefaults().setObject("13912345678", "UserDefaultPhoneNum");
         },
         "",
         Done::NoCompletion,
         {},
         {},
         "40",
         true,
         "LoginController13912345678"},
        {"known code",
         route(Reply::json({{"errorcode", 3}})),
         "",
         Done::Completion,
         {},
         {},
         "参数错误",
         true,
         {}},
        {"unknown code",
         route(Reply::json({{"errorcode", 77}})),
         "",
         Done::Completion,
         {},
         {},
         "77",
         true,
         {}},
        {"array", route(Reply::json(array)), "", Done::Completion, array, {}, {}, false, {}},
        {"not JSON",
         route(Reply::text("<html>busy</html>", "text/html")),
         "",
         Done::Completion,
         {},
         {},
         {},
         false,
         {}},
        {"HTTP 500",
         route(Reply::withStatus(500, R"({"errorcode":0})")),
         "",
         Done::Completion,
         {},
         -1011,
         "网络异常",
         true,
         {}},
        {"closed port", [] {}, closedUrl, Done::Completion, {}, -1004, "无法链接到服务器", true, {}},
        {"dropped connection", route(dropped), "", Done::Completion, {}, -1005, "网络连接丢失", true, {}},
        {"time-out", route(slow), "", Done::Completion, {}, -1001, "请求超时", true, {}},
        {"not connected",
         [] { platform::Reachability::shared().inject(platform::ReachabilityFlags::none()); },
         "",
         Done::Completion,
         {},
         -1009,
         "请检查网络连接",
         false,
         {}},
    };

    std::vector<std::string> notified;
    // Registered once for all rows; clearing the list at the start of a row leaves it with that
    // row's notifications.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "changeRootViewController", {}, nullptr, [&](const platform::Notification& n) {
            // An object that is not a text is noted under a marker, so it fails the comparison
            // instead of going unnoticed.
            notified.push_back(n.object.text().value_or("(not a text)"));
        });

    // A running total, since the collector keeps the records of earlier rows: a row waits until
    // the sum so far is reached, not until one record is there.
    size_t expectedRecords = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A text left over from the row before would end the wait of a NoCompletion row at once
        // and spoil the comparison of the notices.
        clearWindow();
        notified.clear();
        row.arrange();
        const std::string target = row.url.empty() ? url(kUpdateInfoPath) : row.url;
        Outcome out;
        // The two ids come back in the failure record, user_device under the name uuid.
        OVBasePost::postWithParameters({{"user_id", "10001"}, {"user_device", "dev-7"}}, target,
                                       [&](auto r, auto e) {
                                           out.block()(std::move(r), std::move(e));
                                           // The network is back before the layer decides on a record: a
                                           // record sent for -1009 would reach the collector.
                                           platform::Reachability::shared().clearInjection();
                                       });
        // Counted before the wait, so that the wait includes this row's own record.
        if (row.record) ++expectedRecords;
        // The caller's result and the record travel separately, so both conditions have to hold
        // before the row is judged.
        ASSERT_TRUE(orvi::loopback::runUntil([&] {
            bool settled = row.done == Done::Completion ? out.calls == 1 : !windowTexts().empty();
            return settled && collector.records().size() >= expectedRecords;
        }));
        // Lets a second completion, notice or notification that should not come still arrive
        // before the counts are compared.
        platform::RunLoop::main().runFor(0.02);
        EXPECT_EQ(out.calls, row.done == Done::Completion ? 1 : 0);
        EXPECT_EQ(out.reply, row.reply);
        // Reduced to the code, with nullopt on both sides when no error was expected and none
        // came.
        EXPECT_EQ(out.error ? std::optional(out.error->code) : std::nullopt, row.errorCode);
        EXPECT_EQ(windowTexts(), row.hud ? std::vector<std::string>{*row.hud} : std::vector<std::string>{});
        EXPECT_EQ(notified, row.notification ? std::vector<std::string>{*row.notification}
                                             : std::vector<std::string>{});
        if (row.record) {
            // The newest record is this row's, because the wait above ended at the total that
            // includes it.
            auto record = collector.records().back();
            EXPECT_EQ(record["type"], row.url.empty() ? 7 : 11);
            EXPECT_EQ(record["level"], 2);
            EXPECT_EQ(record["user_id"], "10001");
            EXPECT_EQ(record["uuid"], "dev-7");
        }
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // Sentinel: one more failure; afterwards exactly the expected records have arrived.
    api.server().on("POST", kUpdateInfoPath, Reply::json({{"errorcode", 9}}));
    Outcome last;
    // No row of the table uses code 9, so the message check below can tell this record from a late
    // one.
    OVBasePost::postWithParameters(platform::Json::object(), url(kUpdateInfoPath), last.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return collector.records().size() >= expectedRecords + 1; }));
    // If a stray record ended the wait early, this gives the sentinel's own record time to arrive
    // too, and the total then comes out one too high.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_EQ(collector.records().size(), expectedRecords + 1);
    EXPECT_NE(collector.records().back()["msg"].get<std::string>().find("\"errorcode\":9"),
              std::string::npos);
}

// Secrets go in on both sides, in the parameters and in the reply. They must be gone from the
// record's message, while the ids and the error code stay readable for whoever reads the log.
TEST_F(RequestLayerTest, FailureRecordIsRedactedAndStampedOnTheTwentyFourHourClock) {
    api.server().on("POST", kUpdateInfoPath,
                    Reply::json({{"errorcode", 7}, {"errormsg", "no"}, {"token", "reply-token-5"}}));
    // user_id is a number here: the record's own field holds it as the text "5", while the
    // parameters quoted inside msg keep the bare 5.
    const platform::Json parameters = {{"user_id", 5},
                                       {"room_id", "r9"},
                                       {"user_device", "dev-x"},
                                       {"user_password", "pw-secret-1"},
                                       {"user_token", "tok-secret-2"},
                                       {"code", "834201"}};
    // The stamp has whole seconds, so the time is taken on both sides of the request. If it starts
    // at 13:05:59 and ends at 13:06:00, the record may carry either text.
    const std::string before = OrviLogTools::logTime();
    Outcome out;
    OVBasePost::postWithParameters(parameters, url(kUpdateInfoPath), out.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return collector.records().size() == 1; }));
    const std::string after = OrviLogTools::logTime();

    auto request = collector.server().requests().at(0);
    EXPECT_EQ(request.header("product_id"), "2");
    // The collector receives batches: even a single record travels as an array of one.
    ASSERT_TRUE(request.json()->is_array());
    EXPECT_EQ(request.json()->size(), 1u);

    platform::Json record = collector.records().at(0);
    EXPECT_EQ(record["type"], 7);
    EXPECT_EQ(record["level"], 2);
    EXPECT_EQ(record["sdk"], "ios");
    EXPECT_EQ(record["user_id"], "5");
    EXPECT_EQ(record["room_id"], "r9");
    EXPECT_EQ(record["room_name"], "");
    EXPECT_EQ(record["uuid"], "dev-x");
    // A missing room name is sent as an empty text, but a missing user name leaves its key out.
    EXPECT_FALSE(record.contains("user_name"));
    EXPECT_EQ(record["versionNum"], platform::Bundle::mainBundle().shortVersionString());
    EXPECT_EQ(record["namespace"], "orvi");
    const std::string time = record["time"];
    // regex_match has to cover the whole text, so a trailing AM or PM would fail here.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d [0-2]\d:[0-5]\d:[0-5]\d)"))) << time;
    EXPECT_TRUE(time == before || time == after) << time;

    const std::string msg = record["msg"];
    EXPECT_EQ(msg.find("pw-secret-1"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("tok-secret-2"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("reply-token-5"), std::string::npos) << msg;
    // The key "code" is matched as a whole name: "errorcode" contains it and must still keep its
    // value, as the next check shows.
    EXPECT_EQ(msg.find("834201"), std::string::npos) << msg;
    EXPECT_NE(msg.find(R"("errorcode":7)"), std::string::npos) << msg;  // "errorcode" is no secret
    EXPECT_NE(msg.find(" error ="), std::string::npos) << msg;
    EXPECT_NE(msg.find(R"("user_id":5)"), std::string::npos) << msg;
}

TEST_F(RequestLayerTest, NonDictionaryParametersAndReplies) {
    // A bare value cannot be a body: refused before any traffic.
    Outcome text;
    OVBasePost::postWithParameters("just text", url(kUpdateInfoPath), text.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return text.calls == 1; }));
    // A refusal before sending still reaches the completion, so a caller waiting for an answer is
    // not left hanging.
    EXPECT_EQ(text.error->code, platform::urlerror::BadURL);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"连接错误"});
    EXPECT_EQ(api.server().requestCount(), 0u);

    // An array is a body; the failure record of a refused one has empty ids.
    api.server().on("POST", kUpdateInfoPath, Reply::json({{"errorcode", 5}}));
    Outcome array;
    OVBasePost::postWithParameters(platform::Json::array({1, 2}), url(kUpdateInfoPath), array.block());
    // The record is sent after the reply has been judged, so once it is here the API server has
    // the request as well.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return collector.records().size() == 1; }));
    EXPECT_EQ(api.server().requestsTo(kUpdateInfoPath).at(0).json(), platform::Json::array({1, 2}));
    auto record = collector.records().at(0);
    // The ids are looked up by key in the parameters, and an array has no keys. They are then sent
    // as empty texts, not left out.
    EXPECT_EQ(record["user_id"], "");
    EXPECT_EQ(record["room_id"], "");
    EXPECT_EQ(record["uuid"], "");

    // Device and token need a dictionary too.
    Outcome refused;
    // The plain call takes an array as a body, but this one has to add user_device and user_token,
    // and an array has no place for named values.
    OVBasePost::postWithParametersHasDeviceAndToken(platform::Json::array(), url(kUpdateInfoPath),
                                                    refused.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return refused.calls == 1; }));
    EXPECT_EQ(refused.error->code, platform::urlerror::BadURL);
}

TEST_F(RequestLayerTest, DeviceAndTokenComeFromTheStoredSession) {
    api.server().on("POST", kUpdateInfoPath, Reply::json({{"errorcode", 0}}));
    Outcome first;
    OVBasePost::postWithParametersHasDeviceAndToken({{"a", 1}}, url(kUpdateInfoPath), first.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return first.calls == 1; }));
    // With no session stored, both keys are still sent, as empty texts.
    EXPECT_EQ(api.server().requestsTo(kUpdateInfoPath).at(0).json(),
              (platform::Json{{"user_device", ""}, {"user_token", ""}, {"a", 1}}));

    RootClass session;
    session.device = "dev-3";
    session.token = "tok-3";
    // Saving is what makes these values visible: the request layer reads the stored session and
    // knows nothing of this local object.
    ASSERT_TRUE(session.saveRoot());
    Outcome second;
    OVBasePost::postWithParametersHasDeviceAndToken({{"user_device", "caller"}}, url(kUpdateInfoPath),
                                                    second.block());
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return second.calls == 1; }));
    // A value given by the caller wins over the session: "caller" stays and dev-3 is not used,
    // while the missing user_token is filled in with tok-3.
    EXPECT_EQ(api.server().requestsTo(kUpdateInfoPath).at(1).json(),
              (platform::Json{{"user_device", "caller"}, {"user_token", "tok-3"}}));
}

TEST_F(RequestLayerTest, GetDeliversRawBytes) {
    api.server().on("GET", "/raw", Reply::text("access_token=abc&x=1"));
    api.server().on("GET", "/empty", Reply::text(""));
    api.server().on("GET", "/gone", Reply::withStatus(404));
    struct Got {
        int calls = 0;
        std::optional<std::string> data;
        std::optional<platform::NetError> error;
    };
    auto get = [&](const std::string& path) {
        Got got;
        OVBasePost::GETWithUrlString(url(path), [&](auto data, auto error) {
            ++got.calls;
            got.data = data;
            got.error = error;
        });
        // EXPECT, because ASSERT returns without a value and cannot stand in a lambda that returns
        // one.
        EXPECT_TRUE(orvi::loopback::runUntil([&] { return got.calls == 1; }));
        return got;
    };
    // The body is form-encoded, not JSON, and must come through unparsed.
    EXPECT_EQ(get("/raw").data, "access_token=abc&x=1");
    auto empty = get("/empty");
    // An empty body arrives as no data and no error, so a caller has to test the data itself and
    // not conclude from the missing error that there is some.
    EXPECT_FALSE(empty.data);
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(api.server().requestsTo("/raw").at(0).header("product_id"), "2");
    auto gone = get("/gone");
    // A 404 ends in the same error, -1011, as the HTTP 500 of the POST table, with the same
    // notice.
    EXPECT_EQ(gone.error->code, platform::urlerror::BadServerResponse);
    // The window was not cleared between the requests, so this single text also shows that /raw
    // and /empty raised no notice.
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"网络异常"});
    // Gives a wrongly sent record time to arrive before the collector is found empty.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(collector.records().empty());  // GETs send no failure record
}

TEST_F(RequestLayerTest, NetworkProbe) {
    auto& settings = platform::Settings::shared();
    auto& reach = platform::Reachability::shared();
    // The probe asks about a configured host; the loopback address is reachable without an outside
    // network.
    settings.set("app", "networkProbeHost", "127.0.0.1");
    EXPECT_TRUE(OVBasePost::hasNetWork());
    struct Case {
        platform::ReachabilityFlags flags;
        bool usable;
    };
    // A connection that must first be set up rules the network out, even when reachable is set.
    // The last case has the same need but is transient, and that makes it usable.
    for (const auto& c :
         {Case{platform::ReachabilityFlags::none(), false}, Case{platform::ReachabilityFlags::wifi(), true},
          Case{platform::ReachabilityFlags::wwan(), true},
          Case{{.reachable = true, .connectionRequired = true}, false},
          Case{{.transientConnection = true, .connectionRequired = true}, true}}) {
        reach.inject(c.flags);
        EXPECT_EQ(OVBasePost::hasNetWork(), c.usable);
    }
    // The last injected flags count as usable, so with them still in place the checks below would
    // get true whatever the host setting.
    reach.clearInjection();
    settings.set("app", "networkProbeHost", "");
    EXPECT_FALSE(OVBasePost::hasNetWork());  // no host: no flags
    settings.set("app", "networkProbeHost", "probe.unmapped.test");
    EXPECT_FALSE(OVBasePost::hasNetWork());  // a name that does not resolve here: no flags
}

TEST_F(RequestLayerTest, ErrorTextsComeFromTheResourcesBundle) {
    // Code 3 has a text in the bundle; 77 and -5 have none and come back as the number itself.
    EXPECT_EQ(OVBasePost::errorMessageText(3), "参数错误");
    EXPECT_EQ(OVBasePost::errorMessageText(77), "77");
    EXPECT_EQ(OVBasePost::errorMessageText(-5), "-5");
    // Neither name yields a bundle: the first leads out of the directory that is searched, the
    // second does not exist there.
    EXPECT_FALSE(OVBasePost::bundleWithName("../resources"));
    EXPECT_FALSE(OVBasePost::bundleWithName("missing.bundle"));
    // Without the bundle the HUD shows no text.
    orvi::loopback::TempHome home;
    platform::Bundle::setMainBundlePath(home.path().string());
    // A missing bundle differs from a missing entry: the result is empty, not the number "3".
    EXPECT_EQ(OVBasePost::errorMessageText(3), "");
    OVBasePost::showErrorMessage(3);
    // The notice itself still appears, as one entry with an empty text.
    EXPECT_EQ(windowTexts(), std::vector<std::string>{""});
    // The main bundle path is shared by the whole process, so it goes back to the default for the
    // tests that follow.
    platform::Bundle::setMainBundlePath("");
}

}  // namespace

namespace {

// An unset or unreachable log collector fails every upload alike: its notice shows (and is logged)
// once per error code; a failing API request still shows its notice every time.
TEST_F(RequestLayerTest, AFailingLogCollectorIsReportedOncePerCause) {
    const platform::Json records = platform::Json::array({{{"type", 1}}});
    // Waits for the completion before returning, so the posts in the loops below run one after
    // another and their notices cannot overlap.
    auto post = [&](const std::string& to) {
        Outcome out;
        OVBasePost::postWithParameters(records, to, out.block());
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return out.calls == 1; }));
    };
    // Two different causes: an empty URL is refused before sending, and on port 9 of the loopback
    // address the connection is expected to fail.
    struct Case {
        const char* collectorUrl;
        const char* notice;
    } cases[] = {{"", "连接错误"}, {"http://127.0.0.1:9/v1/clientproducer/pushdata", "无法链接到服务器"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collectorUrl);
        platform::Settings::shared().set("log", "collectorUrl", c.collectorUrl);
        clearWindow();
        // The address is fetched again for each post, so the setting made above takes effect at
        // once. Three failures of one cause give one notice, and the second case still shows its
        // own although the first has already reported.
        for (int i = 0; i < 3; ++i) post(OVApiRoomInManager::sharedInstance().clientproducerPushdataURL());
        EXPECT_EQ(windowTexts(), std::vector<std::string>{c.notice});
    }
    clearWindow();
    // The same dead port, but an API path: the limit goes by the request's target, so both
    // failures show, although this very cause was already reported for the collector.
    for (int i = 0; i < 2; ++i) post("http://127.0.0.1:9/orvi/api/user/update/info.do");
    EXPECT_EQ(windowTexts(), (std::vector<std::string>{"无法链接到服务器", "无法链接到服务器"}));
}

}  // namespace
