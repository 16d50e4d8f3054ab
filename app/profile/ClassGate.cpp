/*
 * Decides whether a user may open the class form or gets a prompt instead, and keeps the
 * signalling link up through a retry alert. Creation runs through local refusals first. After them
 * the form opens at once when the logo manager reports a change; otherwise a certification query
 * decides between the form and the prompt. A form is presented only once the user-functions call
 * has ended, because that result is written into it beforehand. Connect and certification
 * callbacks hold the screen weakly, while the wait for the user functions holds screen and form
 * strongly.
 */
#include "app/profile/ClassGate.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/common/PageRoot.h"
#include "app/profile/CertificationResultAlert.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/records/OVUserExtendsModel.h"
#include "foundation/session/RootClass.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/popups/OVAlertView.h"

#include <fmt/format.h>

using platform::localizedString;

namespace ClassGate {

namespace {

constexpr const char* kGateTag = "class-gate";

// A missing session and a session without a user give the same empty result, so callers have one
// case to handle.
std::optional<OVUser> gateSessionUser() {
    auto session = RootClass::rootEntity();
    return session ? session->user : std::nullopt;
}

// Presents the form from the screen once the user functions are known.
void gatePresentForm(const std::shared_ptr<platform::ViewController>& screen,
                     const std::shared_ptr<OVCreatUpdateRoomViewController>& form) {
    // The strong captures keep the new form alive, as nothing else owns it until it is presented.
    // When the call yields nothing, the form keeps its own `ishide` and is still presented, so a
    // failed call does not block creation.
    fetchUserFunctions([screen, form](std::optional<int32_t> ishide) {
        if (ishide) form->ishide = *ishide;
        screen->presentViewController(form, true);
    });
}

}  // namespace

void connectSignal(const std::shared_ptr<platform::ViewController>& screen) {
    auto manager = OrviSDKManager::getConnectManager();
    if (!manager) {
        platform::logWarn(kGateTag, "no connection manager; the signalling link stays down");
        return;
    }
    if (manager->isConnect()) return;
    std::weak_ptr<platform::ViewController> weak = screen;
    // The function returns before the connect starts. The session is read inside the queued block,
    // so each retry uses the user of that moment, and id "0" when there is none.
    platform::DispatchQueue::main()->async([weak, manager] {
        auto user = gateSessionUser();
        const std::string userId = fmt::format("{}", user ? user->userId : 0);
        auto receipt = Receipt<>::init(
            [weak] {
                // Hiding the HUD is view work, so the receipt's callbacks go back to the main
                // queue whichever thread they arrive on. The weak pointer is locked only there, as
                // the screen may go away in between.
                platform::DispatchQueue::main()->async([weak] {
                    if (auto self = weak.lock()) platform::ProgressHUD::hideHUDForView(*self->view(), true);
                });
            },
            [weak](const std::string& error) {
                platform::logWarn(kGateTag, "the signalling connect failed: {}", error);
                platform::DispatchQueue::main()->async([weak] {
                    auto self = weak.lock();
                    // A closed screen ends the retry loop: no alert appears, so nothing calls
                    // connectSignal again.
                    if (!self) return;
                    platform::ProgressHUD::hideHUDForView(*self->view(), true);
                    auto alert = OVAlertView::initAlertView(
                        localizedString("连接信令失败"), localizedString("重试"), localizedString("退出程序"),
                        [weak] {
                            // A retry runs the whole function again, including the isConnect
                            // check, so a link that came up while the alert was open is left
                            // alone.
                            if (auto again = weak.lock()) connectSignal(again);
                        },
                        [] { platform::Application::shared().exit(1); });
                    alert->showInView(self->view());
                });
            });
        manager->connect(userId, "", receipt);
    });
}

void windowFlg(const std::shared_ptr<platform::ViewController>& screen,
               std::function<void(std::optional<OVAuthUserState>)> keep, ReviewOptions options) {
    auto user = gateSessionUser();
    // The flag is read before the request goes out. The reply is therefore judged by the value at
    // call time, even if the stored user changes while the request runs.
    const int32_t flag = OVUserExtendsModel::windowFlagOf(user ? user->user_extends : std::nullopt);
    std::weak_ptr<platform::ViewController> weak = screen;
    std::weak_ptr<platform::ProgressHUD> spinner;
    if (options.hud) spinner = platform::ProgressHUD::showHUDAddedTo(screen->view(), true);
    // Handed both to the reply handler and to the call's ending handler. It holds the HUD weakly,
    // so it does nothing when no HUD was asked for or the HUD is already gone.
    auto hideSpinner = [spinner] {
        if (auto shown = spinner.lock()) shown->hideAnimated(true);
    };
    fetchUserCenterAuthUserState(
        [weak, flag, keep, options, hideSpinner](std::optional<platform::Json> reply,
                                                 std::optional<platform::NetError>) {
            auto self = weak.lock();
            if (!self) return;
            hideSpinner();
            // Only an accepted reply tells a state (D12); anything else reads as no record.
            std::optional<OVAuthUserState> record;
            if (orvi::isAccepted(reply)) record = OVAuthUserState::fromReply(reply);
            // `keep` comes before the flag check, so the screen learns the state even when no
            // pop-up is due. It gets nothing for a reply that was not accepted, which lets the
            // screen tell that from a real record.
            if (keep) keep(record);
            if (flag != 0) return;
            auto alert = orvi::profile::certificationResultAlert(OVAuthUserState::stateOf(record));
            if (!alert) return;
            // Only the refused pop-up has an edit button, so the cast selects it. The action is
            // copied into the button's handler and does not depend on `options` living on.
            if (auto refused = std::dynamic_pointer_cast<OVNoReviewPassAlertView>(alert);
                refused && options.editAction)
                refused->editBtn()->addAction([action = options.editAction](platform::Control&) { action(); },
                                              platform::ControlEventTouchUpInside);
            if (auto window = orvi::common::applicationWindow()) alert->showInView(window);
        },
        OVBasePost::endingWait(hideSpinner));
}

bool creationAllowed() {
    const auto user = gateSessionUser();
    // No signed-in user is refused with the same text as a sub-account (numType 0). This check
    // comes before the network one, so an offline sub-account sees only the account message.
    if (!user || user->numType == 0) {
        PushVC::showMBProgressHUDInWindow(localizedString("子账号无法创建课堂"));
        return false;
    }
    if (!OVBasePost::hasNetWork()) {
        PushVC::showMBProgressHUDInWindow(localizedString("请检查网络连接"));
        return false;
    }
    return true;
}

void creatRoom(const std::shared_ptr<platform::ViewController>& screen, std::optional<int64_t> style) {
    if (!creationAllowed()) return;
    // This branch opens the form without asking for the certification state. The mode is set only
    // if the caller fixed one; otherwise the form keeps its default.
    if (OVChangeLogoManager::shareInstance().isChange()) {
        auto form = std::make_shared<OVCreatUpdateRoomViewController>();
        if (style) form->setCreatUpdateStyle(*style);
        gatePresentForm(screen, form);
        return;
    }
    std::weak_ptr<platform::ViewController> weak = screen;
    fetchUserCenterAuthUserState(
        [weak, style](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            auto self = weak.lock();
            if (!self) return;
            std::optional<OVAuthUserState> record;
            if (orvi::isAccepted(reply)) record = OVAuthUserState::fromReply(reply);
            const int64_t state = OVAuthUserState::stateOf(record);
            // Both tests are needed: the first stops users who submitted nothing, the second stops
            // refused ones. A certification still under review lies between them and is admitted.
            if (state != OVAuthUserState::kNotSubmitted && state < OVAuthUserState::kRefused) {
                auto form = std::make_shared<OVCreatUpdateRoomViewController>();
                form->setCreatUpdateStyle(style.value_or(1));
                gatePresentForm(self, form);
                return;
            }
            // Every state that is not admitted ends here, so a refused user reads the same text as
            // one who never submitted.
            certificationPrompt(self);
        });
}

void certificationPrompt(const std::shared_ptr<platform::ViewController>& screen) {
    std::weak_ptr<platform::ViewController> weak = screen;
    auto alert = OVAlertView::initAlertView(
        localizedString("亲，您还没有提交认证资料，认证通过后将可无限创建课堂、编辑课堂，录制管理等权限！"),
        localizedString("立即认证"), localizedString("取消"),
        [weak] {
            // The navigation stack is looked up at the tap, not when the alert is made. If the
            // screen has closed or has no stack by then, the tap pushes nothing.
            auto screen = weak.lock();
            auto nav = screen ? screen->navigationController() : nullptr;
            if (nav)
                nav->pushViewController(std::make_shared<OVPersonalAndInstitutionViewController>(), true);
        },
        nullptr);
    if (auto window = orvi::common::applicationWindow()) alert->showInView(window);
}

std::optional<int32_t> ishideOf(const std::optional<platform::Json>& reply) {
    // Nothing is kept apart from 0 because gatePresentForm writes a 0 into the form but leaves the
    // form's value alone on nothing.
    if (!reply || !reply->is_array() || reply->empty()) return std::nullopt;
    // The type is tested before the value, so a text "1" does not count: [4, "1", 1] gives 1
    // through its last item, while [4, "1"] gives 0.
    for (const auto& item : *reply)
        if (item.is_number() && item == 1) return 1;
    return 0;
}

void fetchUserFunctions(std::function<void(std::optional<int32_t>)> done) {
    // Shared rather than captured by value, because `finish` is copied into two handlers and both
    // must see the same flag.
    auto answered = std::make_shared<bool>(false);
    auto finish = [done, answered](std::optional<int32_t> ishide) {
        // The first caller wins. After a reply, the ending handler's empty result is dropped here;
        // an ending without a reply delivers that empty result, so `done` still runs. `done` must
        // hold a function, as it is called unchecked.
        if (*answered) return;
        *answered = true;
        done(ishide);
    };
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().getUserFunction(),
        [finish](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (reply && !reply->is_array())
                platform::logInfo(kGateTag, "the user functions are no list; the paid rows stay as they are");
            finish(ishideOf(reply));
        },
        [finish](OVBasePost::Outcome) { finish(std::nullopt); });
}

}  // namespace ClassGate
