// The home tab's creation gate (sub-account, network, certification, the user functions) and the
// certification result pop-up it shows once at load.
#include "app/profile/CertificationResultAlert.h"
#include "app/profile/ClassGate.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "app/tests/HomeTabTestSupport.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// Drives the home tab against the loopback service and checks what answers: the class form, the
// certification alert, a plain message or the result pop-up shown at load. Tests set the session
// or the replies before open(), because loading the tab already asks for the user state. create()
// then taps and waits, and request counts per path tell how far the gate went. Replies set on the
// server, HUDs and pop-ups last from one case to the next, so the loops clear them, count from a
// fresh baseline or order their cases accordingly.
constexpr const char* kGateStatePath = "/orvi/api/usercenterauth/userstate.do";
constexpr const char* kGateNotCertified =
    "亲，您还没有提交认证资料，认证通过后将可无限创建课堂、编辑课堂，录制管理等权限！";

class GateTest : public HomeTabFixture {
protected:
    // The form can be presented by the home tab or by the tab controller, so the home tab is asked
    // first and the other is the fallback. The result is null when nothing is presented or when it
    // is another screen.
    std::shared_ptr<OVCreatUpdateRoomViewController> presentedForm() {
        auto vc = home->presentedViewController() ? home->presentedViewController()
                                                  : tabs->presentedViewController();
        return std::dynamic_pointer_cast<OVCreatUpdateRoomViewController>(vc);
    }
    // The state the service tells, or nothing (the request fails).
    void serveState(std::optional<int64_t> state) {
        // A state goes into the service's certification table for the signed-in user; without one
        // the path itself is made to answer 500. That handler is not taken off here, so cases that
        // need a real state belong before it.
        if (state)
            api.certifications().setState(api.account().userId, *state);
        else
            api.server().on("POST", kGateStatePath, loopback::Reply::withStatus(500));
    }
    // Taps create and waits for the gate to answer (a form or an alert).
    void create() {
        home->creatRoom();
        // The result of the wait is dropped, so a caller still has to assert which of the two
        // came, if either did.
        loopback::runUntil([&] { return presentedForm() || popUp<OVAlertView>(); });
        settle();
    }
};

TEST_F(GateTest, SubAccountsAndOfflineUsersAreToldWhy) {
    // Type 0 is refused although the network is up, and type 1 gets past the account check and is
    // refused for the missing network.
    const struct {
        int64_t numType;
        bool network;
        const char* shown;
    } cases[] = {{0, true, "子账号无法创建课堂"}, {1, false, "请检查网络连接"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The second argument is the flag with which no result pop-up comes at load (see the flag
        // 1 cases of TheReviewPopUpAtLoad).
        storeSession(c.numType, 1);
        open();
        // Messages left from the load would otherwise stand in windowTexts(), which is compared as
        // a whole list below.
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
        platform::Reachability::shared().inject(c.network ? platform::ReachabilityFlags::wifi()
                                                          : platform::ReachabilityFlags::none());
        // Counted after open(), since the load asks for the state too; only a request made by the
        // tap could change the number.
        const size_t states = requestsTo(kGateStatePath);
        home->creatRoom();
        settle();
        EXPECT_EQ(windowTexts(), std::vector<std::string>{c.shown});
        EXPECT_EQ(requestsTo(kGateStatePath), states);
        EXPECT_EQ(requestsTo(Api::kUserFunctionPath), 0u);
        EXPECT_FALSE(presentedForm());
        // Reachability is one shared object, so the offline state would leak into whatever runs
        // next.
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    }
}

TEST_F(GateTest, TheReducedVariantAsksNoCertification) {
    // With this flag set, create goes straight to the user functions and then to the form, without
    // asking for the state.
    OVChangeLogoManager::shareInstance().setIsChange(true);
    api.setUserFunctions(api.account().userId, platform::Json::array({1, 3}));
    open();
    const size_t states = requestsTo(kGateStatePath);
    create();
    auto form = presentedForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->creatUpdateStyle(), 0);  // no mode set: "创建直播课堂"
    EXPECT_EQ(requestsTo(Api::kUserFunctionPath), 1u);
    EXPECT_EQ(requestsTo(kGateStatePath), states);
    EXPECT_EQ(bodies(Api::kUserFunctionPath).front().value("user_token", ""), api.account().token);
}

TEST_F(GateTest, TheStateDecidesBetweenTheFormAndTheCertificationAlert) {
    // The form opens for 1, 2 and -1; the states 0 and 3, the unlisted 7 and a failed request all
    // end in the same alert. The failed request stands last because its handler stays on the path.
    const struct {
        std::optional<int64_t> state;
        bool form;
    } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}, {3, false}, {7, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state ? std::to_string(*c.state) : "no reply");
        serveState(c.state);
        open();
        create();
        if (c.form) {
            ASSERT_TRUE(presentedForm());
            EXPECT_EQ(presentedForm()->creatUpdateStyle(), 1);
            EXPECT_FALSE(popUp<OVAlertView>());
            continue;
        }
        EXPECT_FALSE(presentedForm());
        auto alert = popUp<OVAlertView>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->content()->text(), kGateNotCertified);
        EXPECT_EQ(alert->doneBtn()->titleForState(platform::ControlStateNormal), "立即认证");
        EXPECT_EQ(alert->cancelBtn()->titleForState(platform::ControlStateNormal), "取消");
        // An empty optional does not equal 0, so the failed request takes no picture.
        if (c.state == 0) {
            window->layoutIfNeeded();
            ViewSnapshot shot(*window, "gate-certification-alert");
            EXPECT_TRUE(shot.showsContent(*alert->content()));
        }
        // "立即认证" leads to the first certification form, also for a refused user.
        platform::ProgressHUD::hideAllHUDsForView(*window, false);  // a failed request's message
        window->layoutIfNeeded();
        platform::touch::tap(*alert->doneBtn());
        settle();
        EXPECT_TRUE(
            std::dynamic_pointer_cast<OVPersonalAndInstitutionViewController>(homeNav->topViewController()));
        // Holds when no alert is found and also when one is found that has already left its parent
        // view.
        EXPECT_FALSE(popUp<OVAlertView>() && popUp<OVAlertView>()->superview());
    }
}

TEST_F(GateTest, TheUserFunctionsSetThePaidRowsFlag) {
    // Read as the forms read them: 1 with function 1, 0 without, unset for nothing to read.
    const struct {
        platform::Json reply;
        std::optional<int32_t> ishide;
    } readings[] = {{platform::Json::array({1, 3}), 1},
                    {platform::Json::array({3}), 0},
                    {platform::Json::array(), std::nullopt},
                    {{{"errorcode", 0}, {"data", platform::Json::array({1})}}, std::nullopt},
                    {"1", std::nullopt}};
    // A list without 1, such as [3], reads as 0, but an object with [1] under "data" stays unset:
    // only a bare array counts as readable.
    for (const auto& r : readings) EXPECT_EQ(ClassGate::ishideOf(r.reply), r.ishide) << r.reply.dump();
    EXPECT_EQ(ClassGate::ishideOf(std::nullopt), std::nullopt);

    // Whatever the reply, the form opens (an approved user, so the form keeps the flag).
    serveState(2);
    const struct {
        const char* name;
        std::optional<platform::Json> functions;
        std::optional<loopback::Reply> reply;
        // What the opened form ends up with; a reply that gives no reading shows here as 0, the
        // same as [3].
        int32_t ishide;
    } cases[] = {{"[1, 3]", platform::Json::array({1, 3}), std::nullopt, 1},
                 {"[3]", platform::Json::array({3}), std::nullopt, 0},
                 {"an object", platform::Json{{"errorcode", 0}}, std::nullopt, 0},
                 {"refused", std::nullopt, loopback::Reply::json({{"errorcode", 5}, {"errormsg", "x"}}), 0},
                 {"kept by the request layer", std::nullopt, loopback::Reply::json({{"errorcode", -1}}), 0},
                 {"failed", std::nullopt, loopback::Reply::withStatus(500), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.functions) api.setUserFunctions(api.account().userId, *c.functions);
        // The handler stays on the path for the later cases, so those that use the service's own
        // function list come first in the table.
        if (c.reply) api.server().on("POST", Api::kUserFunctionPath, *c.reply);
        open();
        create();
        ASSERT_TRUE(presentedForm());
        EXPECT_EQ(presentedForm()->ishide, c.ishide);
    }
}

TEST_F(GateTest, TheReviewPopUpAtLoad) {
    using Alert = orvi::profile::CertificationResultAlert;
    // With flag 0 the state picks the pop-up, and 9 falls in with the refused state 3. With flag 1
    // nothing is shown, even for 2 and 3, which have pop-ups of their own.
    const struct {
        int32_t flag;
        std::optional<int64_t> state;
        const char* shown;  // the pop-up's class, or nothing
    } cases[] = {{0, 1, "OVReviewingAlertView"},
                 {0, 2, "OVReviewPassAlertView"},
                 {0, 3, "OVNoReviewPassAlertView"},
                 {0, 9, "OVNoReviewPassAlertView"},
                 {0, 0, nullptr},
                 {0, -1, nullptr},
                 {0, std::nullopt, nullptr},
                 {1, 2, nullptr},
                 {1, 3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << (c.state ? *c.state : -99));
        // A pop-up of the previous case would still be on the window and popUp() could find it
        // instead of the new one.
        for (auto& v : window->subviews())
            if (std::dynamic_pointer_cast<Alert>(v)) v->removeFromSuperview();
        storeSession(1, c.flag);
        serveState(c.state);
        // Taken before open(), so the wait below needs a request made by this load. Without that
        // wait the cases expecting no pop-up could pass before the state was even asked.
        const size_t before = requestsTo(kGateStatePath);
        open();
        ASSERT_TRUE(waitForRequests(kGateStatePath, before + 1));
        settle();
        auto alert = popUp<Alert>();
        if (!c.shown) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->className(), c.shown);
        ASSERT_TRUE(home->stateModel);
        // Reading the optional is fine here, as the cases that name a pop-up all carry a state.
        EXPECT_EQ(home->stateModel->data, *c.state);
        if (c.state == 2) {
            window->layoutIfNeeded();
            ViewSnapshot shot(*window, "gate-review-approved");
            EXPECT_TRUE(shot.showsContent(*alert->redL()));
            EXPECT_TRUE(shot.showsContent(*alert->whiteBg()));
        }
    }
}

TEST_F(GateTest, TheRefusedPopUpsEditButtonPushesTheEditForm) {
    storeSession(1, 0);
    serveState(3);
    open();
    // The pop-up comes only after the state reply, so it is awaited rather than looked up right
    // after open().
    ASSERT_TRUE(loopback::runUntil([&] { return popUp<OVNoReviewPassAlertView>() != nullptr; }));
    settle();
    auto alert = popUp<OVNoReviewPassAlertView>();
    window->layoutIfNeeded();
    platform::touch::tap(*alert->editBtn());
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVEditPerAndinsViewController>(homeNav->topViewController()));
    EXPECT_TRUE(homeNav->topViewController()->hidesBottomBarWhenPushed);
    EXPECT_TRUE(alert->superview());  // the edit button does not close the pop-up
}

}  // namespace
}  // namespace orvi::test
