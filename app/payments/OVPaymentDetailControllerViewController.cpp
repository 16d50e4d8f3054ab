/*
 * Shows a course order and takes it from balance to payment. Loading the page fetches the balance,
 * a usable balance reply leads to creating the order, and the order number enables the pay button.
 * Paying compares balance and price, then either pays, asks for the balance again or offers a
 * top-up; a successful payment goes on to add the course to the study centre and open the success
 * page. The members order_, money_, busy_ and paid_ carry the progress between these steps, and
 * the request callbacks hold the page strongly, so it lives until the reply arrives.
 */
#include "app/payments/OVPaymentDetailControllerViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVMyTableViewCell.h"
#include "app/common/PageRoot.h"
#include "app/payments/CoinAmount.h"
#include "app/payments/NSString+OVCoinTool.h"
#include "app/payments/OVPaymentSuccessController.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/payments/OVUserBalance.h"
#include "app/payments/OVWXPaymentCell.h"
#include "app/payments/PaymentRequests.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <fmt/format.h>

using platform::localizedString;

namespace {

constexpr const char* kOrderTag = "payments";

}  // namespace

std::shared_ptr<OVPaymentDetailControllerViewController> OVPaymentDetailControllerViewController::self() {
    // Works only while a shared_ptr owns the page, so neither this nor the methods using it may be
    // called from the constructor.
    return std::static_pointer_cast<OVPaymentDetailControllerViewController>(shared_from_this());
}

void OVPaymentDetailControllerViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVPaymentDetailControllerViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, localizedString("订单详情"));
    // Both views join the page before the constraints below tie them to it and to each other.
    page->addSubview(tableView());
    page->addSubview(payBtn());
    tableView()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().left().right().equalTo(page);
        make.height().equalTo(kTableHeight);
    });
    payBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(tableView(), platform::LayoutAttribute::Bottom).offset(40);
        make.left().right().equalTo(page).inset(10);
        make.height().equalTo(44);
    });
    // Run before any request, so the button starts out disabled: there is no order number yet.
    updatePayButton();
    getMyMoney();
    // The titles of rows 0 to 2, in row order; cellForRow picks them by index and must agree with
    // this order.
    dataSource_ = {localizedString("订单编号"), localizedString("课程信息"), localizedString("订单金额")};
}

void OVPaymentDetailControllerViewController::viewWillAppear(bool animated) {
    OVBaseViewController::viewWillAppear(animated);
    // Paired with the detach in viewWillDisappear, so the listener is attached between these two
    // calls and not while another page covers this one.
    listener_.attach();
}

void OVPaymentDetailControllerViewController::viewWillDisappear(bool animated) {
    OVBaseViewController::viewWillDisappear(animated);
    listener_.detach();
}

// ---- Views ------------------------------------------------------------------------------------------

const std::shared_ptr<platform::TableView>& OVPaymentDetailControllerViewController::tableView() {
    if (!tableView_) {
        tableView_ = platform::TableView::create();
        tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
        tableView_->separatorStyleNone = true;
        // The page gives the table a fixed height, so the rows stay put instead of scrolling.
        tableView_->setScrollEnabled(false);
        tableView_->setTableFooterView(platform::View::create());
        tableView_->setContentInset({10, 0, 0, 0});
        OVMyTableViewCell::registerNib(*tableView_);
        tableView_->registerCell(OVWXPaymentCell::kReuseIdentifier,
                                 [] { return std::make_shared<OVWXPaymentCell>(); });
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
    }
    return tableView_;
}

const std::shared_ptr<platform::Button>& OVPaymentDetailControllerViewController::payBtn() {
    if (!payBtn_) {
        payBtn_ = platform::Button::create();
        payBtn_->setBackgroundColor(Extend::colorWithHexString("FC3A2A"));
        payBtn_->setTitle(localizedString("去支付"));
        payBtn_->setTitleColor(platform::Color::white());
        payBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
        payBtn_->setIdentifier("payOrder");
        // The page owns the button and the button owns this action; a strong pointer here would
        // close the circle and keep both alive.
        std::weak_ptr<OVPaymentDetailControllerViewController> weak = self();
        payBtn_->addAction(
            [weak](platform::Control&) {
                if (auto s = weak.lock()) s->payBtnAction();
            },
            platform::ControlEventTouchUpInside);
    }
    return payBtn_;
}

void OVPaymentDetailControllerViewController::updatePayButton() {
    // Nothing to pay before the service gave an order number, nor twice at once.
    const bool on = !order_.empty() && !busy_;
    // Derived from order_ and busy_, so code that changes either one has to call this afterwards,
    // or the button shows an outdated state.
    payBtn()->setEnabled(on);
    payBtn()->setAlpha(on ? 1.0 : 0.5);
}

std::shared_ptr<platform::TableViewCell> OVPaymentDetailControllerViewController::cellForRow(
    platform::TableView& table, platform::IndexPath ip) {
    // With no course set, an empty record stands in, so the rows can still be drawn.
    const OVRoomModel course = model.value_or(OVRoomModel{});
    // Rows 0 to 2 describe the order; any later row shows the balance.
    if (ip.row < 3) {
        auto cell = std::dynamic_pointer_cast<OVMyTableViewCell>(
            table.dequeueReusableCell(OVMyTableViewCell::kReuseIdentifier));
        if (!cell) return std::make_shared<platform::TableViewCell>();
        cell->setMyStyle(0);
        cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
        // The size check gives an empty title if a row is drawn before viewDidLoad has filled the
        // titles.
        cell->myTitle()->setText(size_t(ip.row) < dataSource_.size() ? dataSource_[size_t(ip.row)] : "");
        // Row 0 stays empty until createOrder has stored a number. Row 1 takes the course title
        // for a series and the chapter title for a single lesson, or nothing if that title is
        // absent. Row 2 is the price with its unit.
        std::string subtitle;
        if (ip.row == 0)
            subtitle = order_;
        else if (ip.row == 1)
            subtitle = (course.course_is_series != 0 ? course.course_title : course.course_chapter_title)
                           .value_or("");
        else
            subtitle = fmt::format("{} {}", orvi::coursePriceText(course.course_now_price), orvi::kCoinUnit);
        cell->mySubTitle()->setText(subtitle);
        cell->setNeedsLayout();
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<OVWXPaymentCell>(
        table.dequeueReusableCell(OVWXPaymentCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<OVWXPaymentCell>();
    // The text "null" is treated like a missing balance and is not passed on to the parser.
    if (money_ && *money_ != "null") {
        const orvi::CoinAmount coins = OVCoinTool::coin2Float(*money_);
        // A balance that is not a number is shown as nothing (D13).
        cell->payLB()->setText(coins.isNaN() ? std::string() : coins.text() + " ");
    } else {
        // Cells are reused, so the text is cleared explicitly; otherwise an earlier balance could
        // remain visible.
        cell->payLB()->setText("");
    }
    cell->setNeedsLayout();
    return cell;
}

// ---- Requests ---------------------------------------------------------------------------------------

std::function<void()> OVPaymentDetailControllerViewController::showProgress() {
    // The returned function may run long after this call. The weak pointer makes it do nothing if
    // the indicator is already gone.
    std::weak_ptr<platform::ProgressHUD> hud =
        platform::ProgressHUD::showHUDAddedTo(orvi::common::pageOf(*this), true);
    return [hud] {
        if (auto shown = hud.lock()) shown->hideAnimated(true);
    };
}

void OVPaymentDetailControllerViewController::showRetryAlert(const std::string& title,
                                                             std::function<void()> retry) {
    // The title is looked up in the translations here, so callers pass the raw key and not a
    // translated text.
    auto alert = platform::AlertController::create(localizedString(title), localizedString("是否重试"),
                                                   platform::AlertControllerStyle::Alert);
    std::weak_ptr<OVPaymentDetailControllerViewController> weak = self();
    // Leaving closes the page, since without a balance or an order it has nothing to offer.
    alert->addAction(platform::AlertAction::create(
        localizedString("退出"), platform::AlertActionStyle::Default, [weak](platform::AlertAction&) {
            if (auto s = weak.lock())
                if (auto nav = s->navigationController()) nav->popViewController(true);
        }));
    alert->addAction(platform::AlertAction::create(localizedString("重试"),
                                                   platform::AlertActionStyle::Default,
                                                   [retry](platform::AlertAction&) { retry(); }));
    presentViewController(alert, true);
}

void OVPaymentDetailControllerViewController::getMyMoney() {
    auto s = self();
    auto hide = showProgress();
    orvi::payments::fetchBalance([s, hide](const orvi::payments::Reply& reply) {
        // Hidden ahead of the checks, so no early return leaves the indicator on screen.
        hide();
        if (reply.unreadable()) {
            PushVC::showMBProgressHUD(*s, localizedString("网络异常"));
            return s->showRetryAlert("获取余额失败", [s] { s->getMyMoney(); });
        }
        // Ends the chain quietly: no balance is stored, no order is created and no retry is
        // offered.
        if (reply.kept()) return;
        if (!reply.document) return s->showRetryAlert("获取余额失败", [s] { s->getMyMoney(); });
        s->money_ = OVUserBalance::fromReply(*reply.document).user_money;
        // Redraws the balance row with the new value, whether or not an order follows.
        s->tableView()->reloadData();
        // A fresh balance after "去支付" found none keeps the order it has.
        if (s->order_.empty()) s->createOrder();
    });
}

void OVPaymentDetailControllerViewController::createOrder() {
    const OVRoomModel course = model.value_or(OVRoomModel{});
    // Refused before any request is sent. order_ stays empty, so the pay button remains disabled.
    if (course.course_now_price <= 0) {
        platform::logWarn(kOrderTag, "a course without a price above 0; no order");
        PushVC::showMBProgressHUD(*this, localizedString("课程价格有误，无法购买"));
        return;
    }
    auto s = self();
    auto hide = showProgress();
    orvi::payments::createCourseOrder(
        orvi::payments::courseOrderBody(course, course.course_title, false),
        orvi::coursePriceAmount(course.course_now_price), [s, hide](const orvi::payments::Reply& reply) {
            hide();
            if (reply.kept()) return;
            // There is no return here: the message is shown, and the check of the order number
            // below then decides whether the retry alert follows.
            if (reply.unreadable()) PushVC::showMBProgressHUD(*s, localizedString("网络异常"));
            const std::string number = reply.acceptedOrderNumber();
            // A reply that yields no order number counts as a failure whatever the cause, and the
            // retry asks for a new order without fetching the balance again.
            if (number.empty()) return s->showRetryAlert("获取订单失败", [s] { s->createOrder(); });
            s->order_ = number;
            s->tableView()->reloadData();
            s->updatePayButton();
        });
}

void OVPaymentDetailControllerViewController::payBtnAction() {
    // The same condition that disables the button, repeated for calls that do not come from a tap.
    if (order_.empty() || busy_) return;
    // After a payment whose study-centre step failed, the button becomes enabled again because the
    // order is still there. This check sends the tap to the missing step instead of charging a
    // second time.
    if (paid_) return toStudyCenter();  // paid already: only the study-centre step is due
    const OVRoomModel course = model.value_or(OVRoomModel{});
    const orvi::CoinAmount price = orvi::coursePriceAmount(course.course_now_price);
    // Enough pays at once and Unknown fetches the balance again, after which the user has to tap
    // once more. Short leaves the switch and opens the top-up sheet below.
    switch (orvi::checkBalance(money_, price)) {
        case orvi::BalanceCheck::Enough:
            return paymentCourse();
        case orvi::BalanceCheck::Unknown:
            // An unknown balance is never enough (D13): ask for it again.
            return getMyMoney();
        case orvi::BalanceCheck::Short:
            break;
    }
    auto root = view()->window();
    popView_ = OVPaymentPopView::create();
    // Shown over the whole window when the page is in one, otherwise over the page's own view.
    popView_->showInView(root ? root->shared_from_this() : view());
    popView_->needPayRightLB()->setText(fmt::format("{} {}", price.text(), orvi::kCoinUnit));
    // money_ is read without a test. This relies on checkBalance reporting a missing balance as
    // Unknown, which has returned above, and not as Short.
    popView_->currentRightLB()->setText(
        fmt::format("{} {}", OVCoinTool::coin2Float(*money_).text(), orvi::kCoinUnit));
    std::weak_ptr<OVPaymentDetailControllerViewController> weak = self();
    // The block is stored in the sheet itself, so a strong pointer to the sheet would keep it
    // alive for good.
    std::weak_ptr<OVPaymentPopView> sheet = popView_;
    popView_->PaymentActionBlock = [weak, sheet] {
        if (auto shown = sheet.lock()) shown->hidden();
        auto s = weak.lock();
        // The sheet is already hidden by now; the recharge page is opened only if this page still
        // exists and isChange() is false.
        if (!s || OVChangeLogoManager::shareInstance().isChange()) return;
        PushVC::pushVC(*s, std::make_shared<OVRechargeViewController>());
    };
}

void OVPaymentDetailControllerViewController::paymentCourse() {
    // The failure view's retry enters here directly, past the checks of payBtnAction, so the order
    // and the paid flag are tested again.
    if (order_.empty() || paid_) return;
    // Set before the request, so the button stays disabled until the reply and a second tap cannot
    // send the same order twice.
    busy_ = true;
    updatePayButton();
    auto s = self();
    auto hide = showProgress();
    const std::string number = order_;
    orvi::payments::payOrder(number, [s, hide](const orvi::payments::Reply& reply) {
        hide();
        // Released before the outcome is examined, so every return below leaves the button usable
        // for another try.
        s->busy_ = false;
        s->updatePayButton();
        if (reply.kept()) return;
        if (reply.unreadable()) return (void)PushVC::showMBProgressHUD(*s, localizedString("网络异常"));
        // No document at all gets the full failure view. Its retry pays the same order again
        // without comparing balance and price anew.
        if (!reply.document) {
            auto failure = OVPaymentFailureView::create();
            std::weak_ptr<OVPaymentDetailControllerViewController> weak = s;
            failure->setRetryBlock([weak] {
                if (auto again = weak.lock()) again->paymentCourse();
            });
            // Over the whole window: on the screen's view (laid under the opaque bar) its top was
            // hidden by the bar, and the bar was not dimmed.
            std::shared_ptr<platform::View> host = s->view();
            if (auto* window = host->window()) host = window->shared_from_this();
            failure->showInView(host);
            return;
        }
        if (!reply.succeeded()) {
            // 2 and 200002 are never a payment (D12): the service's reason, the order kept.
            const std::string why = reply.errormsg();
            PushVC::showMBProgressHUD(*s, why.empty() ? localizedString("支付失败!") : why);
            return;
        }
        // Set before the study-centre request: if that step fails, later taps and retries find the
        // order paid.
        s->paid_ = true;
        // Sent as soon as the payment is made, so it goes out even when the study-centre step
        // fails.
        platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
        s->toStudyCenter();
    });
}

void OVPaymentDetailControllerViewController::toStudyCenter() {
    const OVRoomModel course = model.value_or(OVRoomModel{});
    // The busy flag covers this step as well; otherwise a tap during the request would start it a
    // second time.
    busy_ = true;
    updatePayButton();
    auto s = self();
    auto hide = showProgress();
    orvi::payments::enterStudyCentre(course, [s, hide](const orvi::payments::Reply& reply) {
        hide();
        s->busy_ = false;
        s->updatePayButton();
        if (reply.kept()) return;
        // Covers both a refusal and a reply without a document. The service's reason is read only
        // when there is a document, and a general text replaces an empty reason.
        if (!reply.succeeded()) {
            // The payment is made; only this step is offered again, never the payment.
            const std::string why = reply.document ? reply.errormsg() : std::string();
            auto alert = platform::AlertController::create(
                localizedString("支付成功"),
                fmt::format("{}\n{}", why.empty() ? localizedString("课程加入学习中心失败") : why,
                            localizedString("是否重试")),
                platform::AlertControllerStyle::Alert);
            // Cancelling leaves paid_ set, so the pay button can still lead back to this step
            // later.
            alert->addAction(
                platform::AlertAction::create(localizedString("取消"), platform::AlertActionStyle::Cancel));
            std::weak_ptr<OVPaymentDetailControllerViewController> weak = s;
            alert->addAction(platform::AlertAction::create(
                localizedString("重试"), platform::AlertActionStyle::Default, [weak](platform::AlertAction&) {
                    if (auto again = weak.lock()) again->toStudyCenter();
                }));
            s->presentViewController(alert, true);
            return;
        }
        PushVC::pushVC(*s, std::make_shared<OVPaymentSuccessController>());
        auto& center = platform::NotificationCenter::defaultCenter();
        // hasPaper selects who is told: two notifications with it, a different single one without.
        // They go out only after the course was added.
        if (s->hasPaper) {
            center.post("learningrefesh");
            center.post("TeacherDetailList");
        } else {
            center.post("roomRefesh");
        }
    });
}

void OVPaymentDetailControllerViewController::paymentBtnAction() {
    auto recharge = std::make_shared<OVRechargeViewController>();
    // Hands over the balance as last fetched, possibly none; the recharge page opened from the
    // top-up sheet is not given it.
    recharge->setMoneyStr(money_);
    PushVC::pushVC(*this, recharge);
}
