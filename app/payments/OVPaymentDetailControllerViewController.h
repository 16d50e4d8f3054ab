// The order screen "订单详情" of a paid course, pushed by the course page with the course record
// and its `hasPaper` flag. It fetches the balance, creates a course order (type 3, the price sent
// with its exact digits), shows the order number, the course, the amount and the balance, and on
// "去支付" either shows the short-balance pay sheet or pays the order from the balance (pay type 3).
// A paid course is entered in the study centre and the success page is pushed; "MineControllerRefresh"
// follows the payment, then "learningrefesh" and "TeacherDetailList" (hasPaper) or "roomRefesh".
//
//   auto order = std::make_shared<OVPaymentDetailControllerViewController>();
//   order->hasPaper = hasPaper;
//   order->model = course;
//   PushVC::pushVC(*this, order);
#pragma once

#include "app/common/OVBaseViewController.h"
#include "app/common/SessionOffListener.h"
#include "app/payments/OVPaymentPopView.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVPaymentDetailControllerViewController : public OVBaseViewController,
                                                public platform::TableViewDataSource,
                                                public platform::TableViewDelegate {
public:
    static constexpr double kTableHeight = 285;

    std::string className() const override { return "OVPaymentDetailControllerViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Handed on from the course page: YES when it was opened from a home page.
    bool hasPaper = false;
    std::optional<OVRoomModel> model;

    const std::shared_ptr<platform::TableView>& tableView();
    const std::shared_ptr<platform::Button>& payBtn();
    const std::vector<std::string>& dataSource() const { return dataSource_; }
    const std::shared_ptr<OVPaymentPopView>& popView() const { return popView_; }
    // The balance text of the last balance reply (absent when the reply had none).
    const std::optional<std::string>& money() const { return money_; }
    // The order number of the last accepted order reply ("" before one).
    const std::string& order() const { return order_; }
    // The order has been paid (the study-centre step may still be due).
    bool paid() const { return paid_; }

    void getMyMoney();
    void createOrder();
    void payBtnAction();
    void paymentCourse();
    void toStudyCenter();
    // Pushes the top-up with this screen's balance text (no control of the screen runs it).
    void paymentBtnAction();

    int64_t numberOfRows(platform::TableView&, int64_t) override { return 4; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath ip) override {
        return ip.row < 3 ? 60 : 120;
    }

private:
    std::shared_ptr<OVPaymentDetailControllerViewController> self();
    // A progress indicator over the page while a request runs; hidden by the returned closer.
    std::function<void()> showProgress();
    // "获取余额失败"/"获取订单失败" with "是否重试": "退出" pops, "重试" runs `retry`.
    void showRetryAlert(const std::string& title, std::function<void()> retry);
    void updatePayButton();

    SessionOffListener listener_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Button> payBtn_;
    std::shared_ptr<OVPaymentPopView> popView_;
    std::vector<std::string> dataSource_;
    std::optional<std::string> money_;
    std::string order_;
    bool busy_ = false;  // a balance, pay or study-centre request of "去支付" is under way
    bool paid_ = false;
};
