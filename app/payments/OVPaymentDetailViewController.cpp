/*
 * Builds a four-row course page with a pay button in the table footer, and runs the purchase
 * behind that button. A press goes through didPayBtnAction, which checks the price and the
 * balance, to buyCourse, which creates the order and then pays it by its number. The steps are
 * nested reply callbacks, each started only when the one before succeeded. They share paying_,
 * which is set when a run starts and cleared on each way out, through endRun or directly after a
 * successful payment. The model has to be set before the table asks for its cells, because
 * cellForRow and the price check read model_ directly.
 */
#include "app/payments/OVPaymentDetailViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/PageRoot.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/payments/NSString+OVCoinTool.h"
#include "app/payments/OVPayCells.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/payments/OVUserBalance.h"
#include "app/payments/PaymentRequests.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <chrono>
#include <fmt/format.h>

using platform::localizedString;

std::shared_ptr<OVPaymentDetailViewController> OVPaymentDetailViewController::self() {
    // Works only while a shared_ptr owns the page, so not from a constructor. tableView() reaches
    // this too, through payBtn().
    return std::static_pointer_cast<OVPaymentDetailViewController>(shared_from_this());
}

void OVPaymentDetailViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVPaymentDetailViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, "支付详情");
    if (auto nav = navigationController()) {
        // The attributes are read, changed and written back so that only the title colour differs
        // and the others stay as they were.
        platform::TextAttributes title = nav->navigationBar()->titleTextAttributes();
        title.foregroundColor = platform::Color::black();
        nav->navigationBar()->setTitleTextAttributes(title);
    }
    page->addSubview(tableView());
    tableView()->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(page); });
    // Set after the table is attached, which is harmless: cellForRow checks the array size and
    // leaves the left label empty for a row without an entry.
    leftDataArr_ = {"课程名称", "开课日期", "主讲老师"};
}

void OVPaymentDetailViewController::viewWillAppear(bool animated) {
    OVBaseViewController::viewWillAppear(animated);
    navBackgroundImage::resetNavColor(*this);
}

const std::shared_ptr<platform::TableView>& OVPaymentDetailViewController::tableView() {
    // Built on first use, so the accessor can be called before viewDidLoad; later calls return the
    // same table.
    if (!tableView_) {
        tableView_ = platform::TableView::create();
        tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
        tableView_->separatorStyleNone = true;
        tableView_->setDataSource(this);
        tableView_->setDelegate(this);
        // Both cell types must be registered before cellForRow can dequeue them by their reuse
        // identifiers.
        OVPayTableViewCell::registerNib(*tableView_);
        OVCourseSummaryTableViewCell::registerNib(*tableView_);
        const double width = platform::Screen::main().bounds().size.width;
        auto footer = platform::View::create({0, 0, width, 84});
        footer->addSubview(payBtn());
        // Centres a 355 by 44 button in the 84 high footer: on a 375 wide screen it starts at x =
        // 10, y = 20.
        payBtn()->setFrame({(width - 355) / 2, (84 - 44) / 2.0, 355, 44});
        tableView_->setTableFooterView(footer);
    }
    return tableView_;
}

const std::shared_ptr<OVRedButton>& OVPaymentDetailViewController::payBtn() {
    if (!payBtn_) {
        // The page owns the button and the button owns this handler, so a strong pointer here
        // would be a cycle that keeps the page alive.
        std::weak_ptr<OVPaymentDetailViewController> weak = self();
        payBtn_ = OVRedButton::initWithTarget([weak](platform::Control&) {
            if (auto s = weak.lock()) s->didPayBtnAction();
        });
        payBtn_->setTitle("支付");
        payBtn_->setIdentifier("earlierPay");
    }
    return payBtn_;
}

platform::AttributedString OVPaymentDetailViewController::priceLine(int32_t hundredths) {
    // The exact price with its hundredths (the whole coins alone would ask for less than is paid).
    const std::string price = fmt::format("¥ {}", orvi::coursePriceText(hundredths));
    const std::string line = fmt::format("该课程为支付课堂, 您本次需要支付{}元", price);
    platform::AttributedString text(line, {.foregroundColor = Extend::colorWithHexString("333333")});
    // find() counts UTF-8 bytes while the attribute range counts UTF-16 units, so both ends are
    // converted. The 15 Chinese characters, comma and space before the price take 47 bytes but 17
    // units; "¥ 19.99" then covers 7 units from 17.
    if (auto at = line.find(price); at != std::string::npos)
        text.addAttributes(
            {.foregroundColor = Extend::colorWithHexString("cd3131")},
            {platform::utf16Length(std::string_view(line).substr(0, at)), platform::utf16Length(price)});
    return text;
}

std::shared_ptr<platform::TableViewCell> OVPaymentDetailViewController::cellForRow(platform::TableView& table,
                                                                                   platform::IndexPath ip) {
    if (ip.row < 3) {
        auto cell = std::dynamic_pointer_cast<OVPayTableViewCell>(
            table.dequeueReusableCell(OVPayTableViewCell::kReuseIdentifier));
        // The cast gives null for a missing cell or one of another type; a blank cell is returned
        // so the table never gets a null pointer.
        if (!cell) return std::make_shared<platform::TableViewCell>();
        cell->leftLB()->setText(size_t(ip.row) < leftDataArr_.size() ? leftDataArr_[size_t(ip.row)] : "");
        // The order here must match leftDataArr_: name, start time, speaker. An absent name or
        // speaker shows as empty text, and the start time is read as seconds.
        std::string right;
        if (ip.row == 0)
            right = model_.room_name.value_or("");
        else if (ip.row == 1)
            right = OVCommonTools::formatdate(
                OVCommonTools::Date(std::chrono::seconds(model_.course_chapter_start_time)),
                "yyyy-MM-dd HH:mm");
        else
            right = model_.speaker_user_name.value_or("");
        cell->rightLB()->setText(right);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<OVCourseSummaryTableViewCell>(
        table.dequeueReusableCell(OVCourseSummaryTableViewCell::kReuseIdentifier));
    if (!cell) return std::make_shared<platform::TableViewCell>();
    cell->titleLB()->setText(localizedString(" 课程简介"));
    const std::string intro = model_.course_introduce.value_or("");
    // An absent introduction and an empty one get the same placeholder.
    cell->contentLB()->setText(intro.empty() ? "主讲老师还没添加简介" : intro);
    // With its hundredths the line may outgrow the card: its type shrinks (to half at most) rather
    // than lose the end of the line.
    auto info = cell->payInfoLB();
    platform::AttributedString line = priceLine(model_.course_now_price);
    info->setAttributedText(line);
    // The full-size text is set first because sizeThatFits measures what the label holds; the huge
    // limits give the width without wrapping.
    const double room = info->bounds().size.width, needed = info->sizeThatFits({1e6, 1e6}).width;
    // A label without a width yet is left at full size. With room 300 and a 16 point font, a
    // needed width of 400 gives 12 points, while 800 would give 6 and is held at 8.
    if (room > 0 && needed > room) {
        const platform::Font font = info->font();
        line.addAttributes(
            {.font = font.withSize(std::max(font.pointSize() / 2, font.pointSize() * room / needed))},
            line.fullRange());
        info->setAttributedText(line);
    }
    return cell;
}

void OVPaymentDetailViewController::endRun(const std::string& message) {
    // Frees the button for another press. An empty message ends the run without a notice.
    paying_ = false;
    if (!message.empty()) PushVC::showMBProgressHUD(*this, message);
}

void OVPaymentDetailViewController::didPayBtnAction() {
    if (paying_) return;  // one run at a time (D13)
    // Tested before any request goes out, so a free or negative price never creates an order.
    if (model_.course_now_price <= 0) {
        platform::logWarn("payments", "a course without a price above 0; no order");
        return endRun(localizedString("课程价格有误，无法购买"));
    }
    paying_ = true;
    // The callbacks hold the page strongly, so it outlives the requests even if it leaves the
    // screen meanwhile.
    auto s = self();
    orvi::payments::fetchBalance([s](const orvi::payments::Reply& reply) {
        // The order of these tests matters: the document is dereferenced below and must be known
        // to exist by then.
        if (reply.unreadable()) return s->endRun(localizedString("网络异常"));
        if (!reply.document) return s->endRun("");  // the request layer has said why
        if (!reply.succeeded()) return s->endRun(reply.errormsg());
        const orvi::CoinAmount price = orvi::coursePriceAmount(s->model_.course_now_price);
        switch (orvi::checkBalance(OVUserBalance::fromReply(*reply.document).user_money, price)) {
            case orvi::BalanceCheck::Enough:
                // The run goes on into buyCourse with paying_ still set, so no second press slips
                // in between.
                return s->buyCourse(price);
            case orvi::BalanceCheck::Unknown:
                // An unknown balance is never enough (D13).
                return s->endRun(localizedString("获取余额失败"));
            case orvi::BalanceCheck::Short:
                // The run is closed before the top-up is pushed, so the button works again when
                // the user comes back.
                s->endRun("");
                if (!OVChangeLogoManager::shareInstance().isChange())
                    PushVC::pushVC(*s, std::make_shared<OVRechargeViewController>());
                return;
        }
    });
}

void OVPaymentDetailViewController::buyCourse(const orvi::CoinAmount& fee) {
    // Set here as well because buyCourse is public and can start a run itself. It tests neither
    // the flag nor the balance; that is left to the caller.
    paying_ = true;
    auto s = self();
    orvi::payments::createCourseOrder(
        orvi::payments::courseOrderBody(model_, model_.room_name, true), fee,
        [s](const orvi::payments::Reply& order) {
            const std::string number = order.acceptedOrderNumber();
            // An empty number means the order was not accepted, and nothing is paid.
            if (number.empty())
                return s->endRun(order.unreadable() ? localizedString("网络异常") : order.errormsg());
            orvi::payments::payOrder(number, [s](const orvi::payments::Reply& pay) {
                if (!pay.succeeded())
                    return s->endRun(pay.unreadable() ? localizedString("网络异常") : pay.errormsg());
                s->paying_ = false;
                // Shown in the window and not on the page, because the page is popped just below.
                PushVC::showMBProgressHUDInWindow("感谢您购买课程");
                platform::NotificationCenter::defaultCenter().post("roomRefesh");
                if (auto nav = s->navigationController()) nav->popViewController(true);
            });
        });
}
