// The coin top-up "账户余额": the balance, the six packs, "充值", the balance history button and the
// notes with the how-to link. A purchase: the service creates a top-up order for the chosen pack
// (its amount sent with its exact digits), the store takes the payment of the pack's product with
// the order number, the order poller waits until the service reports the order paid, then the
// transaction is finished and the balance fetched again. From "充值" until the end the button and
// the grid are disabled and (from the store payment on) the network-activity indicator is on.
//
//   auto recharge = std::make_shared<OVRechargeViewController>();
//   recharge->setMoneyStr(money);                      // the opener's balance text, if it has one
//   PushVC::pushVC(*this, recharge);
#pragma once

#include "app/common/OVBaseViewController.h"
#include "app/common/SessionOffListener.h"
#include "app/payments/UISixBtnView.h"
#include "platform/device/Store.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OVRechargeViewController : public OVBaseViewController, public platform::TextViewDelegate {
public:
    static constexpr const char* kProcessLink = "chongzhi://";
    static constexpr const char* kCheckboxLink = "checkbox://";

    std::string className() const override { return "OVRechargeViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void setMoneyStr(std::optional<std::string> money) { moneyStr_ = std::move(money); }
    const std::optional<std::string>& moneyStr() const { return moneyStr_; }
    bool isSelect() const { return isSelect_; }
    int64_t priceT() const { return priceT_; }

    const std::shared_ptr<platform::ScrollView>& bgScrollView();
    const std::shared_ptr<platform::View>& contentView();
    const std::shared_ptr<UISixBtnView>& sixView();
    const std::shared_ptr<platform::Label>& titleLB();
    const std::shared_ptr<platform::Label>& moneyLB();
    const std::shared_ptr<platform::View>& line();
    const std::shared_ptr<platform::View>& whiteBKG();
    const std::shared_ptr<platform::Label>& moneyLBTitle();
    const std::shared_ptr<OVRedButton>& doneBtn();
    const std::shared_ptr<platform::Button>& balanceBtn();
    const std::shared_ptr<platform::TextView>& textView();
    const std::shared_ptr<platform::Label>& explainLB();

    void fetchUserBalance();
    void protocolIsSelect(bool isSelect);
    bool textViewShouldInteractWithURL(platform::TextView&, const std::string& url,
                                       platform::TextRange) override;
    void sixBtnAction(int64_t index);
    void changePrice(int64_t index);
    void doneBtnAction();
    void buyWithIAP(int64_t index);
    void transactionError(const std::shared_ptr<platform::store::Transaction>& transaction,
                          const std::optional<platform::store::StoreError>& error);
    void balanceBtnAction();

    // The reason shown after "充值失败\n" for a store error code.
    static std::string reasonForStoreError(int64_t code);
    // A purchase is under way (from "充值" until its end).
    bool isBuying() const { return buying_; }

private:
    std::shared_ptr<OVRechargeViewController> self();
    void showBalance(const std::optional<std::string>& money);
    // The purchase ended: indicator off, the button and the grid on again.
    void endPurchase();
    // Ends the purchase before the store payment, telling the user why.
    void stopWith(const std::string& message);
    void layout();

    bool isSelect_ = false;
    std::optional<std::string> moneyStr_;
    int64_t priceT_ = 0;
    bool buying_ = false;
    SessionOffListener listener_;
    std::shared_ptr<platform::ScrollView> bgScrollView_;
    std::shared_ptr<platform::View> contentView_, line_, whiteBKG_;
    std::shared_ptr<UISixBtnView> sixView_;
    std::shared_ptr<platform::Label> titleLB_, moneyLB_, moneyLBTitle_, explainLB_;
    std::shared_ptr<OVRedButton> doneBtn_;
    std::shared_ptr<platform::Button> balanceBtn_;
    std::shared_ptr<platform::TextView> textView_;
};
