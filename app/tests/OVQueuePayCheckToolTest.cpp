// The order record and the order poller, polling the loopback API service through the client's
// request layer on the virtual clock.
#include "app/payments/OVQueuePayCheckTool.h"

#include "app/payments/OVOrderModel.h"
#include "foundation/session/RootClass.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/net/Settings.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "testing/loopback/FoundationRoutes.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::Reply;
using Code = OVOrderCheckError::Code;

// The scripted handler and the request counts below use this same path, so requests to other
// routes never enter the counts.
constexpr const char* kOrderPath = "/orvi/api/order/select/info.do";

// Pumps the main loop until `done` holds; generous, since sanitizer builds on a busy machine are slow.
bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 30.0) {
    // With a condition that never holds, this simply pumps the loop for the given time; the checks
    // that nothing happens use it that way with 0.05 s.
    return orvi::loopback::runUntil(done, timeoutSeconds);
}

TEST(OVOrderModel, MapsTheReplyAndTakesTheStatusOnlyAsAnIntegerOrIntegralText) {
    // The capture has to exist before the replies are mapped, since the log line checked at the
    // end is written during the mapping.
    platform::ScopedLogCapture logs;
    // This form of parsing keeps the source text of numbers, which is why the fee can come out as
    // "12.60"; a plain floating-point value would lose the trailing zero.
    auto doc = platform::parseJsonDocument(
        R"({"errorcode":0,"order_business_id":77,"order_create_time":"1700000000000",
        "order_id":"9","order_no":"NO-1","order_pay_time":null,"order_status_id":10,"order_subject":"课",
        "order_total_fee":12.60,"order_type_id":1,"order_user_id":"10001","extra":true})");
    ASSERT_TRUE(doc);
    OVOrderModel order = OVOrderModel::fromReply(platform::JsonCursor(*doc));
    EXPECT_EQ(order.order_business_id, "77");
    EXPECT_EQ(order.order_create_time, "1700000000000");
    EXPECT_EQ(order.order_id, "9");
    EXPECT_EQ(order.order_no, "NO-1");
    // A JSON null turns into an empty text, the same as a field that holds "".
    EXPECT_EQ(order.order_pay_time, "");
    EXPECT_EQ(order.order_status_id, 10);
    EXPECT_TRUE(order.isPaid());
    EXPECT_EQ(order.order_subject, "课");
    EXPECT_EQ(order.order_total_fee, "12.60");  // exact text of the number
    EXPECT_EQ(order.order_type_id, "1");
    EXPECT_EQ(order.order_user_id, "10001");

    // Whatever is not an integer, or a text that is wholly one with at most a leading minus, must
    // give 0. Reading only a prefix would be dangerous: "10.5" or "10 " would become 10, which
    // means paid. The twenty-digit values do not fit 64 bits and also give 0 instead of being
    // clamped.
    const std::pair<const char*, int64_t> statuses[] = {
        {R"({"order_status_id":1})", 1},
        {R"({"order_status_id":10})", 10},
        {R"({"order_status_id":"10"})", 10},
        {R"({"order_status_id":"-1"})", -1},
        {R"({"order_status_id":"10.5"})", 0},
        {R"({"order_status_id":"10 "})", 0},
        {R"({"order_status_id":"+10"})", 0},
        {R"({"order_status_id":""})", 0},
        {R"({"order_status_id":"99999999999999999999"})", 0},
        {R"({"order_status_id":10.0})", 0},
        {R"({"order_status_id":null})", 0},
        {R"({"order_status_id":[10]})", 0},
        {R"({"order_status_id":true})", 0},
        {R"({"order_no":"x"})", 0},
        {R"([{"order_status_id":10}])", 0},
        {R"("10")", 0},
        {R"({"order_status_id":99999999999999999999})", 0},
    };
    for (const auto& [text, status] : statuses) {
        auto reply = platform::parseJson(text);
        ASSERT_TRUE(reply) << text;
        EXPECT_EQ(OVOrderModel::fromReply(*reply).order_status_id, status) << text;
    }
    EXPECT_TRUE(logs.contains("order_status_id of type string read as 0"));
    EXPECT_TRUE(OVOrderModel::fromReply(platform::Json::array()).order_no.empty());
}

// The order-information service: replies scripted per order number, in order; when a script runs
// out the order is pending (status 1). Requests are recorded by the server.
class OrderService {
public:
    // The server's threads call into this object: it stops the server before it goes.
    ~OrderService() { api_.server().stop(); }
    // Only a reference is kept, so the ApiService has to outlive this object. In the fixture api
    // is declared before orders and is therefore destroyed after it.
    explicit OrderService(ApiService& api) : api_(api) {
        api_.server().on("POST", kOrderPath, [this](const orvi::loopback::RecordedRequest& request) {
            auto body = request.json();
            std::string orderNo = body && body->is_object() ? body->value("order_no", "") : "";
            // The handler runs on the server's threads while the test may be adding replies, so
            // the lookup, which can insert into the map, needs the lock as well.
            std::lock_guard lock(mu_);
            // An unknown order number gets a new empty queue here and so falls through to the
            // pending reply. A body that is no JSON object is filed under the empty number.
            auto& queue = scripts_[orderNo];
            if (queue.empty())
                return Reply::json({{"errorcode", 0}, {"order_no", orderNo}, {"order_status_id", 1}});
            Reply reply = queue.front();
            queue.pop_front();
            return reply;
        });
    }
    // Replies are appended, so a second call for the same order number extends its script and does
    // not replace it.
    void script(const std::string& orderNo, std::vector<Reply> replies) {
        std::lock_guard lock(mu_);
        for (auto& r : replies) scripts_[orderNo].push_back(std::move(r));
    }
    // Status and errorcode are taken as raw JSON so that a test can send them with a wrong type,
    // such as the text "10.5" or null.
    static Reply status(const std::string& orderNo, platform::Json status, platform::Json errorcode = 0) {
        return Reply::json({{"errorcode", std::move(errorcode)},
                            {"order_no", orderNo},
                            {"order_status_id", std::move(status)}});
    }
    // Read from the server's record and not from the scripts, so polls answered by the default
    // pending reply are listed too, in the order in which they were recorded.
    std::vector<std::string> orderNumbers() const {
        std::vector<std::string> out;
        for (const auto& r : api_.server().requestsTo(kOrderPath))
            out.push_back(r.json().value().value("order_no", ""));
        return out;
    }
    size_t count() const { return api_.server().requestsTo(kOrderPath).size(); }

private:
    ApiService& api_;
    std::mutex mu_;
    std::map<std::string, std::deque<Reply>> scripts_;
};

// What the completion made by record() saw. A repeated report raises calls and overwrites the
// other fields, so tests check calls first.
struct Outcome {
    int calls = 0;
    std::optional<platform::Json> reply;
    std::optional<OVOrderCheckError> error;
    bool onMain = false;
    double at = 0;  // monotonic time of the call
};

// What the poller handed to the request layer and got back, counted outside the fixture so that a
// late reply never reaches a finished test.
struct Traffic {
    std::atomic<uint64_t> sent{0};
    // Transport errors count as well, since they come through the same handler. Replies the
    // request layer keeps to itself do not, so poll() needs another sign of the answer for those.
    std::atomic<uint64_t> answered{0};  // replies the request layer handed on
    std::mutex mu;
    std::vector<std::string> huds;  // texts the poller showed in the window
};

// The poller with its default wiring (the client's request layer and window HUD) against the
// loopback API service, with a signed-in session and a main window.
class PayCheckTest : public ::testing::Test {
protected:
    // The API base, the session and the key window are in place before the poller is made, because
    // its default wiring sends real requests and shows its texts on that window. The start time is
    // taken last but one, so the times that tests measure from it are the seconds they advanced
    // the virtual clock.
    void SetUp() override {
        api.useAsApiBase();
        collector.useAsCollector();
        window->makeKeyAndVisible();
        RootClass session;
        session.token = "tok-1";
        session.device = "dev-1";
        ASSERT_TRUE(session.saveRoot());
        refreshToken = platform::NotificationCenter::defaultCenter().addObserverForName(
            "MineControllerRefresh", {}, nullptr, [this](const platform::Notification& n) {
                ++refreshes;
                EXPECT_TRUE(n.object.empty());
            });
        start = platform::Clock::shared().monotonic();
        tool = std::make_unique<OVQueuePayCheckTool>(wiring());
    }
    // The observer captures the fixture while the notification centre is shared by the whole
    // process. Left registered, it would be called on a destroyed fixture by a later test's
    // payment.
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(refreshToken); }

    // The default wiring, counted.
    OVPayCheckWiring wiring() {
        OVPayCheckWiring w = OVQueuePayCheckTool::defaultWiring();
        // The capture copies the default function before the assignment replaces it, so inner is
        // the real request layer and not this wrapper. The lambdas hold the shared Traffic and
        // never the fixture.
        w.queryOrder = [inner = w.queryOrder, traffic = traffic](const std::string& orderNo,
                                                                 OVPayCheckWiring::ReplyHandler handler,
                                                                 OVPayCheckWiring::KeptHandler kept) {
            ++traffic->sent;
            inner(
                orderNo,
                [traffic, handler](std::optional<platform::Json> reply,
                                   std::optional<platform::NetError> error) {
                    EXPECT_TRUE(platform::DispatchQueue::main()->isCurrent());
                    handler(std::move(reply), std::move(error));
                    // Counted only after the handler has returned, so a test that sees the number
                    // rise also sees what the handler did on the main loop.
                    ++traffic->answered;
                },
                std::move(kept));
        };
        w.showWindowHUD = [inner = w.showWindowHUD, traffic = traffic](const std::string& text) {
            {
                // The lock covers just the list; it is released before the real HUD code is
                // called.
                std::lock_guard lock(traffic->mu);
                traffic->huds.push_back(text);
            }
            inner(text);
        };
        return w;
    }
    std::vector<std::string> huds() {
        std::lock_guard lock(traffic->mu);
        return traffic->huds;
    }
    // Texts of the HUDs now shown on the main window.
    std::vector<std::string> windowTexts() const {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::HUDsForView(*window)) texts.push_back(hud->labelText());
        return texts;
    }
    // This sees every message on the window, including those of the request layer itself, whereas
    // huds() lists only what went through the poller's wiring.
    bool windowShows(const std::string& text) const {
        auto texts = windowTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    OVQueuePayCheckTool::Block record(Outcome& out) {
        // The Outcome is captured by reference, so it has to stay alive until its chain has
        // reported or been cancelled.
        return [&out](const std::optional<platform::Json>& reply,
                      const std::optional<OVOrderCheckError>& error) {
            ++out.calls;
            out.reply = reply;
            out.error = error;
            out.onMain = platform::DispatchQueue::main()->isCurrent();
            out.at = platform::Clock::shared().monotonic();
        };
    }

    // One poll: once the worker waits, let the interval pass and wait for the request's answer
    // (or for `answered`, when the request layer keeps the reply to itself).
    void poll(const std::function<bool()>& answered = {}) {
        // Counts the waits expected over the whole test. The third call, for example, needs
        // waitsBegun() to reach 3, advances one second and then waits for answered to reach 3.
        // Advancing before the worker waits would spend the second on nothing, and the wait begun
        // afterwards would never end. A wait consumed outside this helper is not in the count.
        ++polls;
        ASSERT_TRUE(runUntil([&] { return tool->waitsBegun() >= polls; })) << "no wait for poll " << polls;
        clock.advance(1.0);
        ASSERT_TRUE(runUntil(answered ? answered : [&] { return traffic->answered >= polls; }))
            << "no answer to poll " << polls;
    }
    // Lets virtual and real time pass and checks that nothing more is asked.
    void expectQuiet(size_t requests) {
        // Each round gives one virtual second, a full poll interval, and then 0.05 s of real time
        // in which the server's threads and the main loop can act. The expected number is the
        // total since the fixture was set up, not an increase.
        for (int i = 0; i < 3; ++i) {
            clock.advance(1.0);
            runUntil([] { return false; }, 0.05);
        }
        EXPECT_EQ(orders.count(), requests);
    }

    orvi::loopback::VirtualClockScope clock;
    platform::ScopedLogCapture logs;
    ApiService api;
    orvi::loopback::LogCollector collector;
    OrderService orders{api};
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<Traffic> traffic = std::make_shared<Traffic>();
    uint64_t polls = 0;
    int refreshes = 0;
    platform::NotificationCenter::Token refreshToken = 0;
    double start = 0;
    // Declared last and so destroyed first, while the clock, the service and the window that the
    // poller works with still exist.
    std::unique_ptr<OVQueuePayCheckTool> tool;
};

TEST_F(PayCheckTest, PaidAtTheFirstReplyAfterOneSecond) {
    orders.script("NO-1", {OrderService::status("NO-1", 10)});
    Outcome out;
    uint64_t id = tool->checkOrder("NO-1", record(out));
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(runUntil([&] { return tool->waitsBegun() == 1; }));
    // Stops short of the one-second interval; the 0.1 further down completes it. The real-time
    // pump in between gives a request sent too early the chance to show up.
    clock.advance(0.9);
    runUntil([] { return false; }, 0.05);
    EXPECT_EQ(orders.count(), 0u);  // the request goes only after the wait
    clock.advance(0.1);
    ASSERT_TRUE(runUntil([&] { return out.calls == 1; }));

    EXPECT_TRUE(out.onMain);
    EXPECT_FALSE(out.error);
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->at("order_status_id"), 10);
    EXPECT_NEAR(out.at - start, 1.0, 1e-9);
    EXPECT_EQ(huds(), std::vector<std::string>{"充值成功"});
    EXPECT_TRUE(windowShows("充值成功"));
    EXPECT_EQ(refreshes, 1);
    auto request = api.server().requestsTo(kOrderPath).at(0).json().value();
    EXPECT_EQ(request,
              (platform::Json{{"user_device", "dev-1"}, {"user_token", "tok-1"}, {"order_no", "NO-1"}}));

    // Three more seconds pass without a request, so a reported payment really ends the chain.
    expectQuiet(1);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(tool->waitsBegun(), 1u);
    EXPECT_FALSE(tool->cancel(id));  // already ended
}

TEST_F(PayCheckTest, PendingThenPaidAsksEverySecondAndReportsOnce) {
    orders.script("NO-2", {OrderService::status("NO-2", 1), OrderService::status("NO-2", 1),
                           OrderService::status("NO-2", 10)});
    Outcome out;
    tool->checkOrder("NO-2", record(out));
    poll();
    poll();
    // Pending replies leave no trace for the user: no completion, no text and no refresh.
    EXPECT_EQ(out.calls, 0);
    EXPECT_TRUE(huds().empty());
    EXPECT_EQ(refreshes, 0);
    poll();
    ASSERT_TRUE(runUntil([&] { return out.calls == 1; }));
    // Three polls, each after its own one-second wait, put the report at 3.0 s.
    EXPECT_NEAR(out.at - start, 3.0, 1e-9);
    EXPECT_EQ(orders.count(), 3u);
    EXPECT_EQ(huds().size(), 1u);
    EXPECT_EQ(refreshes, 1);
    expectQuiet(3);
    EXPECT_EQ(out.calls, 1);
}

// Replies that are no payment lead to the next poll; the next reply pays the order.
TEST_F(PayCheckTest, ErrorRepliesWrongTypesAndTransportErrorsPollOn) {
    // The body itself would pay the order; only the broken connection keeps it from counting.
    Reply cut = OrderService::status("x", 10);
    cut.dropMidBody = true;
    // The rows about the errorcode carry status 10 on purpose: a poller that looked at the status
    // alone would report after the first poll and fail the check for zero calls.
    const std::pair<const char*, Reply> notPaid[] = {
        {"errorcode 2 with status 10", OrderService::status("a", 10, 2)},
        {"errorcode 200002 with status 10", OrderService::status("b", 10, 200002)},
        {"refused errorcode", OrderService::status("c", 10, 5)},
        {"status as a text that is no whole number", OrderService::status("d", "10.5")},
        {"status as a fraction", OrderService::status("e", 10.0)},
        {"status null", OrderService::status("f", nullptr)},
        {"status missing", Reply::json({{"errorcode", 0}})},
        {"errorcode as an object", OrderService::status("g", 10, platform::Json::object())},
        // Only the integer 0 is success (D12).
        {"errorcode as the text 0", OrderService::status("h", 10, "0")},
        {"errorcode null", OrderService::status("i", 10, nullptr)},
        {"errorcode missing", Reply::json({{"order_no", "j"}, {"order_status_id", 10}})},
        {"a JSON array", Reply::json(platform::Json::array({{{"order_status_id", 10}}}))},
        {"not JSON", Reply::text("<html>busy</html>", "text/html")},
        {"HTTP 500", Reply::withStatus(500, "oops")},
        {"connection cut mid-body", cut},
    };
    // The completions hold references to the outcomes. Keeping each one on the heap means that
    // growing the vector moves pointers only and those references stay valid.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    for (const auto& [what, reply] : notPaid) {
        std::string orderNo = std::string("NO-") + what;
        // The refused reply comes first and a paid one second, so every row needs exactly two
        // polls. The description is part of the order number, which gives each row its own script.
        orders.script(orderNo, {reply, OrderService::status(orderNo, 10)});
        outcomes.push_back(std::make_unique<Outcome>());
        tool->checkOrder(orderNo, record(*outcomes.back()));
        poll();
        EXPECT_EQ(outcomes.back()->calls, 0) << what;
        poll();
        ASSERT_TRUE(runUntil([&] { return outcomes.back()->calls == 1; })) << what;
        EXPECT_FALSE(outcomes.back()->error) << what;
        // The refused replies do not carry this order number, so the match shows that the second
        // reply ended the chain.
        EXPECT_EQ(outcomes.back()->reply->at("order_no"), orderNo) << what;
    }
    // Fifteen rows at two polls each make 30 requests and 15 refreshes. A silent retry anywhere
    // would raise the first number.
    EXPECT_EQ(orders.count(), 2 * std::size(notPaid));
    EXPECT_EQ(refreshes, static_cast<int>(std::size(notPaid)));
    EXPECT_TRUE(logs.contains("is not a payment"));
}

TEST_F(PayCheckTest, RequestLayerKeepingTheReplyEndsTheChain) {
    // The request layer shows its own message (the reply's text for -100, the code for -1 and 40).
    const std::pair<int64_t, const char*> kept[] = {{-100, "订单查询失败"}, {-1, "-1"}, {40, "40"}};
    for (const auto& [code, shown] : kept) {
        std::string orderNo = "NO-" + std::to_string(code);
        // The status says paid here too, yet a kept reply must end the chain without announcing a
        // payment.
        orders.script(
            orderNo,
            {Reply::json({{"errorcode", code}, {"errormsg", "订单查询失败"}, {"order_status_id", 10}})});
        Outcome out;
        // After the move below, the completion is the only owner of this value, so the weak
        // pointer expires exactly when the last copy of the completion is destroyed.
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        auto block = record(out);
        tool->checkOrder(orderNo, [block, held = std::move(held)](const auto& reply, const auto& error) {
            block(reply, error);
        });
        // Requests add up over the three codes, so each round compares with its own starting
        // count. The new chain cannot have sent anything yet, as the clock has not moved.
        size_t before = orders.count();
        // A kept reply never raises answered, so the default condition would time out. The message
        // on the window is the sign that the reply has arrived.
        poll([&, shown = std::string(shown)] { return windowShows(shown); });
        expectQuiet(before + 1);
        // The caller hears of it, so that its own wait ends too.
        ASSERT_EQ(out.calls, 1) << code;
        EXPECT_FALSE(out.reply) << code;
        ASSERT_TRUE(out.error) << code;
        EXPECT_EQ(out.error->code, OVOrderCheckError::Code::Kept) << code;
        EXPECT_EQ(out.error->polls, 1) << code;
        EXPECT_TRUE(watch.expired()) << code;  // the chain and its completion are gone
    }
    // The messages seen above came from the request layer; the poller itself showed nothing.
    EXPECT_TRUE(huds().empty());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(PayCheckTest, NoNetworkKeepsAskingUntilTheServiceAnswers) {
    // The API host on a port where nothing listens: every poll fails to connect, and the next one
    // goes a second later.
    orvi::loopback::HttpServer gone;
    // The server is started only to obtain a port and is stopped at once, which leaves an address
    // that refuses connections.
    platform::Settings::shared().set("app", "apiBaseProduction", gone.baseUrl() + "/");
    gone.stop();
    orders.script("NO-net", {OrderService::status("NO-net", 10)});
    Outcome out;
    tool->checkOrder("NO-net", record(out));
    // A failed connection still reaches the handler as an error, so the default condition of
    // poll() holds, although the service records no request.
    for (int i = 0; i < 3; ++i) poll();
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(orders.count(), 0u);
    // The address changes while the chain is running, and its next poll already goes to the
    // working service.
    api.useAsApiBase();
    poll();
    ASSERT_TRUE(runUntil([&] { return out.calls == 1; }));
    // Three failed polls and one answered make four one-second waits.
    EXPECT_NEAR(out.at - start, 4.0, 1e-9);
    EXPECT_EQ(refreshes, 1);
    expectQuiet(1);
}

TEST_F(PayCheckTest, TwoOrdersAlternateAndEachIsReportedWhenItIsPaid) {
    orders.script(
        "A", {OrderService::status("A", 1), OrderService::status("A", 1), OrderService::status("A", 10)});
    orders.script("B", {OrderService::status("B", 1), OrderService::status("B", 10)});
    Outcome a, b;
    tool->checkOrder("A", record(a));
    tool->checkOrder("B", record(b));
    // Both chains share one worker with one wait at a time, so seconds 1 to 5 serve A, B, A, B, A.
    // B's second reply pays it at 4 and A's third pays it at 5.
    for (int i = 0; i < 5; ++i) poll();
    ASSERT_TRUE(runUntil([&] { return a.calls == 1 && b.calls == 1; }));
    EXPECT_EQ(orders.orderNumbers(), (std::vector<std::string>{"A", "B", "A", "B", "A"}));
    EXPECT_NEAR(b.at - start, 4.0, 1e-9);  // each order is asked about every two seconds
    EXPECT_NEAR(a.at - start, 5.0, 1e-9);
    EXPECT_EQ(b.reply->at("order_no"), "B");
    EXPECT_EQ(a.reply->at("order_no"), "A");
    EXPECT_EQ(huds().size(), 2u);
    EXPECT_EQ(refreshes, 2);
    expectQuiet(5);
}

TEST_F(PayCheckTest, CancelStopsTheChainAndReleasesTheCompletion) {
    Outcome out;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    auto block = record(out);
    uint64_t id = tool->checkOrder(
        "NO-c", [block, held = std::move(held)](const auto& r, const auto& e) { block(r, e); });
    poll();
    EXPECT_EQ(orders.count(), 1u);
    // Scripted after the pending reply has been used up: if the cancelled chain polled once more
    // it would be told of a payment, and the zero calls below would fail.
    orders.script("NO-c", {OrderService::status("NO-c", 10)});
    EXPECT_TRUE(tool->cancel(id));
    // Only the first cancel finds a live chain; a second one with the same id reports false and
    // does nothing more.
    EXPECT_FALSE(tool->cancel(id));
    expectQuiet(1);
    EXPECT_EQ(out.calls, 0);
    // The last copy of the completion may be dropped a little later on another thread, so its
    // release is waited for and not checked at once.
    ASSERT_TRUE(runUntil([&] { return watch.expired(); }));

    // Cancelled while the worker waits: no request at all, and other chains go on.
    Outcome other, gone;
    orders.script("NO-d", {OrderService::status("NO-d", 10)});
    // Taken once the first chain is gone, so that a wait it had begun is already in the number and
    // the two waits below can be told apart.
    uint64_t waits = tool->waitsBegun();
    uint64_t waiting = tool->checkOrder("NO-e", record(gone));
    tool->checkOrder("NO-d", record(other));
    // NO-e was queued first, so this is its wait, and the cancel that follows hits it in the
    // middle of the interval.
    ASSERT_TRUE(runUntil([&] { return tool->waitsBegun() == waits + 1; }));
    EXPECT_TRUE(tool->cancel(waiting));
    clock.advance(1.0);  // the cancelled chain's wait ends and sends nothing
    ASSERT_TRUE(runUntil([&] { return tool->waitsBegun() == waits + 2; }));
    clock.advance(1.0);  // the other chain's poll
    ASSERT_TRUE(runUntil([&] { return other.calls == 1; }));
    // NO-e is absent: its wait took a turn of the worker but no request came of it, and NO-d was
    // polled in the turn after that.
    EXPECT_EQ(orders.orderNumbers(), (std::vector<std::string>{"NO-c", "NO-d"}));
    EXPECT_EQ(gone.calls, 0);
}

TEST_F(PayCheckTest, AfterTheLastAllowedPollTheCallerHearsStillPending) {
    Outcome out;
    // Without a script each reply is the default pending one, so only the limit on polls can end
    // this chain.
    tool->checkOrder("NO-slow", record(out));
    // 119 pending replies must not report anything yet; the 120th poll is the last one allowed and
    // brings the error.
    for (int i = 0; i < 119; ++i) poll();
    EXPECT_EQ(out.calls, 0);
    poll();
    ASSERT_TRUE(runUntil([&] { return out.calls == 1; }));
    EXPECT_TRUE(out.onMain);
    EXPECT_FALSE(out.reply);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, Code::StillPending);
    EXPECT_EQ(out.error->polls, 120);
    // The tolerance is wider than in the other tests, which leaves room for rounding over 120
    // steps of the clock.
    EXPECT_NEAR(out.at - start, 120.0, 1e-6);
    EXPECT_TRUE(huds().empty());
    EXPECT_EQ(refreshes, 0);
    expectQuiet(120);
}

TEST_F(PayCheckTest, EmptyOrderNumberIsRefusedWithoutARequest) {
    Outcome out;
    // An id of 0 stands for a refused order, which is why the first test checks that a real chain
    // gets another value.
    EXPECT_EQ(tool->checkOrder("", record(out)), 0u);
    EXPECT_EQ(out.calls, 0);  // reported on the main loop, not inside the call
    ASSERT_TRUE(runUntil([&] { return out.calls == 1; }));
    EXPECT_TRUE(out.onMain);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, Code::EmptyOrderNumber);
    // With neither a number nor a completion there is nobody to tell, and the call must still
    // return 0 without trying to call an empty block.
    EXPECT_EQ(tool->checkOrder("", nullptr), 0u);
    expectQuiet(0);
    // The refusal happens before the order reaches the worker, so not even a wait begins.
    EXPECT_EQ(tool->waitsBegun(), 0u);
    EXPECT_TRUE(logs.contains("empty order number"));
}

TEST_F(PayCheckTest, WithoutACompletionThePaymentIsStillAnnounced) {
    orders.script("NO-n", {OrderService::status("NO-n", 10)});
    tool->checkOrder("NO-n", nullptr);
    poll();
    // With no completion to watch, the refresh notification serves as the sign that the payment
    // was handled.
    ASSERT_TRUE(runUntil([&] { return refreshes == 1; }));
    EXPECT_EQ(huds(), std::vector<std::string>{"充值成功"});
}

TEST(OVQueuePayCheckTool, SharedInstanceIsCreatedOnceWithASerialQueue) {
    // Each thread writes its own slot of a vector that keeps its size, so no lock is needed; the
    // joins come before the first read.
    std::vector<OVQueuePayCheckTool*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &OVQueuePayCheckTool::sharedInstance(); });
    }
    for (auto& t : threads) t.join();
    // Threads racing for the first use must all receive the same address; a second instance would
    // show up as a differing pointer.
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(OVQueuePayCheckTool::sharedInstance().payQueue()->name(), "OVQueuePayCheckTool.payQueue");
}

}  // namespace
