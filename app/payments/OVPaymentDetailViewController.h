// The earlier course payment page "支付详情": the course (name, start, speaker, introduction and the
// price line) and "支付", which fetches the balance, then orders the course at its exact price and
// pays it from the balance in one run. A short balance opens the top-up (in the full variant);
// a successful payment shows "感谢您购买课程", posts "roomRefesh" and leaves the page. Nothing in the
// app opens it:
//
//   auto page = std::make_shared<OVPaymentDetailViewController>();
//   page->setModel(course);
//   PushVC::pushVC(*this, page);
#pragma once

#include "app/common/OVBaseViewController.h"
#include "app/payments/CoinAmount.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/ui/TableView.h"
#include "ui/popups/OVButton.h"

#include <memory>
#include <string>
#include <vector>

class OVPaymentDetailViewController : public OVBaseViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
public:
    std::string className() const override { return "OVPaymentDetailViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setModel(OVRoomModel model) { model_ = std::move(model); }
    const OVRoomModel& model() const { return model_; }

    const std::shared_ptr<platform::TableView>& tableView();
    const std::shared_ptr<OVRedButton>& payBtn();
    const std::vector<std::string>& leftDataArr() const { return leftDataArr_; }
    // A run of "支付" is under way (further presses are ignored, D13).
    bool isPaying() const { return paying_; }

    // The line "该课程为支付课堂, 您本次需要支付¥ 19.99元", the price part in cd3131.
    static platform::AttributedString priceLine(int32_t hundredths);

    void didPayBtnAction();
    // Orders the course at `fee` and pays the order from the balance.
    void buyCourse(const orvi::CoinAmount& fee);

    int64_t numberOfRows(platform::TableView&, int64_t) override { return 4; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath ip) override {
        return ip.row < 3 ? 60 : 190;
    }

private:
    std::shared_ptr<OVPaymentDetailViewController> self();
    // The run ended without a payment; `message` (when not empty) says why.
    void endRun(const std::string& message);

    OVRoomModel model_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<OVRedButton> payBtn_;
    std::vector<std::string> leftDataArr_;
    bool paying_ = false;
};
