/*
 * Shows a course's web page and turns the page's script messages into native sharing and sign-up.
 * The page address is derived from model, which must be set before the view loads and is used
 * again to check where messages come from. A share message supplies tempShareModel for the share
 * button; a sign-up message goes to payBtnAction, which refuses, returns to the lists, opens the
 * order screen or signs up at once for a free course. Page messages refer to the share button, so
 * it is created before the page is loaded.
 */
#include "app/home/OVCourseDetailsViewController.h"

#include "app/payments/OVPaymentDetailControllerViewController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "ui/extensions/ImageNames.h"

#include <cstdlib>
#include <fmt/format.h>
#include <map>

using platform::localizedString;

namespace {
constexpr const char* kCoursePageTag = "course-page";
constexpr const char* kCourseShareHandler = "orviShare";
constexpr const char* kCourseSignHandler = "orvi";
// Compared letter for letter with what the page sends, so this text, like the two handler names
// above, cannot be changed on this side alone.
constexpr const char* kCourseSignUpText = "orviSginIn";

}  // namespace

OVCourseDetailsViewController::~OVCourseDetailsViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// An existing order outranks the price: an ordered course at 99 gives "1", an unordered one at 99
// gives "2", and an unordered one at 0 gives "3".
std::string OVCourseDetailsViewController::sta(const OVRoomModel& course) {
    if (course.ordered != 0) return "1";
    return course.course_now_price >= 1 ? "2" : "3";
}

// Worked out afresh from model on each call. The loaded page and the origin check in
// userContentController both use it, so a change of model after loading also changes what messages
// are checked against.
std::string OVCourseDetailsViewController::pageUrl() const {
    const OVRoomModel course = model.value_or(OVRoomModel{});
    return OVOutdoorApiManager::shareInstance().payCourseDetailUrl(course.course_code, sta(course));
}

// Builds the web view on first use. It needs shared_from_this, so it cannot be called from a
// constructor or on an object no shared_ptr owns. The two names registered here are the ones
// userContentController tells apart.
const std::shared_ptr<platform::WebView>& OVCourseDetailsViewController::webView() {
    if (!web_.built()) {
        auto self = std::static_pointer_cast<OVCourseDetailsViewController>(shared_from_this());
        web_.build(self, self, self, {kCourseShareHandler, kCourseSignHandler});
    }
    return web_.webView();
}

// Unlike webView(), this does not trigger the build; call webView() first.
const std::shared_ptr<platform::ProgressView>& OVCourseDetailsViewController::progressView() {
    return web_.progressView();
}

void OVCourseDetailsViewController::viewDidLoad() {
    setTitle(localizedString("课程详情"));
    view()->setBackgroundColor(platform::Color::white());
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto back = ServiceWebPage::barButton(ImageNames::app("返回"), -20, 20);
    back->setIdentifier("back");
    back->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) PushVC::backLastView(*self);
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
    // Stored before the page loads, because a share message dereferences rigth_.
    rigth_ = ServiceWebPage::addShareButton(*this, [weak] {
        if (auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock()))
            self->shareBtnAction();
    });

    // Called for its effect: the web view has to be built before it is laid out and given its
    // request.
    webView();
    web_.layIn(*view());
    platform::UrlRequest request;
    request.url = pageUrl();
    web_.webView()->loadRequest(request);
}

void OVCourseDetailsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Repeated in viewDidAppear, because on a first push the navigation stack is known only by
    // then.
    web_.keepBelowBar(*this);
    listener_.attach();
}

void OVCourseDetailsViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    web_.keepBelowBar(*this);
}

void OVCourseDetailsViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    listener_.detach();
}

void OVCourseDetailsViewController::webViewRunJavaScriptAlertPanelWithMessage(
    platform::WebView&, const std::string&, const platform::FrameInfo&, std::function<void()> completion) {
    // Page alerts are not shown. The completion still has to run, since the page's script waits in
    // alert() until it does.
    completion();
}

void OVCourseDetailsViewController::userContentController(platform::UserContentController&,
                                                          const platform::ScriptMessage& message) {
    // Checked before the name or body is looked at, so a message from a sub-frame or another host
    // can start neither sharing nor a sign-up.
    if (!ServiceWebPage::fromOwnPage(message, pageUrl())) {
        platform::logWarn(kCoursePageTag,
                          "script message \"{}\" ignored: not from the page's main frame ({})", message.name,
                          message.frameInfo.mainFrame ? "another host" : "a sub-frame");
        return;
    }
    if (message.name == kCourseShareHandler) {
        ServiceWebPage::takeShare(message.body, tempShareModel, *rigth_, *this, kCoursePageTag);
    } else if (message.name == kCourseSignHandler) {
        // The type test comes first because the body may be any JSON value and get needs text.
        // Anything other than the exact word is ignored.
        if (message.body.is_string() && message.body.get<std::string>() == kCourseSignUpText) payBtnAction();
    }
}

// The checks run from the strictest down: role first, whatever the price, then the rules for paid
// courses, and the free sign-up as the remaining case.
void OVCourseDetailsViewController::payBtnAction() {
    const OVRoomModel course = model.value_or(OVRoomModel{});
    // Absent or non-numeric text becomes 0, which has no refusal and goes on. "3" becomes 3 and
    // stops with the assistant's message.
    const int64_t role = course.role ? std::atoll(course.role->c_str()) : 0;
    static const std::map<int64_t, const char*> refusals = {{1, "亲，当前课程你是主讲，无法报名！"},
                                                            {3, "亲，当前课程你是助教，无法报名！"},
                                                            {4, "亲，当前课程你是旁听，无法报名！"}};
    if (auto it = refusals.find(role); it != refusals.end()) {
        PushVC::showMBProgressHUD(*this, localizedString(it->second));
        return;
    }
    if (course.course_now_price > 0) {
        auto session = RootClass::rootEntity();
        // Sits inside the paid branch, so an account with numType 0 can still sign up for a free
        // course.
        if (session && session->user && session->user->numType == 0) {
            PushVC::showMBProgressHUD(*this, localizedString("亲，子账号无法报名收费课程！"));
            return;
        }
        // A course already ordered does not open a second order; the user is taken back to the
        // start of the stack with the matching list told to refresh.
        if (course.ordered != 0) {
            // Fetched before the tab switch and the notifications, so the pop below acts on the
            // stack this screen was on, whatever those steps change.
            auto nav = navigationController();
            if (hasPaper) {
                platform::NotificationCenter::defaultCenter().post("TeacherDetailList");
            } else {
                if (auto tabs = tabBarController()) tabs->setSelectedIndex(0);
                platform::NotificationCenter::defaultCenter().post("roomRefesh");
            }
            if (nav) nav->popToRootViewController(true);
            return;
        }
        auto order = std::make_shared<OVPaymentDetailControllerViewController>();
        // Both fields are filled in before the push, so the order screen has them when it loads.
        order->hasPaper = hasPaper;
        order->model = course;
        PushVC::pushVC(*this, order);
        return;
    }
    signUpFree();
}

void OVCourseDetailsViewController::signUpFree() {
    const OVRoomModel course = model.value_or(OVRoomModel{});
    std::weak_ptr<platform::ProgressHUD> hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    // The id travels as text here, so 42 is sent as "42".
    platform::Json body = {{"course_id", fmt::format("{}", course.course_id)},
                           {"course_code", course.course_code.value_or("")}};
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().homepageStudyCenterURL(),
        [weak, hud](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            // Comes before the check on the screen, so the spinner is removed even if the user has
            // already left.
            if (auto shown = hud.lock()) shown->hideAnimated(true);
            auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock());
            if (!self || !reply) return;
            // isAccepted and errormsgOf are reached only with an object; other JSON gets the
            // general network message.
            if (!reply->is_object()) {
                platform::logWarn(kCoursePageTag, "sign-up reply is not an object");
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
                return;
            }
            if (!orvi::isAccepted(reply)) {  // D12: only the integer 0 signs up
                const std::string message = orvi::errormsgOf(*reply);
                // The service's own wording is preferred, with the general message standing in
                // when it is empty.
                PushVC::showMBProgressHUD(*self, message.empty() ? localizedString("网络异常") : message);
                return;
            }
            // Shown in the window and not in this screen's view, because backLastView leaves the
            // screen right after. The notification goes out first, so the list can refresh as the
            // user returns.
            PushVC::showMBProgressHUDInWindow(localizedString("报名成功"));
            platform::NotificationCenter::defaultCenter().post("TeacherDetailList");
            PushVC::backLastView(*self);
        },
        [hud, weak](OVBasePost::Outcome outcome) {
            // After every request, also those whose reply the request layer keeps to itself.
            if (auto shown = hud.lock()) shown->hideAnimated(true);
            auto self = weak.lock();
            if (self && outcome == OVBasePost::Outcome::Unreadable) {
                platform::logWarn(kCoursePageTag, "sign-up reply is not JSON");
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
            }
        });
}

void OVCourseDetailsViewController::shareBtnAction() {
    // Until the page has sent its share data there is nothing to send, so the tap has no effect.
    if (!tempShareModel) return;
    shareRecordingClass();
}

void OVCourseDetailsViewController::shareRecordingClass() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The sheet reports the chosen scene later, by which time the screen may be gone; the weak
    // pointer turns that choice into nothing.
    ServiceWebPage::showShareSheet(*this, [weak](int scene) {
        if (auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock()))
            self->selectIndex(scene);
    });
}

void OVCourseDetailsViewController::selectIndex(int scene) {
    // Tested again at this point because the record is dereferenced and the method can be reached
    // without passing shareBtnAction.
    if (tempShareModel) ServiceWebPage::sendShare(scene, *tempShareModel, *this);
}
