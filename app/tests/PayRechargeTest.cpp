// The coin top-up: the packs, the exact order body, the store payment, the poll and the new
// balance; store failures by code; orders that must not be paid; the notes' links; a purchase
// left unfinished by the last run.
#include "app/payments/OVBalanceTableViewController.h"
#include "app/payments/OVRechargeProcessViewController.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/tests/PayTestSupport.h"
#include "app/tests/WaitRoadsSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/WebViewTesting.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using PayRechargeTest = PayTest;

// Identifiers in the store's own order, so that index i is the product expected for pack i. The
// pack 3 test compares at(3) with the pending payment, and at() throws if the list is shorter than
// that.
std::vector<std::string> payProductIds() {
    std::vector<std::string> ids;
    for (auto& p : platform::store::products()) ids.push_back(p.productIdentifier);
    return ids;
}

// True when both the button and the pack grid take input; false means that at least one of them is
// off. The tests wait on it as the sign that a purchase has ended, whichever way it went.
bool payControlsOn(OVRechargeViewController& screen) {
    return screen.doneBtn()->isEnabled() && screen.sixView()->isUserInteractionEnabled();
}

TEST_F(PayRechargeTest, LoadsWithPackZeroAndTheGridGeometry) {
    auto screen = std::make_shared<OVRechargeViewController>();
    // The amount is handed over before the push, so the first layout already has a text to show:
    // 12.345 appears with two decimals as 12.34. The wait for "0 币" further down shows that the
    // service's reply then replaces it.
    screen->setMoneyStr("12.345");
    nav->pushViewController(screen, false);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->title(), "账户余额");
    EXPECT_EQ(screen->moneyLB()->text(), "12.34 币");  // the opener's text until the reply
    EXPECT_EQ(screen->priceT(), 0);
    auto& tiles = screen->sixView()->btnArr();
    ASSERT_EQ(tiles.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tiles[i]->tag(), int64_t(i));
        EXPECT_EQ(tiles[i]->isSelected(), i == 0);
        EXPECT_EQ(tiles[i]->titleLabel()->text(), UISixBtnView::packTitle(i));
    }
    EXPECT_EQ(UISixBtnView::packTitle(3), "488.6欧维豆\n(¥ 698)");
    const double width = screen->sixView()->bounds().size.width;
    const auto f0 = tiles[0]->frame(), f1 = tiles[1]->frame(), f2 = tiles[2]->frame(), f3 = tiles[3]->frame();
    // Across, 12 points are expected at the left edge, between the first two tiles and at the
    // right edge; the width is read from the laid-out view, so the last check does not depend on
    // the window's size. Down, two rows of 100 with 22 between them take 222 of the 232 points,
    // which leaves 10 above and below.
    EXPECT_DOUBLE_EQ(f0.origin.x, 12);
    EXPECT_DOUBLE_EQ(f1.origin.x - f0.maxX(), 12);
    EXPECT_DOUBLE_EQ(width - f2.maxX(), 12);
    EXPECT_DOUBLE_EQ(f0.size.height, 100);
    EXPECT_DOUBLE_EQ(f3.origin.y - f0.maxY(), 22);
    EXPECT_DOUBLE_EQ(screen->sixView()->frame().size.height, 232);

    ASSERT_TRUE(loopback::runUntil([&] { return screen->moneyLB()->text() == "0 币"; }));  // the service's
    ViewSnapshot shot(*window, "pay-recharge-pack0");
    EXPECT_TRUE(shot.showsContent(*screen->moneyLB()));
    EXPECT_TRUE(shot.showsContent(*screen->textView()));
    EXPECT_TRUE(shot.showsContent(*tiles[0]));
}

TEST_F(PayRechargeTest, UnknownBalanceShowsDashes) {
    // The escaped quotes are part of the value: the reply carries the JSON string abc where a
    // number is expected.
    api.setBalanceReplyValue(api.account().userId, "\"abc\"");
    auto screen = push<OVRechargeViewController>();
    EXPECT_EQ(screen->moneyLB()->text(), "-- 币");  // no text handed over
    ASSERT_TRUE(waitFor(loopback::ApiService::kBalancePath, 1));
    // The label reads the same before and after the reply, so there is no change of text to wait
    // for. The test waits for the request to be counted and then leaves a moment for its reply to
    // be handled.
    loopback::settle(0.2);
    EXPECT_EQ(screen->moneyLB()->text(), "-- 币");
}

// The index 3 is followed through the whole purchase: tile tag 3 sets priceT to 3, the order asks
// for 488.6, the payment names the product at index 3, and its applicationUsername carries the
// order number, which ties the store's transaction to the service's order.
TEST_F(PayRechargeTest, PackThreeOrdersItsExactAmountPaysItsProductAndFetchesTheBalance) {
    auto screen = push<OVRechargeViewController>();
    // The opening balance has to be in before the purchase, so that the later "488.6 币" can come
    // only from a new fetch.
    ASSERT_TRUE(loopback::runUntil([&] { return screen->moneyLB()->text() == "0 币"; }));
    platform::touch::tap(*screen->sixView()->btnArr()[3]);
    EXPECT_EQ(screen->priceT(), 3);
    for (auto& tile : screen->sixView()->btnArr()) EXPECT_EQ(tile->isSelected(), tile->tag() == 3);
    ViewSnapshot(*window, "pay-recharge-pack3");

    platform::touch::tap(*screen->doneBtn());
    EXPECT_FALSE(payControlsOn(*screen));
    screen->buyWithIAP(3);  // a second press while the first runs pays nothing more (D13)
    ASSERT_TRUE(loopback::runUntil([&] { return store().pendingTransaction() != nullptr; }));
    // A pending transaction means that the order has already been answered. One order request at
    // this point shows that the direct buyWithIAP(3) was dropped while the first purchase was
    // running.
    ASSERT_EQ(count(loopback::ApiService::kOrderCreatePath), 1u);
    const std::string body = api.server().requestsTo(loopback::ApiService::kOrderCreatePath)[0].body;
    // The fields are looked for in the raw body, so the spelling of the number counts too: a fee
    // sent as a quoted string or as 488.59999 would not match.
    EXPECT_NE(body.find(R"("order_type_id":1)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("order_total_fee":488.6)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("user_token":"tok-loopback-1")"), std::string::npos) << body;
    const std::string orderNo = api.orderNumbers().at(0);
    auto pending = store().pendingTransaction();
    EXPECT_EQ(pending->payment.productIdentifier, payProductIds().at(3));
    EXPECT_EQ(pending->payment.applicationUsername, orderNo);
    EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    // The order is marked paid before the store completes, because completion starts the polling;
    // the first poll then already finds a paid order.
    ASSERT_TRUE(api.markOrderPaid(orderNo));
    ASSERT_TRUE(store().completePending());
    ASSERT_TRUE(pollOnce([&] { return payControlsOn(*screen); }));
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    // Exact counts, since a success handled twice would leave the screen looking right but post a
    // second notification, show a second text or finish the transaction again.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "MineControllerRefresh"), 1);
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"充值成功"});
    EXPECT_EQ(store().finishedTransactionIdentifiers(),
              std::vector<std::string>{pending->transactionIdentifier});
    ASSERT_TRUE(loopback::runUntil([&] { return screen->moneyLB()->text() == "488.6 币"; }));
    EXPECT_EQ(store().addedPayments().size(), 1u);
    EXPECT_EQ(api.orderNumbers().size(), 1u);
}

TEST_F(PayRechargeTest, AnOrderNeverReportedPaidEnablesTheScreenWithAPendingText) {
    auto screen = push<OVRechargeViewController>();
    platform::touch::tap(*screen->doneBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return store().pendingTransaction() != nullptr; }));
    ASSERT_TRUE(store().completePending());
    // The count is compared with >= because one pollOnce may advance the clock up to five times.
    // The loop needs at least 120 virtual seconds, one for each pass, and the exact total is
    // checked after the controls are back: a 121st request would fail there.
    for (size_t poll = 1; poll <= 120; ++poll)
        ASSERT_TRUE(pollOnce([&] { return count(loopback::ApiService::kOrderInfoPath) >= poll; })) << poll;
    ASSERT_TRUE(pollOnce([&] { return payControlsOn(*screen); }));
    EXPECT_EQ(count(loopback::ApiService::kOrderInfoPath), 120u);
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"订单处理中，请稍后查看余额"});
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(store().transactions().size(), 1u);  // unfinished: looked at again at the next start
    EXPECT_TRUE(store().finishedTransactionIdentifiers().empty());
}

TEST_F(PayRechargeTest, StoreFailuresShowTheirReasonFinishTheTransactionAndEnableTheScreen) {
    // Code 0 and the codes without a text of their own read almost alike but are not the same: 0
    // gives "未知的错误", while 9 and -1 share "未知错误". Merging the two texts would break a case here.
    const std::pair<int64_t, const char*> cases[] = {{2, "IAP订单已取消"},
                                                     {0, "IAP未知的错误，请重试"},
                                                     {9, "IAP未知错误，请重试"},
                                                     {-1, "IAP未知错误，请重试"},
                                                     {5, "IAP当前商品不可用"}};
    for (auto [code, reason] : cases) {
        SCOPED_TRACE(code);
        auto screen = push<OVRechargeViewController>();
        platform::touch::tap(*screen->doneBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return store().pendingTransaction() != nullptr; }));
        // The identifier is read while the transaction is pending. The store is not reset between
        // the cases, so the check below counts this one identifier instead of relying on the size
        // of the finished list.
        const auto id = store().pendingTransaction()->transactionIdentifier;
        ASSERT_TRUE(store().failPending(code));
        ASSERT_TRUE(loopback::runUntil([&] { return !alertMessage(*screen).empty(); }));
        EXPECT_EQ(alertMessage(*screen), std::string("充值失败\n") + reason);
        EXPECT_TRUE(payControlsOn(*screen));
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        auto finished = store().finishedTransactionIdentifiers();
        EXPECT_EQ(std::count(finished.begin(), finished.end(), id), 1);
        // The alert is presented by this screen, so it is dismissed before the pop; the next case
        // then starts from the root with nothing presented.
        screen->dismissViewController(false);
        nav->popToRootViewController(false);
    }
}

// OVIAPManager runs one payment at a time. "OTHER" takes that place first, so the screen's attempt
// ends without a store transaction of its own, and unlike the store failures above it shows no
// alert.
TEST_F(PayRechargeTest, AFailureWithoutTransactionOnlyEnablesTheScreen) {
    OVIAPManager::shared()->pay(payProductIds().at(0), "OTHER", {}, {});  // a payment already running
    auto screen = push<OVRechargeViewController>();
    platform::touch::tap(*screen->doneBtn());
    // The order is still requested, as the running payment gets in the way only after the order's
    // reply.
    ASSERT_TRUE(waitFor(loopback::ApiService::kOrderCreatePath, 1));
    ASSERT_TRUE(loopback::runUntil([&] { return payControlsOn(*screen); }));
    // An alert could come shortly after the controls are enabled; without this wait the check for
    // none might pass too early.
    loopback::settle(0.1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(store().addedPayments().size(), 1u);  // the other one only
}

TEST_F(PayRechargeTest, OrdersThatCannotBePaidStopBeforeTheStore) {
    struct Case {
        const char* name;
        std::function<void(loopback::ApiService&)> script;
        const char* hud;
    };
    // A payment needs errorcode 0 as well as a number that is not empty: code 2 comes with the
    // usable number X1 and still stops. The last case gets a good order and is stopped by the
    // device, so its order request is counted like the others.
    const Case cases[] = {
        {"no order number", [](auto& a) { a.setOrderCreateBody(R"({"errorcode":0})"); }, "订单创建失败"},
        {"empty order number", [](auto& a) { a.setOrderCreateBody(R"({"errorcode":0,"order_no":""})"); },
         "订单创建失败"},
        {"errorcode 2", [](auto& a) { a.setOrderCreateBody(R"({"errorcode":2,"order_no":"X1"})"); },
         "订单创建失败"},
        {"unreadable", [](auto& a) { a.setOrderCreateBody("<html>"); }, "网络异常"},
        {"refused", [](auto& a) { a.refuseOrderCreate(3, "参数错误"); }, "参数错误"},
        {"device cannot pay", [](auto&) { platform::store::PaymentQueue::setCanMakePayments(false); },
         "当前设备无法支付"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A script changes one setting and leaves it so. The settings are put back first, or the
        // body or refusal of the previous case would decide this one, and the HUDs are hidden
        // because an old text would satisfy the search below.
        api.setOrderCreateBody(std::nullopt);
        api.refuseOrderCreate(0);
        platform::store::PaymentQueue::setCanMakePayments(true);
        hideHUDs();
        c.script(api);
        auto screen = push<OVRechargeViewController>();
        // The request counter runs on through the cases, so each waits for one more than it found.
        const size_t before = count(loopback::ApiService::kOrderCreatePath);
        platform::touch::tap(*screen->doneBtn());
        ASSERT_TRUE(waitFor(loopback::ApiService::kOrderCreatePath, before + 1));
        ASSERT_TRUE(loopback::runUntil([&] { return payControlsOn(*screen); }));
        EXPECT_TRUE(store().addedPayments().empty());
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        if (c.hud) {
            auto texts = hudTexts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), c.hud), texts.end());
        }
        // The service's text alone: no "网络异常" over a refusal.
        if (c.hud && std::string(c.hud) != "网络异常") {
            EXPECT_FALSE(textShown("网络异常"));
        }
        nav->popToRootViewController(false);
    }
}

// Every road of the order request, and a poll reply the request layer keeps to itself, give the
// screen back: "充值" and the packs usable, the activity indicator off, the reason shown, nothing
// paid or asked twice.
TEST_F(PayRechargeTest, EveryRoadOfTheOrderAndAKeptPollGiveTheScreenBack) {
    ShortRequestTimeout timeout;
    auto screen = push<OVRechargeViewController>();
    // One screen serves the whole loop, which also tests the recovery from the road before: if the
    // button had stayed disabled, the next tap would send nothing and the count would not reach
    // before + 1.
    for (const auto& road : waitRoads()) {
        SCOPED_TRACE(road.name);
        hideHUDs();
        api.server().on("POST", loopback::ApiService::kOrderCreatePath, road.reply);
        const size_t before = count(loopback::ApiService::kOrderCreatePath);
        platform::touch::tap(*screen->doneBtn());
        EXPECT_FALSE(payControlsOn(*screen));
        EXPECT_TRUE(loopback::runUntil([&] { return payControlsOn(*screen) && textShown(road.why); }))
            << shownTextLine();
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_EQ(count(loopback::ApiService::kOrderCreatePath), before + 1);
        EXPECT_TRUE(store().addedPayments().empty());
    }
    nav->popToRootViewController(false);
    for (const auto& road : waitRoads()) {
        // Only the roads with these two texts are used for the poll; they are the replies that the
        // request layer answers itself, without passing them on to the poller.
        if (road.why != std::string("-1") && road.why != std::string("服务器繁忙")) continue;
        SCOPED_TRACE(road.name);
        hideHUDs();
        api.setOrderCreateBody(std::nullopt);
        // The order path still has the last road of the first loop as its reply. A good order is
        // put there, so that the purchase gets as far as the poll, which is where this road's
        // reply now applies.
        api.server().on("POST", loopback::ApiService::kOrderCreatePath, [](const auto&) {
            return loopback::Reply::json({{"errorcode", 0}, {"order_no", "NO-KEPT"}});
        });
        api.server().on("POST", loopback::ApiService::kOrderInfoPath, road.reply);
        auto buying = push<OVRechargeViewController>();
        platform::touch::tap(*buying->doneBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return store().pendingTransaction() != nullptr; }));
        ASSERT_TRUE(store().completePending());
        // Read after the store's payment but before the clock moves. The first poll waits one
        // virtual second, so it is not yet in this number and shows up as before + 1.
        const size_t before = count(loopback::ApiService::kOrderInfoPath);
        ASSERT_TRUE(pollOnce([&] { return payControlsOn(*buying); }));
        // The request layer's text first, then the screen's, one after the other (never one over
        // the other).
        EXPECT_EQ(shownTexts(), std::vector<std::string>{road.why});
        // The controls are back while the request layer's text is still on screen. Advancing 2.5
        // virtual seconds lets that text run out, and the screen's own text takes its place.
        clock.advance(2.5);
        loopback::settle(0.1);
        EXPECT_EQ(shownTexts(), std::vector<std::string>{"订单处理中，请稍后查看余额"});
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_TRUE(store().finishedTransactionIdentifiers().empty());  // looked at again at the next start
        if (road.why == std::string("-1")) {
            window->layoutIfNeeded();
            ViewSnapshot(*window, "pay-recharge-kept-poll");
        }
        // Three more virtual seconds are room for further polls at one a second, so an unchanged
        // count shows that none is scheduled.
        clock.advance(3.0);
        loopback::settle(0.2);
        EXPECT_EQ(count(loopback::ApiService::kOrderInfoPath), before + 1);  // the chain has ended
        // The purchase stays unfinished in the store and in the manager. Both are cleared, or the
        // next road's payment would meet one that is already running and never become pending.
        store().reset();
        OVIAPManager::shared()->forgetPayment();
        nav->popToRootViewController(false);
    }
}

TEST_F(PayRechargeTest, TheNotesLinksPushTheHowToPageAndFlipTheBox) {
    auto screen = push<OVRechargeViewController>();
    auto& links = screen->textView()->links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, "checkbox://");
    EXPECT_EQ(links[0].range, (platform::TextRange{0, 1}));
    EXPECT_EQ(links[1].url, "chongzhi://");
    const std::string text = screen->textView()->text();
    EXPECT_NE(text.find("2、充值金额无使用期限，但充值成功后无法退款，不可提现。"), std::string::npos);

    // The box changes isSelect() but not the text, and both links have to survive the tap. Two
    // controllers on the stack, the root and this screen, mean that the tap pushed nothing.
    ASSERT_TRUE(screen->textView()->tapLink(0));
    EXPECT_TRUE(screen->isSelect());
    EXPECT_EQ(screen->textView()->text(), text);  // the same text again
    EXPECT_EQ(screen->textView()->links().size(), 2u);
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    ASSERT_TRUE(screen->textView()->tapLink(1));
    window->layoutIfNeeded();
    auto how = std::dynamic_pointer_cast<OVRechargeProcessViewController>(nav->topViewController());
    ASSERT_TRUE(how);
    EXPECT_EQ(how->title(), "充值流程");
    ASSERT_TRUE(loopback::runUntil([&] { return how->webView()->isLoading(); }));  // the file exists
    ASSERT_TRUE(scripted(how->webView())->simulateLoadFinished());
    ASSERT_TRUE(how->webView()->url());
    EXPECT_TRUE(how->webView()->url()->ends_with("/index.html")) << *how->webView()->url();
    EXPECT_TRUE(how->webView()->url()->starts_with("file://"));
    // The links use schemes of the app's own; an empty list shows that the screen handled them
    // itself and passed none to the system.
    EXPECT_TRUE(screen->textView()->systemOpenedURLs().empty());
    EXPECT_EQ(count(loopback::ApiService::kOrderCreatePath), 0u);
    ViewSnapshot(*window, "pay-howto");
}

TEST_F(PayRechargeTest, HistoryButtonPushesTheBalanceHistory) {
    auto screen = push<OVRechargeViewController>();
    platform::touch::tap(*screen->balanceBtn());
    window->layoutIfNeeded();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVBalanceTableViewController>(nav->topViewController()));
}

TEST_F(PayRechargeTest, APurchaseLeftUnfinishedIsPolledAndFinishedAtTheNextStart) {
    auto screen = push<OVRechargeViewController>();
    platform::touch::tap(*screen->doneBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return store().pendingTransaction() != nullptr; }));
    const std::string orderNo = api.orderNumbers().at(0);
    // The app ends after the store's payment, before the order is confirmed.
    OVIAPManager::shared()->forgetPayment();
    nav->popToRootViewController(false);
    // The pop drops the stack's reference and this line the test's own, so the test does not keep
    // the old screen alive into the simulated next run.
    screen.reset();
    // The first relaunch takes the listener away, so the completion that follows has no receiver.
    // The second one starts a run in which the paid transaction is already waiting in the queue.
    store().simulateRelaunch();
    ASSERT_TRUE(store().completePending());  // the store's answer reaches nobody yet
    store().simulateRelaunch();
    ASSERT_EQ(store().transactions().size(), 1u);
    ASSERT_TRUE(api.markOrderPaid(orderNo));

    OVIAPManager::installObserver();  // the launch
    // With no recharge screen left, the polling and finishing are OVIAPManager's work alone. The
    // empty queue together with one finished identifier tells a finished transaction from one that
    // was merely lost.
    ASSERT_TRUE(pollOnce([&] { return store().transactions().empty(); }));
    EXPECT_EQ(store().finishedTransactionIdentifiers().size(), 1u);
}

}  // namespace
}  // namespace orvi::test
