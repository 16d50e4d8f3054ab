/*
 * Shows the account balance, a choice of coin packs and the notes, and carries one in-app purchase
 * at a time from the chosen pack to its result. The views are made on first use and placed by
 * hand: a change of balance or notes marks the scroll view for layout, and its layout pass calls
 * back into `layout`. A purchase goes through three parties in turn: the service creates an order,
 * the store takes the payment for it, and the order poller asks the service whether it was paid.
 * Once buyWithIAP has locked the controls, the way out leads through endPurchase, which frees them
 * again.
 */
#include "app/payments/OVRechargeViewController.h"

#include "app/common/PageRoot.h"
#include "app/payments/CoinAmount.h"
#include "app/payments/NSString+OVCoinTool.h"
#include "app/payments/OVBalanceTableViewController.h"
#include "app/payments/OVIAPManager.h"
#include "app/payments/OVQueuePayCheckTool.h"
#include "app/payments/OVRechargeProcessViewController.h"
#include "app/payments/OVUserBalance.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <fmt/format.h>

using platform::localizedString;

namespace {

constexpr const char* kRechargeTag = "payments";
constexpr const char* kNotes =
    "\n1、充值金额仅限在欧维课堂App内使用。\n2、充值金额无使用期限，但充值成功后无法退款，不可提现。\n"
    "3、使用苹果系统充值可参考充值流程说明。\n4、如遇无法充值或充值失败，请联系欧维课堂客服热线。";
// Must occur word for word in the notes: protocolIsSelect looks up its localized form in the
// localized notes, so a translation has to change both together or the link is left out.
constexpr const char* kLinkPhrase = "充值流程说明";

// A scroll view that hands its layout pass to its screen.
class RechargeScrollView : public platform::ScrollView {
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        platform::ScrollView::layoutSubviews();
        if (onLayout) onLayout();
    }
};

std::shared_ptr<platform::Label> rechargeLabel(const std::string& text, double size, const char* color) {
    auto label = platform::Label::create();
    label->setText(text);
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(Extend::colorWithHexString(color));
    return label;
}

// The limit of 1e6 points is in effect no limit, so a label or button answers with the natural
// size of its text.
platform::Size fitted(const platform::View& view) {
    return view.sizeThatFits({1e6, 1e6});
}

}  // namespace

std::shared_ptr<OVRechargeViewController> OVRechargeViewController::self() {
    return std::static_pointer_cast<OVRechargeViewController>(shared_from_this());
}

void OVRechargeViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVRechargeViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, platform::localizedString("账户余额"));
    priceT_ = 0;
    page->addSubview(bgScrollView());
    bgScrollView()->addSubview(contentView());
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             titleLB(), moneyLB(), line(), whiteBKG(), balanceBtn()})
        contentView()->addSubview(v);
    for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
             sixView(), moneyLBTitle(), doneBtn(), textView(), explainLB()})
        whiteBKG()->addSubview(v);
    // Selects the first pack before the action block is set, matching the 0 already in priceT_, so
    // no callback is needed for the initial choice.
    sixView()->selectIndex(0);
    std::weak_ptr<OVRechargeViewController> weak = self();
    sixView()->setActionBlock([weak](UISixBtnView&, int64_t index) {
        if (auto s = weak.lock()) s->sixBtnAction(index);
    });
    bgScrollView()->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(page); });
    protocolIsSelect(isSelect_);
    showBalance(moneyStr_);
    fetchUserBalance();
}

void OVRechargeViewController::viewWillAppear(bool animated) {
    OVBaseViewController::viewWillAppear(animated);
    listener_.attach();
}

void OVRechargeViewController::viewWillDisappear(bool animated) {
    OVBaseViewController::viewWillDisappear(animated);
    listener_.detach();
}

// ---- Views ------------------------------------------------------------------------------------------

const std::shared_ptr<platform::ScrollView>& OVRechargeViewController::bgScrollView() {
    if (!bgScrollView_) {
        auto scroll = std::make_shared<RechargeScrollView>();
        std::weak_ptr<OVRechargeViewController> weak = self();
        // Weak, since the screen owns the scroll view and the scroll view owns this closure.
        scroll->onLayout = [weak] {
            if (auto s = weak.lock()) s->layout();
        };
        scroll->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
        scroll->showsVerticalScrollIndicator = false;
        bgScrollView_ = scroll;
    }
    return bgScrollView_;
}

const std::shared_ptr<platform::View>& OVRechargeViewController::contentView() {
    if (!contentView_) {
        contentView_ = platform::View::create();
        contentView_->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    }
    return contentView_;
}

const std::shared_ptr<UISixBtnView>& OVRechargeViewController::sixView() {
    if (!sixView_) sixView_ = UISixBtnView::create();
    return sixView_;
}

const std::shared_ptr<platform::Label>& OVRechargeViewController::titleLB() {
    if (!titleLB_) {
        titleLB_ = rechargeLabel(localizedString("余额:"), 20, "999999");
        titleLB_->setTextAlignment(platform::TextAlignment::Center);
    }
    return titleLB_;
}

const std::shared_ptr<platform::Label>& OVRechargeViewController::moneyLB() {
    if (!moneyLB_) {
        moneyLB_ = rechargeLabel("", 20, "333333");
        moneyLB_->setIdentifier("rechargeMoney");
        moneyLB_->setTextAlignment(platform::TextAlignment::Center);
    }
    return moneyLB_;
}

const std::shared_ptr<platform::View>& OVRechargeViewController::line() {
    if (!line_) {
        line_ = platform::View::create();
        line_->setBackgroundColor(Extend::colorWithHexString("DDDDDD"));
    }
    return line_;
}

const std::shared_ptr<platform::View>& OVRechargeViewController::whiteBKG() {
    if (!whiteBKG_) {
        whiteBKG_ = platform::View::create();
        whiteBKG_->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    }
    return whiteBKG_;
}

const std::shared_ptr<platform::Label>& OVRechargeViewController::moneyLBTitle() {
    if (!moneyLBTitle_)
        moneyLBTitle_ = rechargeLabel(localizedString("- 请选择你要充值的金额 -"), 14, "333333");
    return moneyLBTitle_;
}

const std::shared_ptr<OVRedButton>& OVRechargeViewController::doneBtn() {
    if (!doneBtn_) {
        std::weak_ptr<OVRechargeViewController> weak = self();
        doneBtn_ = OVRedButton::initWithTarget([weak](platform::Control&) {
            if (auto s = weak.lock()) s->doneBtnAction();
        });
        doneBtn_->setTitle(localizedString("充值"));
        doneBtn_->setIdentifier("rechargeDone");
    }
    return doneBtn_;
}

const std::shared_ptr<platform::Button>& OVRechargeViewController::balanceBtn() {
    if (!balanceBtn_) {
        balanceBtn_ = platform::Button::create();
        balanceBtn_->setTitle(localizedString("余额明细"));
        balanceBtn_->titleLabel()->setFont(platform::Font::systemFont(15));
        balanceBtn_->setTitleColor(Extend::colorWithHexString("333333"));
        balanceBtn_->setBackgroundImage(platform::Image::named("Rectangle 3"));
        balanceBtn_->setIdentifier("balanceDetail");
        std::weak_ptr<OVRechargeViewController> weak = self();
        balanceBtn_->addAction(
            [weak](platform::Control&) {
                if (auto s = weak.lock()) s->balanceBtnAction();
            },
            platform::ControlEventTouchUpInside);
    }
    return balanceBtn_;
}

const std::shared_ptr<platform::TextView>& OVRechargeViewController::textView() {
    if (!textView_) {
        textView_ = platform::TextView::create();
        textView_->setIdentifier("rechargeNotes");
        textView_->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
        textView_->setEditable(false);
        // This screen receives the taps on the links set in protocolIsSelect; they arrive in
        // textViewShouldInteractWithURL.
        textView_->setDelegate(this);
    }
    return textView_;
}

const std::shared_ptr<platform::Label>& OVRechargeViewController::explainLB() {
    if (!explainLB_) explainLB_ = rechargeLabel(localizedString("充值说明： "), 16, "333333");
    return explainLB_;
}

// Places the views top down, mostly from the bottom edge of the one above, so the order of the
// statements matters. Children of whiteBKG use the panel's own coordinates, which start again at 0
// below the line.
void OVRechargeViewController::layout() {
    const double w = bgScrollView()->bounds().size.width;
    // While the scroll view has no width yet, values such as w − 30 would come out negative.
    if (w <= 0) return;
    const platform::Size title = fitted(*titleLB());
    titleLB()->setFrame({15, 30, title.width, 28});
    const platform::Size money = fitted(*moneyLB());
    moneyLB()->setFrame({titleLB()->frame().maxX() + 15, 30, money.width, 28});
    const double buttonWidth = fitted(*balanceBtn()).width;
    // 30 + 14 is the middle of the 28-point labels; minus half the button's 32 gives y = 28, so
    // button and labels share the centre line at 44.
    balanceBtn()->setFrame({w - 15 - buttonWidth, 30 + 14 - 16, buttonWidth, 32});
    line()->setFrame({15, moneyLB()->frame().maxY() + 25, w - 30, 1});

    const platform::Size caption = fitted(*moneyLBTitle());
    moneyLBTitle()->setFrame({(w - caption.width) / 2, 15, caption.width, 20});
    // In the panel the caption ends at 35, the packs run from 55 to 287 and the button from 307 to
    // 351, whatever the width.
    sixView()->setFrame({0, moneyLBTitle()->frame().maxY() + 20, w - 10, 232});
    doneBtn()->setFrame({15, sixView()->frame().maxY() + 20, w - 30, 44});
    const platform::Size explain = fitted(*explainLB());
    explainLB()->setFrame({15, doneBtn()->frame().maxY() + 20, explain.width, explain.height});
    // The width is fixed and the height left open, so the text view reports the height of the
    // wrapped notes and the outer scroll view does the scrolling.
    const double notesHeight = textView()->sizeThatFits({w - 30, 1e6}).height;
    // Starts 15 points above the heading's lower edge; the built-in notes open with a line break,
    // so the box has the first line to itself.
    textView()->setFrame({15, explainLB()->frame().maxY() - 15, w - 30, notesHeight});

    const double panelTop = line()->frame().maxY();
    // The notes are the panel's lowest child, so their lower edge is the panel's height. With the
    // line ending at 84 and notes ending at 700, the content is 784 points high.
    whiteBKG()->setFrame({0, panelTop, w, textView()->frame().maxY()});
    contentView()->setFrame({0, 0, w, panelTop + whiteBKG()->frame().size.height});
    bgScrollView()->setContentSize({w, contentView()->frame().size.height});
}

// ---- Balance ------------------------------------------------------------------------------------

void OVRechargeViewController::showBalance(const std::optional<std::string>& money) {
    std::string amount = "--";  // no balance known
    if (money) {
        // Text that does not parse to a number keeps the "--", so the label does not show a broken
        // amount.
        const orvi::CoinAmount coins = OVCoinTool::coin2Float(*money);
        if (!coins.isNaN()) amount = coins.text();
    }
    moneyLB()->setText(fmt::format("{} {}", amount, orvi::kCoinUnit));
    // The label's frame was sized for the old text; the new amount needs another pass.
    if (auto scroll = bgScrollView()) scroll->setNeedsLayout();
}

void OVRechargeViewController::fetchUserBalance() {
    std::weak_ptr<OVRechargeViewController> weak = self();
    OVBasePost::postExactBodyHasDeviceAndToken(
        platform::Json::object(),
        [](const platform::Json& merged) { return std::optional(platform::dumpJson(merged)); },
        OVOutdoorApiManager::shareInstance().queryUserBalance(),
        [weak](std::shared_ptr<const platform::JsonDocument> reply, std::optional<platform::NetError>) {
            auto s = weak.lock();
            if (!s || !reply) return;
            s->showBalance(OVUserBalance::fromReply(*reply).user_money);
        });
}

// ---- Notes --------------------------------------------------------------------------------------

void OVRechargeViewController::protocolIsSelect(bool) {
    // Text and links are rebuilt from scratch on each call, so the phrase's range is measured on
    // fresh text without the box and shifted afterwards.
    const std::string notes = localizedString(kNotes);
    platform::AttributedString text(notes, {.font = platform::Font::systemFont(15)});
    std::vector<platform::TextLink> links;
    const std::string phrase = localizedString(kLinkPhrase);
    // The search gives a byte offset in UTF-8, whereas link ranges count UTF-16 units, so both
    // position and length are converted. The built-in phrase of six Chinese characters is 18 bytes
    // but has a length of 6.
    if (auto at = notes.find(phrase); at != std::string::npos) {
        links.push_back(
            {{platform::utf16Length(std::string_view(notes).substr(0, at)), platform::utf16Length(phrase)},
             kProcessLink});
    } else {
        platform::logWarn(kRechargeTag, "the notes text has no how-to phrase; no link");
    }
    // The box: a blank 17 × 17 image at the very start, its own link.
    const double scale = platform::Screen::main().scale();
    // With a scale of 2 the image is created at 34 × 34 for a 17 × 17 rectangle in the text, so it
    // matches the screen's pixels.
    auto box = std::make_shared<platform::TextAttachment>(
        platform::Image::create({17 * scale, 17 * scale}, scale), platform::Rect{0, 0, 17, 17});
    auto attachment = platform::AttributedString::withAttachment(box);
    attachment.addAttributes({.font = platform::Font::systemFont(15)}, attachment.fullRange());
    // An empty range at 0 makes this an insertion. The attachment counts as one unit, so a phrase
    // found at 120 now begins at 121, and the loop below moves its link along.
    text.replaceCharacters({0, 0}, attachment);
    for (auto& link : links) link.range.location += 1;
    links.insert(links.begin(), platform::TextLink{{0, 1}, kCheckboxLink});
    textView()->setAttributedText(text);
    textView()->setLinks(std::move(links));
    textView()->setLinkTextColor(platform::Color::red());
    if (auto scroll = bgScrollView()) scroll->setNeedsLayout();
}

// Taps on the two schemes below are handled here and answer false, which tells the text view not
// to open them; any other URL is left to it.
bool OVRechargeViewController::textViewShouldInteractWithURL(platform::TextView&, const std::string& url,
                                                             platform::TextRange) {
    if (url.starts_with("chongzhi:")) {
        PushVC::pushVC(*this, std::make_shared<OVRechargeProcessViewController>());
        return false;
    }
    if (url.starts_with("checkbox:")) {
        isSelect_ = !isSelect_;
        protocolIsSelect(isSelect_);
        return false;
    }
    return true;
}

// ---- Packs and purchase ---------------------------------------------------------------------------

void OVRechargeViewController::sixBtnAction(int64_t index) {
    changePrice(index);
}

void OVRechargeViewController::changePrice(int64_t index) {
    // An index outside the pack table leaves the earlier choice standing, so priceT_ stays a valid
    // index for buyWithIAP.
    if (index >= 0 && index < int64_t(UISixBtnView::kPacks.size())) priceT_ = index;
}

void OVRechargeViewController::doneBtnAction() {
    buyWithIAP(priceT_);
}

// Undoes what buyWithIAP and its callbacks switched on. It also runs on paths that stopped before
// the activity indicator was shown.
void OVRechargeViewController::endPurchase() {
    buying_ = false;
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    doneBtn()->setEnabled(true);
    sixView()->setUserInteractionEnabled(true);
}

// An empty message ends the purchase silently, for cases in which the request layer has already
// shown its own text.
void OVRechargeViewController::stopWith(const std::string& message) {
    endPurchase();
    if (!message.empty()) PushVC::showMBProgressHUD(*this, message);
}

// Each step runs in the callback of the one before: order request, checks of the reply, store
// payment, polling. A check that fails calls stopWith and returns; the checks come before `pay`
// because until then this purchase has no store transaction that would need finishing.
void OVRechargeViewController::buyWithIAP(int64_t index) {
    if (buying_ || index < 0 || index >= int64_t(UISixBtnView::kPacks.size()))
        return;  // one purchase at a time (D13)
    buying_ = true;
    doneBtn()->setEnabled(false);
    sixView()->setUserInteractionEnabled(false);
    const orvi::CoinAmount coins = orvi::CoinAmount::parse(UISixBtnView::kPacks[size_t(index)].coins);
    auto s = self();  // the purchase holds the screen until it ends
    // Shared by both completions of the order request: true means the first one has taken charge
    // of ending the purchase, and the second must then leave it alone.
    auto delivered = std::make_shared<bool>(false);
    OVBasePost::postExactBodyHasDeviceAndToken(
        {{"order_type_id", 1}},
        [coins](const platform::Json& merged) {
            return orvi::jsonTextWithAmounts(merged, {{"order_total_fee", coins}});
        },
        OVOutdoorApiManager::shareInstance().creatOrderURL(),
        [s, index, delivered](std::shared_ptr<const platform::JsonDocument> reply,
                              std::optional<platform::NetError> error) {
            // A failure or a refusal: the request layer has shown why; the second completion ends
            // the purchase.
            if (error || !reply) return;
            *delivered = true;
            if (!reply->root.is_object()) return s->stopWith(localizedString("网络异常"));
            const platform::Json& order = reply->root;
            // Only an accepted order is paid for (D12): errorcode 0 and an order number.
            if (!orvi::isAccepted(order)) {
                const std::string why = orvi::errormsgOf(order);
                return s->stopWith(why.empty() ? localizedString("订单创建失败") : why);
            }
            // A missing field and one that textValue cannot turn into text both end as no number.
            // Without it the payment could not be tied to an order or polled, so nothing is
            // bought.
            auto no = order.find("order_no");
            const std::optional<std::string> orderNo =
                no == order.end() ? std::nullopt : orvi::textValue(*no);
            if (!orderNo || orderNo->empty()) {
                platform::logWarn(kRechargeTag, "an order reply without an order number; no payment");
                return s->stopWith(localizedString("订单创建失败"));
            }
            if (!platform::store::PaymentQueue::canMakePayments())
                return s->stopWith(localizedString("当前设备无法支付"));
            const auto product = OVIAPManager::productIdForPack(index);
            if (!product)
                return s->stopWith(
                    reasonForStoreError(platform::store::storeerror::StoreProductNotAvailable));
            platform::Application::shared().setNetworkActivityIndicatorVisible(true);
            const std::string number = *orderNo;
            OVIAPManager::shared()->pay(
                *product, number,
                [s, number](std::shared_ptr<platform::store::Transaction> transaction) {
                    // The store's word alone does not end the purchase: the service must be asked
                    // whether this order is paid. The closures hold `s` and the transaction, so
                    // both live through the whole polling, which can take two minutes or more with
                    // the default settings.
                    OVQueuePayCheckTool::sharedInstance().checkOrder(
                        number, [s, transaction](const std::optional<platform::Json>& paid,
                                                 const std::optional<OVOrderCheckError>& unpaid) {
                            s->endPurchase();
                            if (paid) {
                                // Finished once the service has confirmed the order; finishing
                                // earlier would remove the transaction from the queue while the
                                // coins might still be missing.
                                platform::store::PaymentQueue::defaultQueue().finishTransaction(*transaction);
                                s->fetchUserBalance();
                            } else if (unpaid) {
                                // Still unpaid after the polls (D11), or a reply the request layer kept: the
                                // transaction stays unfinished and is looked at again at the next start. The
                                // layer's own text shows first; this one follows it instead of covering it.
                                const double after =
                                    unpaid->code == OVOrderCheckError::Code::Kept
                                        ? PushVC::kTextHUDSeconds + platform::ProgressHUD::kFadeDuration
                                        : 0;
                                // The delayed closure must not keep a closed screen alive; if the
                                // screen is gone by then, no HUD is shown.
                                std::weak_ptr<OVRechargeViewController> weak = s;
                                auto pending = [weak] {
                                    if (auto screen = weak.lock())
                                        PushVC::showMBProgressHUD(
                                            *screen, localizedString("订单处理中，请稍后查看余额"));
                                };
                                if (after > 0) {
                                    platform::DispatchQueue::main()->after(after, pending);
                                } else {
                                    pending();
                                }
                            }
                        });
                },
                [s](std::shared_ptr<platform::store::Transaction> transaction,
                    std::optional<platform::store::StoreError> error) {
                    s->endPurchase();
                    s->transactionError(transaction, error);
                });
        },
        [s, delivered](OVBasePost::Outcome outcome) {
            if (*delivered) return;
            // An unreadable reply is the one outcome given a text here; the others pass an empty
            // string, which ends the purchase without a message.
            s->stopWith(outcome == OVBasePost::Outcome::Unreadable ? localizedString("网络异常")
                                                                   : std::string());
        });
}

// Codes 0 to 8 follow StoreKit's SKError codes, so 2 is a cancelled payment and 5 an unavailable
// product; higher codes fall to the default text. buyWithIAP also uses it when a pack has no
// product.
std::string OVRechargeViewController::reasonForStoreError(int64_t code) {
    switch (code) {
        case 0:
            return "IAP未知的错误，请重试";
        case 1:
            return "IAP当前苹果账户无法购买商品(如有疑问，可以询问苹果客服";
        case 2:
            return "IAP订单已取消";
        case 3:
            return "IAP订单无效(如有疑问，可以询问苹果客服)";
        case 4:
            return "IAP当前苹果设备无法购买商品(如有疑问，可以询问苹果客服";
        case 5:
            return "IAP当前商品不可用";
        case 6:
            return "IAP拒绝云服务权限";
        case 7:
            return "IAP云服务网络连接失败";
        case 8:
            return "IAP云服务撤销";
        default:
            return "IAP未知错误，请重试";
    }
}

void OVRechargeViewController::transactionError(
    const std::shared_ptr<platform::store::Transaction>& transaction,
    const std::optional<platform::store::StoreError>& error) {
    if (!transaction) return;
    // StoreKit keeps a failed transaction in the queue until it is finished, so that is done here,
    // before the alert is built.
    platform::store::PaymentQueue::defaultQueue().finishTransaction(*transaction);
    std::string reason;
    // The transaction's own error is preferred and turned into a text by its code; the separate
    // error supplies its description as the second choice. A code of 2 gives "充值失败" with
    // "IAP订单已取消" on the next line.
    if (transaction->error)
        reason = reasonForStoreError(transaction->error->code);
    else if (error)
        reason = error->localizedDescription;
    auto alert = platform::AlertController::create(std::nullopt, fmt::format("充值失败\n{}", reason),
                                                   platform::AlertControllerStyle::Alert);
    alert->addAction(platform::AlertAction::create("确定", platform::AlertActionStyle::Default));
    presentViewController(alert, true);
}

void OVRechargeViewController::balanceBtnAction() {
    PushVC::pushVC(*this, std::make_shared<OVBalanceTableViewController>());
}
