// The course purchase screen and the earlier payment page against the loopback API: the order of
// the requests and notifications, the exact amounts, the pay sheet, the failure pop-up, the retry
// alerts, unknown balances, refused and unreadable replies, and the study-centre retry.
#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVMyTableViewCell.h"
#include "app/payments/OVPayCells.h"
#include "app/payments/OVPaymentDetailControllerViewController.h"
#include "app/payments/OVPaymentDetailViewController.h"
#include "app/payments/OVPaymentSuccessController.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/payments/OVWXPaymentCell.h"
#include "app/tests/PayTestSupport.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using Api = loopback::ApiService;
// An int64 in the model, but the request bodies carry it as the string "3004", and the tests check
// for that form.
constexpr int64_t kBuyCourseId = 3004;

// Drives the purchase screen against the loopback service and records what it posts. Helpers open
// the screen, read its rows by type, and find alerts and pop-ups; `timeline` ties each
// notification to the number of requests received by then, which lets a test check the order
// across both.
class BuyTest : public PayTest {
protected:
    void SetUp() override {
        // The base goes first, since the observers below read the service it sets up.
        PayTest::SetUp();
        // The flag lives in a shared instance and outlasts a test, so it is set to a known value
        // here and put back in TearDown after tests that switch it off.
        OVChangeLogoManager::shareInstance().setIsChange(true);
        for (const char* name : {"learningrefesh", "TeacherDetailList", "roomRefesh"})
            buyTokens.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, {}, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
        // Each notification with the number of requests the service had received when it came.
        for (const char* name :
             {"MineControllerRefresh", "learningrefesh", "TeacherDetailList", "roomRefesh"})
            buyTokens.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, {}, nullptr, [this](const platform::Notification& n) {
                    timeline.push_back(fmt::format("{}@{}", n.name, api.server().requestCount()));
                }));
    }
    void TearDown() override {
        // The observers captured `this` and the centre is shared by the whole process; one left
        // behind would be called on a destroyed fixture.
        for (auto token : buyTokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
        OVChangeLogoManager::shareInstance().setIsChange(true);
        PayTest::TearDown();
    }

    // The price is in hundredths of a coin: 1990 is sent as 19.9 and shown as 19.90.
    static platform::Json buyCourse(int32_t price = 1990, int series = 0) {
        return {{"course_id", kBuyCourseId},      {"course_code", "buy-course"},
                {"course_title", "Buy course"},   {"course_chapter_title", "Buy lesson"},
                {"course_is_series", series},     {"course_now_price", price},
                {"course_chapter_start_time", 0}, {"speaker_user_name", "Teacher"}};
    }
    std::string user() const { return api.account().userId; }

    std::shared_ptr<OVPaymentDetailControllerViewController> openPurchase(int32_t price = 1990,
                                                                          bool hasPaper = false,
                                                                          int series = 0) {
        // Service and model get the same price before the push, because opening the screen starts
        // its requests. The function returns without waiting for them, so a caller may still find
        // order() empty.
        api.setCoursePrice(kBuyCourseId, price);
        api.setCourseBought(user(), kBuyCourseId,
                            false);  // the course page opens only for a course not bought
        auto screen = std::make_shared<OVPaymentDetailControllerViewController>();
        screen->model = OVRoomModel::modelWithJSON(buyCourse(price, series));
        screen->hasPaper = hasPaper;
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        return screen;
    }
    // Opens the screen and waits for its order.
    std::shared_ptr<OVPaymentDetailControllerViewController> ordered(int32_t price = 1990,
                                                                     bool hasPaper = false) {
        auto screen = openPurchase(price, hasPaper);
        // EXPECT and not ASSERT, since a fatal check needs a function returning void. After a
        // timeout the failure is recorded and the screen is still returned, with an empty order.
        EXPECT_TRUE(loopback::runUntil([&] { return !screen->order().empty(); }));
        window->layoutIfNeeded();
        return screen;
    }
    std::string subtitle(OVPaymentDetailControllerViewController& screen, int64_t row) {
        auto cell = std::dynamic_pointer_cast<OVMyTableViewCell>(screen.tableView()->cellForRow({0, row}));
        // "?" stands for a missing row or a cell of another type, so a test that expects an empty
        // text cannot pass just because there is no cell.
        return cell ? cell->mySubTitle()->text() : "?";
    }
    std::string balanceRow(OVPaymentDetailControllerViewController& screen) {
        auto cell = std::dynamic_pointer_cast<OVWXPaymentCell>(screen.tableView()->cellForRow({0, 3}));
        return cell ? cell->payLB()->text() : "?";
    }
    static std::shared_ptr<platform::AlertController> alertOf(platform::ViewController& screen) {
        // Null both when nothing is presented and when something other than an alert is, which
        // makes it usable as a wait condition.
        return std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> shown(const std::shared_ptr<platform::View>& in) {
        // Walks the tree depth first, a view before its own subviews and siblings in their order,
        // without `in` itself. Tests rely on this order when they take back() as the newest
        // pop-up.
        std::vector<std::shared_ptr<T>> out;
        for (auto& v : in->subviews()) {
            if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
            for (auto& inner : shown<T>(v)) out.push_back(inner);
        }
        return out;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : api.server().requests()) out.push_back(r.path);
        return out;
    }

    // Lets pop-ups and alerts finish sliding (the virtual clock drives their animations).
    void settle() {
        // The clock moves first, so the wait handles what the finished animations set off and the
        // layout then sees the final state.
        clock.advance(0.4);
        loopback::settle(0.05);
        window->layoutIfNeeded();
    }

    std::vector<std::string> timeline;
    std::vector<platform::NotificationCenter::Token> buyTokens;
};

// ---- Course purchase screen -------------------------------------------------------------------------

TEST_F(BuyTest, PurchaseRunsBalanceOrderPayStudyCentreWithTheNotificationsInOrder) {
    // The paper flag changes only which notifications follow the last request; the requests and
    // amounts must be the same in both passes.
    for (bool hasPaper : {true, false}) {
        SCOPED_TRACE(hasPaper);
        // The counts in `timeline` start from this point: the second pass expects "@3" and "@4"
        // again.
        api.server().clearRequests();
        timeline.clear();
        // Set anew in each pass, since the pass before has spent 19.9 of it.
        ASSERT_TRUE(api.setBalance(user(), "100"));
        auto screen = ordered(1990, hasPaper);
        platform::touch::tap(*screen->payBtn());
        ASSERT_TRUE(loopback::runUntil([&] {
            return std::dynamic_pointer_cast<OVPaymentSuccessController>(nav->topViewController()) != nullptr;
        }));
        EXPECT_EQ(paths(), (std::vector<std::string>{Api::kBalancePath, Api::kOrderCreatePath,
                                                     Api::kOrderPayPath, Api::kSignUpPath}));
        // The raw text is searched, not parsed JSON, because the spelling matters: the type is the
        // bare number 3, the course id a quoted string and the amount 19.9 with no trailing
        // digits.
        const std::string order = api.server().requestsTo(Api::kOrderCreatePath).at(0).body;
        EXPECT_NE(order.find(R"("order_type_id":3)"), std::string::npos) << order;
        EXPECT_NE(order.find(R"("order_total_fee":19.9)"), std::string::npos) << order;
        EXPECT_NE(order.find(R"("order_subject":"Buy course")"), std::string::npos) << order;
        EXPECT_NE(order.find(R"("order_business_id":"3004")"), std::string::npos) << order;
        EXPECT_NE(order.find(R"("course_code":"buy-course")"), std::string::npos) << order;
        const auto pay = bodies(Api::kOrderPayPath).at(0);
        EXPECT_EQ(pay["order_pay_type_id"], 3);
        EXPECT_EQ(pay["order_no"], screen->order());
        const auto centre = bodies(Api::kSignUpPath).at(0);
        EXPECT_EQ(centre["course_id"], "3004");
        EXPECT_EQ(centre["course_code"], "buy-course");
        // "@3" means that balance, order and payment had reached the service, so the refresh
        // follows the payment; "@4" puts the others after the sign-up. With a paper two
        // notifications come, without one only "roomRefesh".
        EXPECT_EQ(timeline, hasPaper ? (std::vector<std::string>{"MineControllerRefresh@3",
                                                                 "learningrefesh@4", "TeacherDetailList@4"})
                                     : (std::vector<std::string>{"MineControllerRefresh@3", "roomRefesh@4"}));
        // 100 - 19.9 = 80.1, taken once.
        EXPECT_EQ(api.balance(user()), "80.1");
        EXPECT_TRUE(api.orderPaid(screen->order()));
        nav->popToRootViewController(false);
    }
}

TEST_F(BuyTest, RowsGeometryAndPictures) {
    // One thousandth below the price of 20: rounding to two places would give 20.00 and let the
    // payment through, so this value shows that the balance is cut, not rounded.
    ASSERT_TRUE(api.setBalance(user(), "19.999"));
    auto screen = ordered(2000);
    EXPECT_EQ(screen->title(), "订单详情");
    // Three titles, yet the table has a fourth row: the balance, at index 3, in a cell of another
    // type.
    EXPECT_EQ(screen->dataSource(), (std::vector<std::string>{"订单编号", "课程信息", "订单金额"}));
    EXPECT_EQ(subtitle(*screen, 0), screen->order());
    EXPECT_EQ(subtitle(*screen, 1), "Buy lesson");  // a single lesson: its chapter title
    EXPECT_EQ(subtitle(*screen, 2), "20.00 币");
    EXPECT_EQ(balanceRow(*screen), "19.99 ");
    const auto table = screen->tableView()->frame(), button = screen->payBtn()->frame();
    EXPECT_DOUBLE_EQ(table.size.height, 285);
    EXPECT_DOUBLE_EQ(screen->tableView()->cellForRow({0, 2})->frame().size.height, 60);
    EXPECT_DOUBLE_EQ(screen->tableView()->cellForRow({0, 3})->frame().size.height, 120);
    EXPECT_DOUBLE_EQ(button.origin.y - table.maxY(), 40);
    EXPECT_DOUBLE_EQ(button.size.height, 44);
    EXPECT_DOUBLE_EQ(button.origin.x, 10);
    EXPECT_DOUBLE_EQ(screen->payBtn()->superview()->bounds().size.width - button.maxX(), 10);
    EXPECT_EQ(screen->payBtn()->backgroundColor(), Extend::colorWithHexString("FC3A2A"));
    ViewSnapshot shot(*window, "pay-purchase-order");
    EXPECT_TRUE(shot.showsContent(*screen->tableView()->cellForRow({0, 0})));
    EXPECT_TRUE(shot.showsContent(*screen->tableView()->cellForRow({0, 3})));
    EXPECT_TRUE(shot.showsContent(*screen->payBtn()));

    // 19.999 counts as 19.99 against 20: the sheet, no payment.
    platform::touch::tap(*screen->payBtn());
    // Checked without waiting: the screen compares the balance it already holds and opens the
    // sheet within the tap.
    ASSERT_TRUE(screen->popView());
    // The sheet drops trailing zeros where the amount row keeps two decimals: "20 币" here, "20.00
    // 币" there.
    EXPECT_EQ(screen->popView()->needPayRightLB()->text(), "20 币");
    EXPECT_EQ(screen->popView()->currentRightLB()->text(), "19.99 币");
    settle();
    ViewSnapshot sheet(*window, "pay-purchase-sheet");
    EXPECT_TRUE(sheet.showsContent(*screen->popView()->viewBg()));
    EXPECT_EQ(count(Api::kOrderPayPath), 0u);

    // A series course names the course.
    nav->popToRootViewController(false);
    // Opened without waiting for the order, because the course name comes from the model.
    auto series = openPurchase(1990, false, 1);
    window->layoutIfNeeded();
    EXPECT_EQ(subtitle(*series, 1), "Buy course");
}

TEST_F(BuyTest, EqualBalancePaysAtOnceAndTheSheetOpensTheTopUpOnlyInTheFullVariant) {
    // Exactly the price, 2000 hundredths, so the comparison must accept equality; no sheet may
    // appear.
    ASSERT_TRUE(api.setBalance(user(), "20"));
    auto screen = ordered(2000);
    platform::touch::tap(*screen->payBtn());
    ASSERT_TRUE(waitFor(Api::kOrderPayPath, 1));
    EXPECT_FALSE(screen->popView());
    nav->popToRootViewController(false);

    // With the flag on, the sheet's button only closes the sheet; with it off, it also pushes the
    // top-up page.
    for (bool isChange : {true, false}) {
        SCOPED_TRACE(isChange);
        OVChangeLogoManager::shareInstance().setIsChange(isChange);
        ASSERT_TRUE(api.setBalance(user(), "1"));
        auto shortOne = ordered(2000);
        platform::touch::tap(*shortOne->payBtn());
        ASSERT_TRUE(shortOne->popView());
        settle();
        platform::touch::tap(*shortOne->popView()->paymentBtn());
        settle();
        // Either sign of closing is accepted: taken out of its superview, or hidden.
        EXPECT_TRUE(!shortOne->popView()->superview() || shortOne->popView()->isHidden());  // closed
        auto top = std::dynamic_pointer_cast<OVRechargeViewController>(nav->topViewController());
        EXPECT_EQ(top != nullptr, !isChange);
        if (top) {
            EXPECT_FALSE(top->moneyStr());  // pushed without a balance
        }
        nav->popToRootViewController(false);
    }
}

TEST_F(BuyTest, UnknownBalanceShowsNothingAndAsksAgainInsteadOfPaying) {
    // The values are JSON text put into the reply as they stand, so null is the literal and
    // "\"null\"" a string holding that word.
    for (const char* raw : {"", "null", "\"null\"", "\"abc\"", "{}"}) {
        SCOPED_TRACE(raw);
        api.server().clearRequests();
        api.setBalanceReplyValue(user(), raw);
        auto screen = ordered();
        // The screen may keep the odd text as it came: for "abc" the last comparison is false, so
        // the whole condition is false and the check passes. Any other stored text fails it. What
        // counts is that the row stays blank.
        EXPECT_FALSE(screen->money() && *screen->money() != "null" && *screen->money() != "abc");
        EXPECT_EQ(balanceRow(*screen), "");
        api.setBalanceReplyValue(user(), std::nullopt);  // the next request gets the real balance
        ASSERT_TRUE(api.setBalance(user(), "100"));
        platform::touch::tap(*screen->payBtn());
        // The first request came from opening the screen; the second must come from the tap, in
        // place of a payment.
        ASSERT_TRUE(waitFor(Api::kBalancePath, 2));
        // Waits for the row and not just the request, since the text changes only once the reply
        // is in. The trailing space belongs to the row's format.
        ASSERT_TRUE(loopback::runUntil([&] { return balanceRow(*screen) == "100 "; }));
        EXPECT_EQ(count(Api::kOrderPayPath), 0u);
        EXPECT_EQ(count(Api::kOrderCreatePath), 1u);  // the order it has is kept
        api.setBalanceReplyValue(user(), raw);
        nav->popToRootViewController(false);
    }
}

TEST_F(BuyTest, RetryAlertsForTheBalanceAndTheOrder) {
    api.refuseBalance(7);
    auto screen = openPurchase();
    ASSERT_TRUE(loopback::runUntil([&] { return alertOf(*screen) != nullptr; }));
    auto alert = alertOf(*screen);
    EXPECT_EQ(alert->alertTitle(), "获取余额失败");
    EXPECT_EQ(alert->message(), "是否重试");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "退出");
    EXPECT_EQ(alert->actions()[1]->title(), "重试");
    // Lifted before "重试" is pressed, because the retry sends its request at once.
    api.refuseBalance(0);
    settle();
    ASSERT_TRUE(alert->pressAction("重试"));
    ASSERT_TRUE(loopback::runUntil([&] { return !screen->order().empty(); }));  // balance, then a new order
    // One refused request and one retry. The single order shows that no order is asked for until a
    // balance has come.
    EXPECT_EQ(count(Api::kBalancePath), 2u);
    EXPECT_EQ(count(Api::kOrderCreatePath), 1u);
    nav->popToRootViewController(false);

    // Order replies without an order number: the button stays off; "退出" pops.
    for (const char* body : {R"({"errorcode":0})", R"({"errorcode":0,"order_no":""})",
                             R"({"errorcode":2,"errormsg":"x"})", "not json"}) {
        SCOPED_TRACE(body);
        // Set before the screen opens, since the order is requested while it does. A missing
        // number, an empty one, an error code and text that is no JSON must all end in the same
        // alert.
        api.setOrderCreateBody(body);
        auto noOrder = openPurchase();
        ASSERT_TRUE(loopback::runUntil([&] { return alertOf(*noOrder) != nullptr; }));
        EXPECT_EQ(alertOf(*noOrder)->alertTitle(), "获取订单失败");
        EXPECT_FALSE(noOrder->payBtn()->isEnabled());
        EXPECT_TRUE(noOrder->order().empty());
        settle();
        ASSERT_TRUE(alertOf(*noOrder)->pressAction("退出"));
        settle();
        ASSERT_TRUE(loopback::runUntil([&] { return nav->topViewController() == root; }));
        // Messages left on screen would carry over into the next pass.
        hideHUDs();
    }
}

TEST_F(BuyTest, PayFailuresKeepTheOrderAndNeverPayTwice) {
    ASSERT_TRUE(api.setBalance(user(), "100"));
    auto screen = ordered();
    // Copied now, to be compared with the order number in each payment request at the end.
    const std::string number = screen->order();

    // No reply: the failure pop-up; its retry pays the same order again, a second failure a new pop-up.
    api.refuseOrderPay(7);
    platform::touch::tap(*screen->payBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return shown<OVPaymentFailureView>(window).size() == 1; }));
    auto first = shown<OVPaymentFailureView>(window)[0];
    settle();
    // Over the window: the bar dimmed with the rest, the card whole in front of it.
    window->layoutIfNeeded();
    EXPECT_EQ(first->frame(), window->bounds());
    // The card's rectangle is needed in window coordinates, as the hit test starts from the
    // window.
    const auto card = first->bgView()->convertRectTo(first->bgView()->bounds(), window.get());
    // A point 2 below the card's top edge: if the navigation bar lay over the card, the hit would
    // land outside the pop-up.
    auto hit = window->hitTest({card.midX(), card.minY() + 2});
    EXPECT_TRUE(hit && hit->isDescendantOf(first.get()));
    ViewSnapshot(*window, "pay-purchase-failure");
    hideHUDs();  // the request layer's text for the refused code covers the window
    platform::touch::tap(*first->retryBtn());
    ASSERT_TRUE(waitFor(Api::kOrderPayPath, 2));
    ASSERT_TRUE(loopback::runUntil([&] {
        // The first pop-up may still be in the tree while it slides away, so counting would not
        // do; the wait ends when the last one found is a different object.
        auto now = shown<OVPaymentFailureView>(window);
        return !now.empty() && now.back() != first;
    }));
    settle();
    hideHUDs();
    platform::touch::tap(*shown<OVPaymentFailureView>(window).back()->backBtn());  // "返回": stays here
    settle();
    EXPECT_EQ(nav->topViewController(), screen);

    // 2 and 200002: the service's reason, nothing paid, the button on again.
    for (int64_t code : {2, 200002}) {
        // Both codes show the same text, so without clearing it the second wait would be met by
        // the first message.
        hideHUDs();
        api.refuseOrderPay(code, "余额不足了");
        platform::touch::tap(*screen->payBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return hudTexts() == std::vector<std::string>{"余额不足了"}; }));
        EXPECT_TRUE(screen->payBtn()->isEnabled());
        EXPECT_FALSE(screen->paid());
    }
    // An unreadable reply: "网络异常", nothing changed.
    hideHUDs();
    // Code 0 ends the refusal, so that the unreadable body set next is what the screen receives.
    api.refuseOrderPay(0);
    api.setOrderPayBody("<html>");
    platform::touch::tap(*screen->payBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return hudTexts() == std::vector<std::string>{"网络异常"}; }));
    EXPECT_FALSE(screen->paid());
    // None of the failed attempts may tell other screens about a purchase.
    EXPECT_TRUE(posted.empty());

    api.setOrderPayBody(std::nullopt);
    hideHUDs();
    platform::touch::tap(*screen->payBtn());
    platform::touch::tap(*screen->payBtn());  // a second press while the first runs
    ASSERT_TRUE(loopback::runUntil([&] {
        return std::dynamic_pointer_cast<OVPaymentSuccessController>(nav->topViewController()) != nullptr;
    }));
    // Covers the failed attempts too: each sent the number of the one order created.
    for (const auto& body : bodies(Api::kOrderPayPath)) EXPECT_EQ(body["order_no"], number);
    EXPECT_EQ(count(Api::kOrderCreatePath), 1u);
    // The double press must not cost twice: a second payment of 19.9 would leave 60.2.
    EXPECT_EQ(api.balance(user()), "80.1");  // paid once
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "MineControllerRefresh"), 1);
}

TEST_F(BuyTest, StudyCentreFailureSaysPaidAndRetriesThatStepAlone) {
    ASSERT_TRUE(api.setBalance(user(), "100"));
    // Only the sign-up is refused, so the payment goes through and the screen is left half way:
    // paid, but not yet enrolled.
    api.refuseSignUps(7, "报名失败");
    auto screen = ordered();
    platform::touch::tap(*screen->payBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return alertOf(*screen) != nullptr; }));
    EXPECT_EQ(alertOf(*screen)->alertTitle(), "支付成功");
    // The paid state is what later turns the pay button into a retry of the sign-up.
    EXPECT_TRUE(screen->paid());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "roomRefesh"), 0);
    // Changed while the first alert is still up, so that its retry meets the new code and reason.
    api.refuseSignUps(2, "课程已满");  // a reply with a code other than 0: its reason in the alert
    settle();
    ASSERT_TRUE(alertOf(*screen)->pressAction("重试"));
    ASSERT_TRUE(loopback::runUntil([&] { return alertOf(*screen) != nullptr; }));
    EXPECT_NE(alertOf(*screen)->message().value_or("").find("课程已满"), std::string::npos);
    settle();
    ASSERT_TRUE(alertOf(*screen)->pressAction("取消"));
    settle();
    hideHUDs();
    api.refuseSignUps(0, "");
    platform::touch::tap(*screen->payBtn());  // "去支付" now only retries the study centre
    ASSERT_TRUE(loopback::runUntil([&] {
        return std::dynamic_pointer_cast<OVPaymentSuccessController>(nav->topViewController()) != nullptr;
    }));
    EXPECT_EQ(count(Api::kOrderPayPath), 1u);
    // The first try, the retry from the alert and the last press of the button; only the last one
    // is recorded as a sign-up, while the payment count stays at 1.
    EXPECT_EQ(count(Api::kSignUpPath), 3u);
    EXPECT_EQ(api.signUps().size(), 1u);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "roomRefesh"), 1);
}

TEST_F(BuyTest, PricesAreExactEndToEndAndNoneAtOrBelowZeroIsOrdered) {
    // The fee is the number as sent, the row the text as shown: 1990 gives 19.9 and "19.90 币". The
    // last price, 2^24 + 1 = 16777217, has no exact 32-bit float; it would turn into 16777216 and
    // show 167772.16, so a float anywhere on the way is caught.
    const struct {
        int32_t price;
        const char *fee, *row;
    } prices[] = {{1, "0.01", "0.01 币"},
                  {1990, "19.9", "19.90 币"},
                  {1999, "19.99", "19.99 币"},
                  {(1 << 24) + 1, "167772.17", "167772.17 币"}};
    for (auto [price, fee, row] : prices) {
        SCOPED_TRACE(price);
        api.server().clearRequests();
        // Enough for the largest price, 167772.17, so no pass ends in the pay sheet.
        ASSERT_TRUE(api.setBalance(user(), "200000"));
        auto screen = ordered(price);
        const std::string order = api.server().requestsTo(Api::kOrderCreatePath).at(0).body;
        EXPECT_NE(order.find(fmt::format(R"("order_total_fee":{})", fee)), std::string::npos) << order;
        EXPECT_EQ(subtitle(*screen, 2), row);
        platform::touch::tap(*screen->payBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return api.orderPaid(screen->order()); }));
        // Whole thousandths keep the comparison exact: 200000 coins are 200000000, and a fee of
        // 19.9 takes 19900, which leaves 199980100.
        EXPECT_EQ(Api::coinThousandths(api.balance(user())), 200000000 - *Api::coinThousandths(fee));
        // The order counts as paid before the screen has finished its later steps; they get time
        // to end before the screen is popped.
        loopback::settle(0.2);
        nav->popToRootViewController(false);
    }
    // Zero and a negative price are stopped on the screen itself: a message, a disabled button and
    // no order request.
    for (int32_t price : {0, -100}) {
        api.server().clearRequests();
        hideHUDs();
        auto screen = openPurchase(price);
        ASSERT_TRUE(loopback::runUntil([&] { return !hudTexts().empty(); }));
        EXPECT_EQ(hudTexts(), std::vector<std::string>{"课程价格有误，无法购买"});
        EXPECT_EQ(count(Api::kOrderCreatePath), 0u);
        EXPECT_FALSE(screen->payBtn()->isEnabled());
        nav->popToRootViewController(false);
    }
}

// ---- Earlier payment page ---------------------------------------------------------------------------

class BuyEarlierTest : public BuyTest {
protected:
    std::shared_ptr<OVPaymentDetailViewController> openEarlier(int32_t price = 1999, bool intro = true) {
        api.setCoursePrice(kBuyCourseId, price);
        auto json = buyCourse(price);
        // Without the key the page has no introduction to show, which is how the rows test reaches
        // the fallback text.
        if (intro) json["course_introduce"] = "Coins and prices";
        auto page = std::make_shared<OVPaymentDetailViewController>();
        page->setModel(*OVRoomModel::modelWithJSON(json));
        nav->pushViewController(page, false);
        window->layoutIfNeeded();
        return page;
    }
};

TEST_F(BuyEarlierTest, RowsAndTheExactPriceLine) {
    auto page = openEarlier(1999, false);
    EXPECT_EQ(page->title(), "支付详情");
    // Null when the row holds another kind of cell, so the check below tests the types of the
    // first three rows as well.
    auto row = [&](int64_t r) {
        return std::dynamic_pointer_cast<OVPayTableViewCell>(page->tableView()->cellForRow({0, r}));
    };
    ASSERT_TRUE(row(0) && row(1) && row(2));
    EXPECT_EQ(row(0)->rightLB()->text(), "Buy lesson");
    // The expected text goes through the same formatter, so the check does not depend on the
    // machine's time zone.
    EXPECT_EQ(row(1)->rightLB()->text(),
              OVCommonTools::formatdate(OVCommonTools::Date(std::chrono::seconds(0)), "yyyy-MM-dd HH:mm"));
    EXPECT_EQ(row(2)->rightLB()->text(), "Teacher");
    auto summary =
        std::dynamic_pointer_cast<OVCourseSummaryTableViewCell>(page->tableView()->cellForRow({0, 3}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->contentLB()->text(), "主讲老师还没添加简介");
    EXPECT_DOUBLE_EQ(summary->frame().size.height, 190);

    const auto line = OVPaymentDetailViewController::priceLine(1999);
    EXPECT_EQ(line.string(), "该课程为支付课堂, 您本次需要支付¥ 19.99元");
    // Attributes are indexed in UTF-16 units, not bytes. The prefix is 17 units long, though 47
    // bytes in UTF-8, so the currency sign is at 17, the last digit of "¥ 19.99" at 17 + 6 = 23
    // and "元" at 24. Only 17 to 23 are red.
    const size_t at = platform::utf16Length("该课程为支付课堂, 您本次需要支付");
    EXPECT_EQ(line.attributesAt(0).foregroundColor, Extend::colorWithHexString("333333"));
    EXPECT_EQ(line.attributesAt(at).foregroundColor, Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(line.attributesAt(at + 6).foregroundColor, Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(line.attributesAt(line.length() - 1).foregroundColor, Extend::colorWithHexString("333333"));
    ViewSnapshot shot(*window, "pay-earlier-page");
    EXPECT_TRUE(shot.showsContent(*summary->payInfoLB()));
    EXPECT_TRUE(shot.showsContent(*page->payBtn()));
}

TEST_F(BuyEarlierTest, EnoughOrdersTheExactAmountPaysAndLeavesOnce) {
    // Exactly the price, so the purchase must go through and leave "0".
    ASSERT_TRUE(api.setBalance(user(), "19.99"));
    auto page = openEarlier(1999);
    platform::touch::tap(*page->payBtn());
    // isPaying() is what guards against this press: one order and one payment are expected below.
    platform::touch::tap(*page->payBtn());  // a quick second press
    EXPECT_TRUE(page->isPaying());
    ASSERT_TRUE(loopback::runUntil([&] { return nav->topViewController() == root; }));
    EXPECT_EQ(count(Api::kOrderCreatePath), 1u);
    EXPECT_EQ(count(Api::kOrderPayPath), 1u);
    const std::string order = api.server().requestsTo(Api::kOrderCreatePath).at(0).body;
    EXPECT_NE(order.find(R"("order_total_fee":19.99)"), std::string::npos) << order;
    // Here the type is the quoted string "3", whereas the purchase screen sends a bare number; the
    // subject is the chapter title, not the course title.
    EXPECT_NE(order.find(R"("order_type_id":"3")"), std::string::npos) << order;
    EXPECT_NE(order.find(R"("order_subject":"Buy lesson")"), std::string::npos) << order;
    EXPECT_EQ(api.balance(user()), "0");
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"感谢您购买课程"});
    // Posted once, after the third request, the payment being among them; this page asks for no
    // sign-up before it.
    EXPECT_EQ(timeline, std::vector<std::string>{"roomRefesh@3"});
}

TEST_F(BuyEarlierTest, ShortOrUnknownBalancesOrderNothing) {
    // One hundredth below the price of 19.99, the smallest shortfall at this precision.
    ASSERT_TRUE(api.setBalance(user(), "19.98"));
    for (bool isChange : {true, false}) {
        SCOPED_TRACE(isChange);
        OVChangeLogoManager::shareInstance().setIsChange(isChange);
        auto page = openEarlier(1999);
        platform::touch::tap(*page->payBtn());
        // isPaying() falls back to false when the attempt ends without a purchase; the short wait
        // after it gives the top-up page time to be pushed.
        ASSERT_TRUE(loopback::runUntil([&] { return !page->isPaying(); }));
        loopback::settle(0.1);
        EXPECT_EQ(std::dynamic_pointer_cast<OVRechargeViewController>(nav->topViewController()) != nullptr,
                  !isChange);
        nav->popToRootViewController(false);
    }
    for (const char* raw : {"null", "\"abc\"", ""}) {
        SCOPED_TRACE(raw);
        // Clears the message of the pass before, since each pass expects the same text.
        hideHUDs();
        api.setBalanceReplyValue(user(), raw);
        auto page = openEarlier(1999);
        platform::touch::tap(*page->payBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return !page->isPaying(); }));
        EXPECT_EQ(hudTexts(), std::vector<std::string>{"获取余额失败"});
        nav->popToRootViewController(false);
    }
    // A failed balance request orders nothing either.
    api.setBalanceReplyValue(user(), std::nullopt);
    api.refuseBalance(7);
    auto page = openEarlier(1999);
    platform::touch::tap(*page->payBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return !page->isPaying(); }));
    // The requests are not cleared in this test, so the zero covers the short balances and the
    // unreadable ones as well as this refused request.
    EXPECT_EQ(count(Api::kOrderCreatePath), 0u);
}

}  // namespace
}  // namespace orvi::test
