/*
 * Keeps a list of account rows, and the header stretched above it, in step with the stored session
 * and a run of service replies. updateUserInfo fixes rows_ and dataSource_ and sends the balance
 * request; the reply handlers store subtitles or alter the header and start the next request, and
 * cellForRow draws from those fields. Row taps and header buttons end in the push methods, auditVC
 * asking for the certification state first to choose its page. presentLive is a separate path that
 * decides whether the class form may open. The table must be built before the first refresh, and
 * viewWillAppear and viewWillDisappear must stay a matched pair.
 */
#include "app/profile/OVMyViewController.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVMyTableViewCell.h"
#include "app/common/PageRoot.h"
#include "app/common/ScreenNavigation.h"
#include "app/payments/NSString+OVCoinTool.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/payments/OVUserBalance.h"
#include "app/profile/ClassGate.h"
#include "app/profile/OVAuditFailureViewController.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVAuthUserState.h"
#include "app/profile/OVAuthinfoModel.h"
#include "app/profile/OVChangeHeadImageViewController.h"
#include "app/profile/OVChangeNicknameViewController.h"
#include "app/profile/OVMySettingViewController.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/profile/OVPersonalProfileViewController.h"
#include "app/profile/OVResetPasswordViewController.h"
#include "app/profile/OvAuditMessageViewController.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "ui/popups/OVAlertView.h"

#include <fmt/format.h>

using platform::localizedString;

namespace {

constexpr const char* kMineTag = "mine";

// Read afresh at each call, so the answer can differ from the one rows_ was built with. Code that
// needs one answer across a request captures it, as updateUserInfo does.
bool reducedVariant() {
    return OVChangeLogoManager::shareInstance().isChange();
}

// Empty both when there is no session and when the session has no user; callers then fall back to
// a default OVUser or to user id 0.
std::optional<OVUser> mineSessionUser() {
    auto session = RootClass::rootEntity();
    return session ? session->user : std::nullopt;
}

// A reply object the service accepted (errorcode 0; 2 and 200002 reach the handlers too).
bool mineAccepted(const std::optional<platform::Json>& reply) {
    return orvi::isAccepted(reply);
}

// A reply that was not accepted is passed on as no record at all, so whatever state field it may
// carry is not read.
int64_t stateOfReply(const std::optional<platform::Json>& reply) {
    return OVAuthUserState::stateOf(mineAccepted(reply) ? OVAuthUserState::fromReply(reply) : std::nullopt);
}

}  // namespace

// The blocks hold the screen weakly, so the centre does not keep it alive, but their registrations
// stay until removed by token. presentLiveObserver_ is still set here if the screen goes away
// without a viewWillDisappear.
OVMyViewController::~OVMyViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : observers_) center.removeObserver(token);
    if (presentLiveObserver_) center.removeObserver(*presentLiveObserver_);
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used from a constructor.
// The cast is there because shared_from_this yields a pointer to the base type.
std::weak_ptr<OVMyViewController> OVMyViewController::weakSelf() {
    return std::static_pointer_cast<OVMyViewController>(shared_from_this());
}

std::string OVMyViewController::passwordRowTitle() {
    return localizedString(OVResetPasswordViewController::hasNoPassword() ? "设置密码" : "修改密码");
}

// State 0 gives "未提交"; a state above kRefused is clamped to kRefused and shares its text, which
// keeps an unexpected number from indexing past the array.
std::optional<std::string> OVMyViewController::stateText(int64_t state) {
    if (state < 0) return std::nullopt;
    static constexpr const char* texts[] = {"未提交", "审核中", "审核通过", "未通过"};
    return localizedString(texts[std::min<int64_t>(state, OVAuthUserState::kRefused)]);
}

// Null until prepareTableView has made the header, and again once the header is gone.
std::shared_ptr<platform::Button> OVMyViewController::settingBtn() const {
    auto head = myHeadView();
    return head ? head->settingBtn() : nullptr;
}

// ---- Building ------------------------------------------------------------------------------

void OVMyViewController::loadView() {
    // A plain root: the tab hides its bar while visible, so nothing covers the list's top.
    auto root = platform::View::create();
    // Without a key window the main screen's bounds give the root its size.
    root->setFrame(platform::Window::keyWindow() ? platform::Window::keyWindow()->bounds()
                                                 : platform::Screen::main().bounds());
    setView(root);
}

void OVMyViewController::viewDidLoad() {
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    // Must come before updateUserInfo, which fills the header made here and whose reply handler
    // reloads the table made here.
    prepareTableView();
    updateUserInfo();
    auto weak = weakSelf();
    // This token stays until the destructor, unlike presentLiveObserver_, so a refresh posted
    // while another screen covers this one is not lost.
    observers_.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
        "MineControllerRefresh", {}, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->updateUserInfo();
        }));
}

void OVMyViewController::prepareTableView() {
    balanceSubtitle_ = fmt::format("0{}", orvi::kCoinUnit);
    tableView_ = platform::TableView::create();
    tableView_->setTableFooterView(platform::View::create());
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->separatorStyleNone = true;
    tableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    view()->addSubview(tableView_);
    tableView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    OVMyTableViewCell::registerNib(*tableView_);
    orvi::common::selectRowsOnTap(tableView_);
    // The header's buttons lie on the list: the row tap leaves their touches alone.
    if (!tableView_->gestureRecognizers().empty()) {
        // The row tap is found as the last recogniser on the table, so this has to follow
        // selectRowsOnTap directly; one added in between would be taken for it.
        rowTap_ = tableView_->gestureRecognizers().back();
        rowTap_->setDelegate(this);
    }
    // Row 0 starts at content y 0, and the inset opens 231 points above it for the header. The
    // offset of -231 scrolls the list so that this space shows from the start.
    tableView_->setContentInset({kHeaderHeight, 0, 0, 0});
    tableView_->setContentOffset({0, -kHeaderHeight});

    auto head = OVMyHeadView::create();
    // The screen owns the table, the table owns the header and the header owns these blocks; a
    // strong pointer in them would close the ring and the screen would never be freed.
    auto weak = weakSelf();
    head->idExplain()->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->didAction();
        },
        platform::ControlEventTouchUpInside);
    head->updateVIP()->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->auditVC();
        },
        platform::ControlEventTouchUpInside);
    head->didHeadViewBlock = [weak] {
        if (auto self = weak.lock()) self->pushAvatar();
    };
    head->didSettingAction = [weak] {
        if (auto self = weak.lock()) self->pushSettings();
    };
    // Only a weak pointer is kept. The local one holds the header until addSubview hands it to the
    // table, which owns it from then on.
    myHeadView_ = head;
    tableView_->addSubview(head);
    head->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(tableView_);
        make.width().equalTo(tableView_);
        // Both constraints are kept because scrollViewDidScroll changes their offsets. At rest the
        // header spans y -231 to 0, ending just where row 0 begins.
        headerViewTopConstraint_ = make.top().equalTo(tableView_).offset(-kHeaderHeight);
        headerViewHeightConstraint_ = make.height().equalTo(kHeaderHeight);
    });
}

// Recognisers other than the row tap get every touch. The row tap is refused a touch whose view is
// the header or lies inside it; a touch without a view, or with the header gone, goes through to
// the rows.
bool OVMyViewController::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                             const platform::Touch& touch) {
    if (&recognizer != rowTap_.get()) return true;
    auto head = myHeadView();
    auto hit = touch.view.lock();
    return !(head && hit && hit->isDescendantOf(head.get()));
}

// ---- Refresh and its requests --------------------------------------------------------------

void OVMyViewController::updateUserInfo() {
    const auto user = mineSessionUser();
    const bool reduced = reducedVariant();
    // All three conditions are needed: a user with numType 0, or no stored user, gets the four
    // short rows even with the switch off.
    const bool full = !reduced && user && user->numType != 0;
    rows_ = full ? std::vector<Row>{Row::Account,       Row::Nickname, Row::Balance,
                                    Row::Certification, Row::Password, Row::Introduction}
                 : std::vector<Row>{Row::Account, Row::Nickname, Row::Password, Row::Introduction};
    // dataSource_ is rebuilt from rows_ in the same order, so one index serves both; cellForRow
    // checks the index against rows_ alone and relies on this. A new row kind needs a case here as
    // well as in cellForRow and didSelectRow.
    dataSource_.clear();
    for (Row row : rows_) {
        switch (row) {
            case Row::Account:
                dataSource_.push_back(localizedString("账号"));
                break;
            case Row::Nickname:
                dataSource_.push_back(localizedString("昵称"));
                break;
            case Row::Balance:
                dataSource_.push_back(localizedString("账户余额"));
                break;
            case Row::Certification:
                dataSource_.push_back(localizedString("用户认证"));
                break;
            case Row::Password:
                dataSource_.push_back(passwordRowTitle());
                break;
            case Row::Introduction:
                dataSource_.push_back(localizedString("个人简介"));
                break;
        }
    }
    auto head = myHeadView();
    if (head) {
        if (reduced) head->hideIDView(true);
        // Without a stored user the header is given an empty OVUser instead of being skipped.
        head->setUser(user.value_or(OVUser{}));
    }

    auto weak = weakSelf();
    // The variant is captured with the request, so the reply is handled for the rows built above
    // even if the switch changes in the meantime.
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().queryUserBalance(),
        [weak, reduced](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            auto self = weak.lock();
            if (!self) return;
            // No reply ends the chain: the subtitles keep their values and the certification state
            // is not asked for. The check also guards balanceReplied, which dereferences the
            // reply.
            if (!reply) {
                platform::logDebug(kMineTag, "balance: {}",
                                   error ? error->description : std::string("refused"));
                return;
            }
            self->balanceReplied(reply, reduced);
        });
}

// The reply must hold a value. The table is reloaded once before parsing, so the rows chosen by
// updateUserInfo appear in both variants, and again when the balance text is known.
void OVMyViewController::balanceReplied(const std::optional<platform::Json>& reply, bool reduced) {
    balanceSubtitle_ = fmt::format("0{}", orvi::kCoinUnit);
    // Cleared for the new chain, so the certification row stays blank until stateReplied has a
    // text for it.
    stateSubtitle_.clear();
    tableView_->reloadData();
    if (reduced) return;
    const auto balance = OVUserBalance::fromReply(*reply);
    // An absent user_money is turned into not-a-number, so that it and an unreadable amount take
    // the same branch below.
    const auto amount =
        balance.user_money ? OVCoinTool::coin2Float(*balance.user_money) : orvi::CoinAmount::notANumber();
    if (amount.isNaN()) {
        // An unknown balance is not 0 (D13): no amount, and the last balance text stays.
        platform::logInfo(kMineTag, "the balance reply holds no amount");
        balanceSubtitle_.clear();
    } else {
        balanceSubtitle_ = fmt::format("{}{}", amount.text(), orvi::kCoinUnit);
        // Keeps the text as the service sent it, not the converted amount with its unit; pushTopUp
        // hands this value on.
        money_ = balance.user_money;
    }
    tableView_->reloadData();
    auto weak = weakSelf();
    fetchUserCenterAuthUserState(
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (auto self = weak.lock()) self->stateReplied(reply);
        });
}

// The leading :: picks the free function of the same name. Without it the method would call itself
// without end.
void OVMyViewController::fetchUserCenterAuthUserState(OVBasePost::Block block) {
    ::fetchUserCenterAuthUserState(std::move(block));
}

// A negative state has no text, so the row stays blank as balanceReplied left it. Only kApproved
// goes on to the membership request, so the member image is not set for other states.
void OVMyViewController::stateReplied(const std::optional<platform::Json>& reply) {
    const int64_t state = stateOfReply(reply);
    if (auto text = stateText(state)) {
        stateSubtitle_ = *text;
        tableView_->reloadData();
    }
    if (state == OVAuthUserState::kApproved) fetchVipInfo();
}

void OVMyViewController::fetchVipInfo() {
    const auto user = mineSessionUser();
    auto weak = weakSelf();
    OVBasePost::postWithParametersHasDeviceAndToken(
        {{"user_id", user ? user->userId : 0}}, OVOutdoorApiManager::shareInstance().userMemberInfo(),
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            auto self = weak.lock();
            // Only an accepted reply makes a member (D12); 2 and 200002 reach here as well.
            if (!self || !mineAccepted(reply)) return;
            if (auto head = self->myHeadView()) {
                head->idImage()->setImage(platform::Image::named("VIP会员"));
                head->idExplain()->setHidden(true);
                head->setNeedsLayout();
            }
            // Asked only after the member image is in place, since the certification record just
            // decides between the hint and the upgrade button.
            self->fetchAuthType();
        });
}

void OVMyViewController::fetchAuthType() {
    auto weak = weakSelf();
    // The view is passed in for the spinner, which viewWillDisappear also takes down.
    fetchAuthinfo(view(), [weak](OVAuthinfoModel record) {
        auto self = weak.lock();
        auto head = self ? self->myHeadView() : nullptr;
        if (!head) return;
        // Only authType 1 shows the upgrade button; another value, such as 2, hides it and leaves
        // the hint as it was.
        const bool person = record.authType == 1;
        head->updateVIP()->setHidden(!person);
        if (person) head->idExplain()->setHidden(true);
        head->setNeedsLayout();
    });
}

// ---- Rows ----------------------------------------------------------------------------------

std::shared_ptr<platform::TableViewCell> OVMyViewController::cellForRow(platform::TableView& table,
                                                                        platform::IndexPath ip) {
    // A reused cell comes first, then a new one from the nib. If neither exists, or the index is
    // outside rows_ (row 5 while four rows are held), a plain cell is returned, as the table needs
    // some cell.
    auto cell = std::dynamic_pointer_cast<OVMyTableViewCell>(
        table.dequeueReusableCell(OVMyTableViewCell::kReuseIdentifier));
    if (!cell) cell = OVMyTableViewCell::loadFromNib();
    if (!cell || ip.row < 0 || size_t(ip.row) >= rows_.size()) return platform::TableViewCell::create();
    const auto user = mineSessionUser().value_or(OVUser{});
    const Row row = rows_[size_t(ip.row)];
    cell->myTitle()->setText(dataSource_[size_t(ip.row)]);
    std::optional<std::string> subtitle;
    switch (row) {
        case Row::Account:
            // An empty phone number counts as missing: with phoneNum "" the row shows user_name.
            subtitle = user.phoneNum && !user.phoneNum->empty() ? user.phoneNum : user.user_name;
            break;
        case Row::Nickname:
            subtitle = user.userNickname;
            break;
        case Row::Balance:
            subtitle = balanceSubtitle_;
            break;
        case Row::Certification:
            subtitle = stateSubtitle_;
            break;
        case Row::Password:
            break;
        case Row::Introduction: {
            auto record = OVUserExtendsModel::fromUserExtends(user.user_extends);
            // The placeholder stands in both when user_extends yields no record and when the
            // record has no user_intro.
            subtitle = record && record->user_intro ? *record->user_intro
                                                    : localizedString("最多输入30个字(非必填)");
            break;
        }
    }
    // Set on every pass, because a reused cell may last have served a row of another kind. The
    // account row has style 0, the password row 2 and the rest 1.
    cell->setMyStyle(row == Row::Account ? 0 : row == Row::Password ? 2 : 1);
    if (row != Row::Password) cell->mySubTitle()->setText(subtitle.value_or(""));
    return cell;
}

void OVMyViewController::didSelectRow(platform::TableView&, platform::IndexPath ip) {
    if (ip.row < 0 || size_t(ip.row) >= rows_.size()) return;
    switch (rows_[size_t(ip.row)]) {
        case Row::Account:
            break;
        case Row::Nickname:
            PushVC::pushVC(*this, std::make_shared<OVChangeNicknameViewController>());
            break;
        case Row::Balance:
            // rows_ dates from the last refresh, so the balance row can still be on screen after
            // the switch has turned; the switch is asked again before the push. auditVC does the
            // same for its row.
            if (reducedVariant()) break;
            pushTopUp();
            break;
        case Row::Certification:
            auditVC();
            break;
        case Row::Password:
            pushPassword();
            break;
        case Row::Introduction:
            PushVC::pushVC(*this, std::make_shared<OVPersonalProfileViewController>());
            break;
    }
}

// Acts only when the list is pulled below its resting place. At y = -281 the top offset becomes
// -281 and the height 281, so the header grows by 50 points while its lower edge stays at 0
// against row 0. The constraint test covers a scroll callback that comes before prepareTableView
// has made them.
void OVMyViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    const double y = scrollView.contentOffset().y;
    if (y >= -kHeaderHeight || !headerViewTopConstraint_) return;
    headerViewTopConstraint_.setOffset(y);
    headerViewHeightConstraint_.setOffset(-y);
}

// ---- Openers -------------------------------------------------------------------------------

void OVMyViewController::pushSettings() {
    PushVC::pushVC(*this, std::make_shared<OVMySettingViewController>());
}

void OVMyViewController::pushPassword() {
    PushVC::pushVC(*this, std::make_shared<OVResetPasswordViewController>());
}

void OVMyViewController::pushTopUp() {
    auto recharge = std::make_shared<OVRechargeViewController>();
    recharge->setMoneyStr(money_);
    PushVC::pushVC(*this, recharge);
}

void OVMyViewController::pushAvatar() {
    PushVC::pushVC(*this, std::make_shared<OVChangeHeadImageViewController>());
}

// Opens the certification choice straight away, without asking for the state first as auditVC
// does.
void OVMyViewController::didAction() {
    PushVC::pushVC(*this, std::make_shared<OVPersonalAndInstitutionViewController>());
}

// States above kApproved all go to the failure page, in line with stateText, which gives them the
// refused text.
void OVMyViewController::pushPageOfState(int64_t state) {
    std::shared_ptr<platform::ViewController> page;
    if (state < 0) return;
    if (state == OVAuthUserState::kNotSubmitted) {
        page = std::make_shared<OVPersonalAndInstitutionViewController>();
    } else if (state == OVAuthUserState::kUnderReview) {
        page = std::make_shared<OVAuditViewController>();
    } else if (state == OVAuthUserState::kApproved) {
        page = std::make_shared<OvAuditMessageViewController>();
    } else {
        page = std::make_shared<OVAuditFailureViewController>();
    }
    PushVC::pushVC(*this, page);
}

// Serves both the certification row and the header's upgrade button. The state is not stored
// anywhere, only its text, so it is fetched again and the page follows the present state, not the
// one last drawn.
void OVMyViewController::auditVC() {
    if (reducedVariant()) return;
    auto weak = weakSelf();
    fetchUserCenterAuthUserState(
        [weak](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (auto self = weak.lock()) self->pushPageOfState(stateOfReply(reply));
        });
}

// ---- The create-class gate -----------------------------------------------------------------

void OVMyViewController::presentLive(const platform::Notification& notification) {
    // A notification without an object, or with one that is not a bool, counts as live = false.
    const bool* flag = notification.object.as<bool>();
    const bool live = flag && *flag;
    // Checked first, so a refusal costs no request. In the reduced variant the form then opens
    // without a certification check.
    if (!ClassGate::creationAllowed()) return;
    if (reducedVariant()) {
        openClassForm(live);
        return;
    }
    auto weak = weakSelf();
    fetchUserCenterAuthUserState([weak, live](std::optional<platform::Json> reply,
                                              std::optional<platform::NetError>) {
        auto self = weak.lock();
        if (!self) return;
        const int64_t state = stateOfReply(reply);
        // Only a state of not submitted or refused stops the user; one still under review may open
        // the form.
        if (state != OVAuthUserState::kNotSubmitted && !OVAuthUserState::isRefused(state)) {
            self->openClassForm(live);
            return;
        }
        const bool refused = OVAuthUserState::isRefused(state);
        auto alert = OVAlertView::initAlertView(
            localizedString(
                refused ? "亲，认证未通过！"
                        : "亲，您还没有提交认证资料，认证通过后将可无限创建课堂、编辑课堂，录制管理等权限！"),
            localizedString(refused ? "重新认证" : "立即认证"), localizedString("取消"),
            [weak] {
                if (auto self = weak.lock())
                    if (auto nav = self->navigationController())
                        nav->pushViewController(std::make_shared<OVPersonalAndInstitutionViewController>(),
                                                true);
            },
            nullptr);
        // With no application window the alert is not shown, and the form stays closed.
        if (auto window = orvi::common::applicationWindow()) alert->showInView(window);
    });
}

// live = true gives the form style 0, false gives style 1.
void OVMyViewController::openClassForm(bool live) {
    auto form = std::make_shared<OVCreatUpdateRoomViewController>();
    form->setCreatUpdateStyle(live ? 0 : 1);
    // Held strongly, unlike in the other handlers: the screen has to last until ClassGate answers,
    // because the form is presented from it. The form too lives only in this block until then.
    auto self = std::static_pointer_cast<OVMyViewController>(shared_from_this());
    // An object or an empty list leaves the form's setting as it is.
    ClassGate::fetchUserFunctions([self, form](std::optional<int32_t> ishide) {
        // Has to be set before the form is presented, and the form is presented with or without a
        // value.
        if (ishide) form->ishide = *ishide;
        self->presentViewController(form, true);
    });
}

// ---- Visibility ----------------------------------------------------------------------------

void OVMyViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
    auto weak = weakSelf();
    // The screen can be told to appear twice with no disappearance between; a second registration
    // would run presentLive twice for one notification.
    if (!presentLiveObserver_)
        presentLiveObserver_ = platform::NotificationCenter::defaultCenter().addObserverForName(
            "presentLive", {}, nullptr, [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->presentLive(n);
            });
    if (auto manager = OrviSDKManager::getConnectManager())
        manager->addDelegate(std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this()));
}

void OVMyViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // The token is reset after removal so that the next viewWillAppear registers again and the
    // destructor has nothing left to remove.
    if (presentLiveObserver_) {
        platform::NotificationCenter::defaultCenter().removeObserver(*presentLiveObserver_);
        presentLiveObserver_.reset();
    }
    if (auto manager = OrviSDKManager::getConnectManager())
        manager->removeDelegate(std::dynamic_pointer_cast<ConnectDelegate>(shared_from_this()));
    // The record's spinner: the request layer never answers -100 and -1.
    if (auto& v = viewIfLoaded()) platform::ProgressHUD::hideAllHUDsForView(*v, false);
}

// Passes the connection callback on as a notification and does nothing else. The delegate is
// attached only between viewWillAppear and viewWillDisappear, so the post comes from here only
// while this tab is showing.
void OVMyViewController::onSessionOff() {
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
}
