// The mine tab's root screen (last tab), made with a plain initialiser: the stretchy header
// (avatar, nickname, badge, hint, upgrade and settings buttons) in the list's 231-point top inset,
// and the account rows. Full variant (switch off) and a main account: 账号, 昵称, 账户余额, 用户认证,
// the password row, 个人简介; otherwise the four rows without balance and certification.
//
// Each refresh (load and "MineControllerRefresh", visible or not) reads the stored session and
// starts a chain: balance → (switch off) certification state → (state 2) membership → (a member)
// certification record. Chains run side by side; the last reply of each kind wins. Every handler
// holds the screen weakly and does nothing once it is gone.
//
// Decisions: a membership counts only from a reply with errorcode 0, as does a state (D12); a
// balance that is absent or not a number shows no amount and keeps `money` (D13); the record's
// spinner also goes when the tab disappears (the request layer never answers -100 and -1).
//
// While visible the bar is hidden, the screen answers "presentLive" (the create-class gate) and
// listens for session off. The balance row pushes the top-up screen with the last balance text
// (none before the first balance reply).
#pragma once

#include "app/profile/OVMemberModel.h"
#include "app/profile/OVMyHeadView.h"
#include "foundation/net/OVBasePost.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVMyViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public ConnectDelegate {
public:
    static constexpr double kHeaderHeight = 231;
    static constexpr double kRowHeight = 54;

    enum class Row { Account, Nickname, Balance, Certification, Password, Introduction };

    ~OVMyViewController() override;
    std::string className() const override { return "OVMyViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }

    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    std::shared_ptr<OVMyHeadView> myHeadView() const { return myHeadView_.lock(); }
    // The header's settings button.
    std::shared_ptr<platform::Button> settingBtn() const;
    // The row titles in display order, and their kinds.
    const std::vector<std::string>& dataSource() const { return dataSource_; }
    const std::vector<Row>& rows() const { return rows_; }
    const std::optional<std::string>& money() const { return money_; }
    const OVMemberModel& memberModel() const { return memberModel_; }

    // The password row's title for the stored session.
    static std::string passwordRowTitle();
    // The certification row's text for a state (nothing below 0: the row keeps its text).
    static std::optional<std::string> stateText(int64_t state);

    void updateUserInfo();
    void fetchUserCenterAuthUserState(OVBasePost::Block block);
    void fetchVipInfo();
    void fetchAuthType();
    void auditVC();
    void didAction();
    void presentLive(const platform::Notification& notification);
    void pushSettings();
    void pushPassword();
    void pushAvatar();
    void pushTopUp();

    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(rows_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;
    void onSessionOff() override;

private:
    std::weak_ptr<OVMyViewController> weakSelf();
    void prepareTableView();
    void balanceReplied(const std::optional<platform::Json>& reply, bool reduced);
    void stateReplied(const std::optional<platform::Json>& reply);
    // Pushes the page of a certification state (nothing below 0).
    void pushPageOfState(int64_t state);
    void openClassForm(bool live);

    std::shared_ptr<platform::TableView> tableView_;
    std::weak_ptr<OVMyHeadView> myHeadView_;
    std::vector<std::string> dataSource_;
    std::vector<Row> rows_;
    platform::Constraint headerViewTopConstraint_, headerViewHeightConstraint_;
    OVMemberModel memberModel_;
    std::optional<std::string> money_;
    std::string balanceSubtitle_, stateSubtitle_;
    std::vector<platform::NotificationCenter::Token> observers_;
    std::optional<platform::NotificationCenter::Token> presentLiveObserver_;
    std::shared_ptr<platform::GestureRecognizer> rowTap_;  // the list's row tap
};
