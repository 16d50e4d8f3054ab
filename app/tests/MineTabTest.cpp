// The mine tab: its rows over the switch and the account kind, the request chain (balance, state,
// membership, record) and its refusals, the certification router, the create-class gate, the
// header's stretch, overlapping refreshes and a released tab.
#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVMyTableViewCell.h"
#include "app/payments/OVRechargeViewController.h"
#include "app/profile/OVAuditFailureViewController.h"
#include "app/profile/OVAuditViewController.h"
#include "app/profile/OVChangeHeadImageViewController.h"
#include "app/profile/OVChangeNicknameViewController.h"
#include "app/profile/OVMySettingViewController.h"
#include "app/profile/OVMyViewController.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/profile/OVPersonalProfileViewController.h"
#include "app/profile/OvAuditMessageViewController.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using Row = OVMyViewController::Row;
// The path constants pick this tab's requests out of the loopback server's log, through `count()`,
// `bodies()` and `waitFor()`.
constexpr const char* kMineBalancePath = "/orvi/api/user/select/money.do";
constexpr const char* kMineMemberPath = "/orvi/api/usermember/member/selectByid.do";
constexpr const char* kMineFunctionsPath = "/orvi/api/user/get/userfunction.do";

// Tests start with the switch off, a user of `numType` 1 and a balance of 12.345. `open()`
// replaces both `mine` and `nav`, so a test may open several tabs in a row and the helpers then
// read the latest one.
class MineTabTest : public ProfileTest {
protected:
    // The base set-up has to run first, because `storeUser()` asserts that a session with a user
    // already exists.
    void SetUp() override {
        ProfileTest::SetUp();
        // The switch lives in a shared instance that outlasts a test, so it is put back at both
        // ends; a test that leaves it on would otherwise cut rows in the next one.
        OVChangeLogoManager::shareInstance().setIsChange(false);
        storeUser(1, "0");
        api.setBalance(api.account().userId, "12.345");
    }
    void TearDown() override {
        OVChangeLogoManager::shareInstance().setIsChange(false);
        // This drops only the fixture's own reference. The window and `nav` can still hold the tab
        // until they let go of it.
        mine.reset();
        ProfileTest::TearDown();
    }
    // The session's user: its kind, password flag, phone and introduction.
    void storeUser(int64_t numType, std::optional<std::string> flag,
                   std::optional<std::string> phone = "13800000000",
                   std::optional<std::string> extendsText = R"({"user_intro":"","window_flag":1})") {
        // A failed ASSERT leaves only this helper and not the calling test, which goes on with the
        // session as it was.
        auto session = RootClass::rootEntity();
        ASSERT_TRUE(session && session->user);
        session->flag_password = std::move(flag);
        session->user->numType = numType;
        // The membership request is later expected to carry this same number as `user_id`.
        session->user->userId = 10001;
        session->user->phoneNum = std::move(phone);
        session->user->user_name = "loopback_name";
        session->user->userNickname = "Loopback";
        session->user->user_extends = std::move(extendsText);
        ASSERT_TRUE(session->saveRoot());
    }
    // The tab as the root of the window's stack, shown.
    void open() {
        // A new controller is built on each call, so rows and texts come from the switch and
        // session as they stand now. The layout pass makes cells readable without turning the run
        // loop, which lets a test look at the tab before any reply has arrived.
        mine = std::make_shared<OVMyViewController>();
        nav = OVNavigationController::create(mine);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }
    // Until the chain's requests of this refresh reached `path` (n in all) and were answered.
    void settle(const std::string& path, size_t n) {
        // `n` counts all requests to the path since the test began, not those of one refresh:
        // after a second refresh the caller passes 2. Waiting on the last path of a chain covers
        // the earlier steps too, since each starts from the reply before it.
        ASSERT_TRUE(waitFor(path, n)) << path;
        // `waitFor()` only sees the request arrive. The extra time lets the reply be handled, and
        // lets a follow-up request that should not happen show up in the counts.
        platform::RunLoop::main().runFor(0.3);
        window->layoutIfNeeded();
    }
    // Rows are looked up by kind because their positions shift: the password row is at index 4 in
    // the six-row table and at 2 in the four-row one. The result is null when the kind is not
    // listed or the cell is of another class.
    std::shared_ptr<OVMyTableViewCell> row(Row kind) {
        const auto& rows = mine->rows();
        auto at = std::find(rows.begin(), rows.end(), kind);
        if (at == rows.end()) return nullptr;
        return std::dynamic_pointer_cast<OVMyTableViewCell>(
            mine->tableView()->cellForRow({0, int64_t(at - rows.begin())}));
    }
    // A missing row gives a text that no expectation uses, so it cannot be mistaken for a row
    // whose subtitle is empty.
    std::string subtitle(Row kind) {
        auto cell = row(kind);
        return cell ? cell->mySubTitle()->text() : "<no row>";
    }
    // Selects the row through the table itself, without a touch and without turning the run loop;
    // whatever depends on a reply still has to be waited for.
    void tap(Row kind) {
        const auto& rows = mine->rows();
        auto at = std::find(rows.begin(), rows.end(), kind);
        ASSERT_NE(at, rows.end());
        mine->tableView()->tapRow({0, int64_t(at - rows.begin())});
        window->layoutIfNeeded();
    }
    std::string topClass() { return nav->topViewController()->className(); }
    void popToTab() {
        // Without animation the stack is back to the tab at once, so the next step can start
        // straight away.
        nav->popToRootViewController(false);
        window->layoutIfNeeded();
    }
    // The alert is looked for among the window's direct subviews, as it is not a presented
    // controller like the form.
    std::shared_ptr<OVAlertView> alert() const {
        for (auto& v : window->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) return a;
        return nullptr;
    }
    std::shared_ptr<OVCreatUpdateRoomViewController> form() const {
        return std::dynamic_pointer_cast<OVCreatUpdateRoomViewController>(mine->presentedViewController());
    }
    // Posting, rather than calling `mine`, also works once the tab is gone; the release test
    // depends on that.
    void refresh() { platform::NotificationCenter::defaultCenter().post("MineControllerRefresh"); }

    std::shared_ptr<OVMyViewController> mine;
};

TEST_F(MineTabTest, RowsOverTheSwitchAndTheAccountKind) {
    const std::vector<std::string> six = {"账号", "昵称", "账户余额", "用户认证", "设置密码", "个人简介"};
    const std::vector<std::string> four = {"账号", "昵称", "设置密码", "个人简介"};
    struct Case {
        bool reduced;
        int64_t numType;
        const std::vector<std::string>& titles;
    };
    // The six rows need both the switch off and `numType` 1. Either condition failing is enough to
    // drop the balance and certification rows.
    for (const Case& c :
         {Case{false, 1, six}, Case{false, 0, four}, Case{true, 1, four}, Case{true, 0, four}}) {
        SCOPED_TRACE(::testing::Message() << c.reduced << " " << c.numType);
        OVChangeLogoManager::shareInstance().setIsChange(c.reduced);
        storeUser(c.numType, "0");
        open();
        EXPECT_EQ(mine->dataSource(), c.titles);
        EXPECT_EQ(mine->tableView()->numberOfRows(0), int64_t(c.titles.size()));
        // These three kinds are in both lists, so the cells can be used here without a null check.
        EXPECT_EQ(row(Row::Account)->myStyle(), 0);
        EXPECT_EQ(row(Row::Nickname)->myStyle(), 1);
        EXPECT_EQ(row(Row::Password)->myStyle(), 2);
    }

    // The password title by flag; the account's phone or name; the introduction or its hint.
    struct Texts {
        std::optional<std::string> flag, phone, extendsText;
        const char *password, *account, *intro;
    };
    // Only flag "0" offers to set a password; "1" and a missing flag both offer to change it. A
    // `user_intro` that is present but empty stays empty, while a missing key or unreadable text
    // brings the hint. Without a phone the account row falls back to `user_name`.
    for (const Texts& t :
         {Texts{"1", "13800000000", R"({"user_intro":"","window_flag":1})", "修改密码", "13800000000", ""},
          Texts{std::nullopt, std::nullopt, R"({"window_flag":1})", "修改密码", "loopback_name",
                "最多输入30个字(非必填)"},
          Texts{"0", "13800000000", "not json", "设置密码", "13800000000", "最多输入30个字(非必填)"},
          Texts{"0", "13800000000", R"({"user_intro":"讲师"})", "设置密码", "13800000000", "讲师"}}) {
        SCOPED_TRACE(t.intro);
        OVChangeLogoManager::shareInstance().setIsChange(false);
        storeUser(1, t.flag, t.phone, t.extendsText);
        open();
        EXPECT_EQ(row(Row::Password)->myTitle()->text(), t.password);
        EXPECT_EQ(subtitle(Row::Account), t.account);
        EXPECT_EQ(subtitle(Row::Nickname), "Loopback");
        EXPECT_EQ(subtitle(Row::Introduction), t.intro);
    }
}

TEST_F(MineTabTest, TheChainFillsRowsBadgeAndUpgrade) {
    // All three values are needed to reach the end of the chain: state 2 leads to the membership
    // request, and a membership leads to the record request.
    api.certifications().setState(api.account().userId, 2);
    api.setMembership(api.account().userId, loopback::ApiService::Membership{7, 1900000000});
    api.certifications().setRecord(api.account().userId, certificationRecord(1));
    open();
    // The run loop has not turned since `open()`, so these are the texts shown before any reply: a
    // zero balance, no certification text and no stored amount.
    EXPECT_EQ(subtitle(Row::Balance), "0币");
    EXPECT_EQ(subtitle(Row::Certification), "");
    EXPECT_EQ(mine->money(), std::nullopt);
    settle(kAuthinfoPath, 1);
    // The row shows two decimals, so 12.345 becomes 12.34 and not 12.35, while `money()` keeps the
    // text exactly as it was received.
    EXPECT_EQ(subtitle(Row::Balance), "12.34币");
    EXPECT_EQ(mine->money(), "12.345");
    EXPECT_EQ(subtitle(Row::Certification), "审核通过");
    // The default is a null value, so a body without `user_id` fails the comparison instead of
    // throwing. The id is expected as a number, not as a string.
    EXPECT_EQ(bodies(kMineMemberPath).back().value("user_id", platform::Json()), platform::Json(10001));
    auto head = mine->myHeadView();
    EXPECT_EQ(head->idImage()->image()->name(), "VIP会员");
    EXPECT_TRUE(head->idExplain()->isHidden());
    EXPECT_FALSE(head->updateVIP()->isHidden());
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*mine->view()).empty());
    {
        // Correct texts and hidden flags do not prove that anything was drawn, so the picture is
        // checked as well.
        ViewSnapshot shot(*window, "mine-tab-full");
        EXPECT_TRUE(shot.showsContent(*head->idImage()));
        EXPECT_TRUE(shot.showsContent(*head->updateVIP()));
        EXPECT_TRUE(shot.showsContent(*head->myNickName()));
        for (Row kind : mine->rows()) EXPECT_TRUE(shot.showsContent(*row(kind)->myTitle()));
        EXPECT_TRUE(shot.showsContent(*row(Row::Balance)->mySubTitle()));
        EXPECT_TRUE(shot.showsContent(*row(Row::Certification)->mySubTitle()));
    }

    // An institution's record hides the upgrade button.
    api.certifications().setRecord(api.account().userId, certificationRecord(2));
    // The same tab is refreshed, not reopened, so `head` is still its header and the record count
    // goes on to 2.
    refresh();
    settle(kAuthinfoPath, 2);
    EXPECT_TRUE(head->updateVIP()->isHidden());
}

TEST_F(MineTabTest, StateTextsAndRefusals) {
    open();
    settle(kStatePath, 1);
    EXPECT_EQ(subtitle(Row::Certification), "未提交");
    struct Case {
        int64_t state;
        const char* text;
    };
    // One state request came from `open()`. The tally rises by one with each refresh below and is
    // used right down to the refused balance.
    size_t states = 1;
    // State 7 reads like 3, and -1 leaves the text empty. State 2 has to come last, because the
    // checks after the loop look at the result it leaves behind.
    for (const Case& c :
         {Case{1, "审核中"}, Case{3, "未通过"}, Case{7, "未通过"}, Case{-1, ""}, Case{2, "审核通过"}}) {
        SCOPED_TRACE(c.state);
        api.certifications().setState(api.account().userId, c.state);
        refresh();
        settle(kStatePath, ++states);
        EXPECT_EQ(subtitle(Row::Certification), c.text);
    }
    // State 2 without a membership (errorcode 2 reaches the tab): no badge, no record request.
    EXPECT_EQ(count(kMineMemberPath), 1u);
    EXPECT_EQ(mine->myHeadView()->idImage()->image()->name(), "未认证");
    EXPECT_FALSE(mine->myHeadView()->idExplain()->isHidden());
    // No round so far had a membership, so none of them may have gone on to the record.
    EXPECT_EQ(count(kAuthinfoPath), 0u);

    // Balances that are no amount: none shown, `money` kept.
    for (const char* raw : {"\"abc\"", "", "null", "{}"}) {
        SCOPED_TRACE(raw);
        api.setBalanceReplyValue(api.account().userId, std::string(raw).empty()
                                                           ? std::optional<std::string>("")
                                                           : std::optional<std::string>(raw));
        refresh();
        // Waiting on the state path shows that an unreadable balance does not end the chain: the
        // state is still asked for after it.
        settle(kStatePath, ++states);
        EXPECT_EQ(subtitle(Row::Balance), "");
        EXPECT_EQ(mine->money(), "12.345");
    }
    // A refused balance stops the chain.
    api.refuseBalance(5);
    const size_t balances = count(kMineBalancePath);
    refresh();
    // This waits on the balance path because no state request is expected. The pause inside
    // `settle()` gives a wrong one time to be counted before the comparison.
    settle(kMineBalancePath, balances + 1);
    EXPECT_EQ(count(kStatePath), states);
}

TEST_F(MineTabTest, ReducedVariantAsksNoCertification) {
    OVChangeLogoManager::shareInstance().setIsChange(true);
    // With state 2 and a membership the full variant would go on to the record, so the zero counts
    // below come from the switch and not from a lack of data.
    api.certifications().setState(api.account().userId, 2);
    api.setMembership(api.account().userId, loopback::ApiService::Membership{7, 1900000000});
    open();
    settle(kMineBalancePath, 1);
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kStatePath), 0u);
    EXPECT_EQ(count(kMineMemberPath), 0u);
    EXPECT_EQ(count(kAuthinfoPath), 0u);
    auto head = mine->myHeadView();
    EXPECT_TRUE(head->idImage()->isHidden());
    EXPECT_TRUE(head->idExplain()->isHidden());
    EXPECT_TRUE(head->updateVIP()->isHidden());
    {
        ViewSnapshot shot(*window, "mine-tab-reduced");
        EXPECT_TRUE(shot.showsContent(*head->myNickName()));
        for (Row kind : mine->rows()) EXPECT_TRUE(shot.showsContent(*row(kind)->myTitle()));
    }
    // The router is called directly since this variant has no certification row to tap. It must
    // neither ask for the state nor push a screen.
    mine->auditVC();
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kStatePath), 0u);
    EXPECT_EQ(topClass(), "OVMyViewController");
}

TEST_F(MineTabTest, OpenersAndTheRouter) {
    open();
    // The opening chain is finished first, so that its state request is not taken for one of the
    // router's.
    settle(kStatePath, 1);
    struct Open {
        Row row;
        const char* pushed;
    };
    for (const Open& o : {Open{Row::Nickname, "OVChangeNicknameViewController"},
                          Open{Row::Password, "OVResetPasswordViewController"},
                          Open{Row::Introduction, "OVPersonalProfileViewController"}}) {
        tap(o.row);
        EXPECT_EQ(topClass(), o.pushed);
        popToTab();
    }
    tap(Row::Account);
    EXPECT_EQ(topClass(), "OVMyViewController");
    // A finger on a row pushes one screen.
    platform::touch::tap(*row(Row::Nickname));
    // This gives the push time to finish and a second one time to appear. A stack of 2 is the tab
    // and one screen; 3 would mean that one touch opened two.
    platform::RunLoop::main().runFor(0.5);
    window->layoutIfNeeded();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    popToTab();
    mine->myHeadView()->didHeadViewBlock();
    window->layoutIfNeeded();
    EXPECT_EQ(topClass(), "OVChangeHeadImageViewController");
    popToTab();
    platform::touch::tap(*mine->settingBtn());
    window->layoutIfNeeded();
    EXPECT_EQ(topClass(), "OVMySettingViewController");
    popToTab();

    // The balance row hands the last balance text to the top-up screen.
    tap(Row::Balance);
    auto recharge = std::dynamic_pointer_cast<OVRechargeViewController>(nav->topViewController());
    ASSERT_TRUE(recharge);
    // The top-up screen gets the unshortened 12.345, not the "12.34币" shown in the row.
    EXPECT_EQ(recharge->moneyStr(), "12.345");
    popToTab();

    struct Route {
        int64_t state;
        const char* pushed;
    };
    // The count starts from the requests made so far, because each tap on the row asks for the
    // state again before choosing a screen. The text already in the row is not relied on.
    size_t states = count(kStatePath);
    for (const Route& r :
         {Route{0, "OVPersonalAndInstitutionViewController"}, Route{1, "OVAuditViewController"},
          Route{2, "OvAuditMessageViewController"}, Route{3, "OVAuditFailureViewController"},
          Route{7, "OVAuditFailureViewController"}, Route{-1, "OVMyViewController"}}) {
        SCOPED_TRACE(r.state);
        api.certifications().setState(api.account().userId, r.state);
        tap(Row::Certification);
        settle(kStatePath, ++states);
        EXPECT_EQ(topClass(), r.pushed);
        popToTab();
        // A message one route leaves on the window must not still be there for the next.
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
    }
}

TEST_F(MineTabTest, TheGate) {
    // This list contains 1, which gives the forms below `ishide` 1; later a list with only 2 gives
    // 0.
    api.setUserFunctions(api.account().userId, platform::Json::array({2, 1}));
    open();
    settle(kStatePath, 1);
    const auto present = [](bool live) {
        platform::NotificationCenter::defaultCenter().post("presentLive",
                                                           platform::NotificationObject::value(live));
    };
    // The form has to be gone before the next case, or `form()` would find the old one and the
    // wait would end too early.
    const auto dismissForm = [&] {
        if (mine->presentedViewController()) mine->dismissViewController(false);
        platform::RunLoop::main().runFor(0.5);
    };

    struct Admit {
        int64_t state;
        bool live;
        int64_t style;
    };
    // The posted flag picks the style: true gives 0 and false gives 1. State -1 is let through
    // here, although the certification router opens nothing for it.
    for (const Admit& a : {Admit{2, false, 1}, Admit{1, true, 0}, Admit{-1, false, 1}}) {
        SCOPED_TRACE(a.state);
        api.certifications().setState(api.account().userId, a.state);
        present(a.live);
        ASSERT_TRUE(loopback::runUntil([&] { return form() != nullptr; }));
        EXPECT_EQ(form()->creatUpdateStyle(), a.style);
        EXPECT_EQ(form()->ishide, 1);
        dismissForm();
    }

    // Refused and not submitted: the alert; its done button opens the certification form.
    struct Ask {
        int64_t state;
        const char *text, *done;
    };
    for (const Ask& a :
         {Ask{0, "亲，您还没有提交认证资料，认证通过后将可无限创建课堂、编辑课堂，录制管理等权限！",
              "立即认证"},
          Ask{3, "亲，认证未通过！", "重新认证"}, Ask{7, "亲，认证未通过！", "重新认证"}}) {
        SCOPED_TRACE(a.state);
        api.certifications().setState(api.account().userId, a.state);
        present(false);
        ASSERT_TRUE(loopback::runUntil([&] { return alert() != nullptr; }));
        // The alert is already on the window at this point; the pause lets it finish appearing
        // before its texts are read and its button is used.
        platform::RunLoop::main().runFor(0.3);
        EXPECT_EQ(alert()->content()->text(), a.text);
        EXPECT_EQ(alert()->doneBtn()->currentTitle(), a.done);
        EXPECT_FALSE(form());
        alert()->doneAction();
        // Time for the alert to close and for the certification form to be pushed.
        platform::RunLoop::main().runFor(0.6);
        window->layoutIfNeeded();
        EXPECT_EQ(topClass(), "OVPersonalAndInstitutionViewController");
        // Another screen on top: the tab does not answer.
        const size_t states = count(kStatePath);
        present(false);
        platform::RunLoop::main().runFor(0.3);
        EXPECT_EQ(count(kStatePath), states);
        // Going back is required before the next case, since the gate answers only while the tab
        // is the top screen.
        popToTab();
    }

    // The reduced variant: at once; the functions decide the paid rows.
    OVChangeLogoManager::shareInstance().setIsChange(true);
    // The service still holds state 7 from the last case, which would raise the alert in the full
    // variant. Forms that open here, with this count unchanged afterwards, show that the state is
    // not consulted.
    const size_t states = count(kStatePath);
    struct Functions {
        platform::Json reply;
        int32_t ishide;
    };
    // The value -1 marks replies that must leave `ishide` alone: an empty list, and an object
    // where a list is expected.
    for (const Functions& f :
         {Functions{platform::Json::array({2}), 0}, Functions{platform::Json::array(), -1},
          Functions{platform::Json{{"functions", {1}}}, -1}}) {
        SCOPED_TRACE(f.reply.dump());
        api.setUserFunctions(api.account().userId, f.reply);
        present(true);
        ASSERT_TRUE(loopback::runUntil([&] { return form() != nullptr; }));
        // The default is read from a newly built form, so the test does not fix a number of its
        // own for it.
        EXPECT_EQ(form()->ishide, f.ishide < 0 ? OVCreatUpdateRoomViewController().ishide : f.ishide);
        dismissForm();
    }
    EXPECT_EQ(count(kStatePath), states);
    EXPECT_EQ(bodies(kMineFunctionsPath).back(),
              (platform::Json{{"user_device", "device-profile"}, {"user_token", "tok-loopback-1"}}));

    // A sub-account, or offline: told why, nothing asked.
    storeUser(0, "1");
    present(false);
    // The message is read with no turn of the run loop, so it has to be shown while the
    // notification is being handled.
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"子账号无法创建课堂"}));
    hideHUDs();
    // The user is put back to `numType` 1 so that the next refusal can come only from the network
    // check.
    storeUser(1, "1");
    platform::Reachability::shared().inject(platform::ReachabilityFlags::none());
    const size_t functions = count(kMineFunctionsPath);
    present(false);
    EXPECT_EQ(hudTexts(), (std::vector<std::string>{"请检查网络连接"}));
    // Reachability is shared by the whole process, so the connection is restored before the counts
    // are checked.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(count(kMineFunctionsPath), functions);
    EXPECT_FALSE(form());
}

TEST_F(MineTabTest, HeaderStretchesWhenPulled) {
    open();
    auto head = mine->myHeadView();
    // A null target converts to window coordinates, so the scroll offset is included in the
    // result.
    const auto onScreen = [&] { return head->convertRectTo(head->bounds(), nullptr); };
    EXPECT_EQ(onScreen(), (platform::Rect{0, 0, 375, 231}));
    // Pulled to -300, the header grows from 231 to 300 and its top edge stays at the top of the
    // window, leaving no gap above it.
    mine->tableView()->setContentOffset({0, -300});
    window->layoutIfNeeded();
    EXPECT_EQ(onScreen(), (platform::Rect{0, 0, 375, 300}));
    {
        ViewSnapshot shot(*window, "mine-tab-header-pulled");
        EXPECT_TRUE(shot.showsContent(*head->headImage()));
        EXPECT_TRUE(shot.showsContent(*head->myTitle()));
    }
    mine->tableView()->setContentOffset({0, -200});
    window->layoutIfNeeded();
    // An offset of -200 is short of the resting height of 231, and there the header is not
    // resized: it keeps the 300 of the last pull.
    EXPECT_EQ(head->frame().size.height, 300);
}

TEST_F(MineTabTest, OverlappingRefreshesAndARelease) {
    api.certifications().setState(api.account().userId, 1);
    open();
    // No reply has been handled yet, so this starts a second chain beside the first. Both must run
    // to the end, giving two balance and two state requests.
    refresh();
    settle(kStatePath, 2);
    EXPECT_EQ(count(kMineBalancePath), 2u);
    EXPECT_EQ(subtitle(Row::Certification), "审核中");

    // The record's spinner goes with a reply the request layer keeps to itself (-1), and in any
    // case when the tab disappears.
    api.certifications().setState(api.account().userId, 2);
    api.setMembership(api.account().userId, loopback::ApiService::Membership{7, 1900000000});
    // This answer replaces the service's own for the record path, so the chain gets that far and
    // then receives a code that never reaches the tab's handler.
    api.server().on("POST", kAuthinfoPath,
                    loopback::Reply::json({{"errorcode", -1}, {"errormsg", "系统错误"}}));
    refresh();
    settle(kAuthinfoPath, 1);
    // The spinner is recognised by its empty label. A HUD with text, such as an error message, may
    // still be showing and does not hold up the wait.
    EXPECT_TRUE(loopback::runUntil([&] {
        for (auto& hud : platform::ProgressHUD::HUDsForView(*mine->view()))
            if (hud->labelText().empty()) return false;
        return true;
    }));
    // Pushing a screen makes the tab disappear, and after that no HUD may be left on its view,
    // with or without text.
    nav->pushViewController(std::make_shared<OVBaseViewController>(), false);
    window->layoutIfNeeded();
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*mine->view()).empty());
    popToTab();
    hideHUDs();

    // Released with a chain under way: its handlers find nothing and push nothing.
    refresh();
    std::weak_ptr<OVMyViewController> weak = mine;
    // The window, `nav` and `mine` each keep the tab alive, so all three let go. It must expire at
    // once, although a request is still open, so a pending handler may not own it.
    window->setRootViewController(root);
    nav.reset();
    mine.reset();
    EXPECT_TRUE(weak.expired());
    const size_t states = count(kStatePath);
    // The open balance request is answered in this time; a surviving chain would go on to ask for
    // the state and raise the count.
    platform::RunLoop::main().runFor(0.5);
    EXPECT_EQ(count(kStatePath), states);
    // With no tab left, the notification must not start a new chain either.
    refresh();
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(count(kStatePath), states);
}

}  // namespace
}  // namespace orvi::test
