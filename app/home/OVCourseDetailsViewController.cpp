#include "app/home/OVCourseDetailsViewController.h"

#include "app/home/OVRecordingShareView.h"
#include "app/home/WeChatShare.h"
#include "app/payments/OVPaymentDetailControllerViewController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/WeakScriptMessageDelegate.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "ui/extensions/ImageNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>
#include <map>

using platform::localizedString;

namespace {
constexpr const char* kCoursePageTag = "course-page";
constexpr const char* kCourseShareHandler = "orviShare";
constexpr const char* kCourseSignHandler = "orvi";
constexpr const char* kCourseSignUpText = "orviSginIn";

// "scheme://host[:port]" of an address, lower-cased; "" when it has none.
std::string courseOriginOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return origin.size() > scheme + 3 ? origin : std::string();
}

// A custom 44 × 44 bar button with an image shifted by the insets.
std::shared_ptr<platform::Button> courseBarButton(const char* image, double left, double right) {
    auto button = platform::Button::create(platform::ButtonType::Custom, {0, 0, 44, 44});
    button->setImage(platform::Image::named(image));
    button->setImageEdgeInsets({0, left, 0, right});
    return button;
}
}  // namespace

OVCourseDetailsViewController::~OVCourseDetailsViewController() {
    if (webView_) {
        auto& controller = *webView_->configuration()->userContentController;
        controller.removeScriptMessageHandlerForName(kCourseShareHandler);
        controller.removeScriptMessageHandlerForName(kCourseSignHandler);
        webView_->estimatedProgress().removeObserver(progressToken_);
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string OVCourseDetailsViewController::sta(const OVRoomModel& course) {
    if (course.ordered != 0) return "1";
    return course.course_now_price >= 1 ? "2" : "3";
}

std::string OVCourseDetailsViewController::pageUrl() const {
    const OVRoomModel course = model.value_or(OVRoomModel{});
    return OVOutdoorApiManager::shareInstance().payCourseDetailUrl(course.course_code, sta(course));
}

const std::shared_ptr<platform::WebView>& OVCourseDetailsViewController::webView() {
    if (!webView_) {
        auto config = std::make_shared<platform::WebViewConfiguration>();
        std::weak_ptr<platform::ScriptMessageHandler> self =
            std::dynamic_pointer_cast<platform::ScriptMessageHandler>(shared_from_this());
        config->userContentController->addScriptMessageHandler(
            WeakScriptMessageDelegate::initWithDelegate(self), kCourseShareHandler);
        config->userContentController->addScriptMessageHandler(
            WeakScriptMessageDelegate::initWithDelegate(self), kCourseSignHandler);
        webView_ = platform::WebView::create({}, config);
        webView_->setUIDelegate(std::dynamic_pointer_cast<platform::UIDelegate>(shared_from_this()));
        webView_->setNavigationDelegate(
            std::dynamic_pointer_cast<platform::NavigationDelegate>(shared_from_this()));
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        progressToken_ = webView_->estimatedProgress().observe([weak](double, double progress) {
            auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock());
            if (!self) return;
            auto bar = self->progressView();
            bar->setHidden(false);
            bar->setProgress(progress, true);
            if (progress >= 1.0) bar->setHidden(true);
        });
    }
    return webView_;
}

const std::shared_ptr<platform::ProgressView>& OVCourseDetailsViewController::progressView() {
    if (!progressView_) {
        progressView_ = std::make_shared<platform::ProgressView>();
        progressView_->setBackgroundColor(Extend::colorWithHexString("cd3131"));
        progressView_->setProgressTintColor(Extend::colorWithHexString("cd3131"));
    }
    return progressView_;
}

void OVCourseDetailsViewController::viewDidLoad() {
    setTitle(localizedString("课程详情"));
    view()->setBackgroundColor(platform::Color::white());
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto back = courseBarButton(ImageNames::app("返回"), -20, 20);
    back->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) PushVC::backLastView(*self);
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
    rigth_ = courseBarButton(ImageNames::app("分享-导航"), 8, -8);
    rigth_->addAction(
        [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock()))
                self->shareBtnAction();
        },
        platform::ControlEventTouchUpInside);
    rigth_->setIdentifier("share");
    rigth_->setHidden(true);
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(rigth_));

    view()->addSubview(webView());
    view()->addSubview(progressView());
    webView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(view()); });
    progressView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().top().equalTo(view());
        make.height().equalTo(1);
    });
    platform::UrlRequest request;
    request.url = pageUrl();
    webView_->loadRequest(request);
}

void OVCourseDetailsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    listener_.attach();
}

void OVCourseDetailsViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    listener_.detach();
}

void OVCourseDetailsViewController::webViewRunJavaScriptAlertPanelWithMessage(
    platform::WebView&, const std::string&, const platform::FrameInfo&, std::function<void()> completion) {
    completion();
}

bool OVCourseDetailsViewController::fromOwnPage(const platform::ScriptMessage& message) const {
    if (!message.frameInfo.mainFrame) return false;
    const std::string own = courseOriginOf(pageUrl());
    return !own.empty() && courseOriginOf(message.frameInfo.url) == own;
}

void OVCourseDetailsViewController::userContentController(platform::UserContentController&,
                                                          const platform::ScriptMessage& message) {
    if (!fromOwnPage(message)) {
        platform::logWarn(kCoursePageTag,
                          "script message \"{}\" ignored: not from the page's main frame ({})", message.name,
                          message.frameInfo.mainFrame ? "another host" : "a sub-frame");
        return;
    }
    if (message.name == kCourseShareHandler) {
        auto share = OVTeacherShareModel::modelWithJSON(message.body);
        if (!share) {
            platform::logWarn(kCoursePageTag, "share data ignored: the body is not an object");
            return;
        }
        tempShareModel = share;
        rigth_->setHidden(!share->config.isShare);
        if (share->config.title && !share->config.title->empty()) setTitle(*share->config.title);
    } else if (message.name == kCourseSignHandler) {
        if (message.body.is_string() && message.body.get<std::string>() == kCourseSignUpText) payBtnAction();
    }
}

void OVCourseDetailsViewController::payBtnAction() {
    const OVRoomModel course = model.value_or(OVRoomModel{});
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
        if (session && session->user && session->user->numType == 0) {
            PushVC::showMBProgressHUD(*this, localizedString("亲，子账号无法报名收费课程！"));
            return;
        }
        if (course.ordered != 0) {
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
    platform::Json body = {{"course_id", fmt::format("{}", course.course_id)},
                           {"course_code", course.course_code.value_or("")}};
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    OVBasePost::postWithParametersHasDeviceAndToken(
        body, OVOutdoorApiManager::shareInstance().homepageStudyCenterURL(),
        [weak, hud](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            if (auto shown = hud.lock()) shown->hideAnimated(true);
            auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock());
            if (!self || !reply) return;
            if (!reply->is_object()) {
                platform::logWarn(kCoursePageTag, "sign-up reply is not an object");
                PushVC::showMBProgressHUD(*self, localizedString("网络异常"));
                return;
            }
            const platform::Json& code = reply->value("errorcode", platform::Json(0));
            const bool ok = (code.is_number_integer() && code.get<int64_t>() == 0) ||
                            (code.is_string() && code.get<std::string>() == "0");
            if (!ok) {
                const auto& message = reply->value("errormsg", platform::Json(""));
                PushVC::showMBProgressHUD(
                    *self, message.is_string() ? message.get<std::string>() : localizedString("网络异常"));
                return;
            }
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
    if (!tempShareModel) return;
    shareRecordingClass();
}

void OVCourseDetailsViewController::shareRecordingClass() {
    auto sheet = std::make_shared<OVRecordingShareView>();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    sheet->weChatBtnActionBlock = [weak] {
        if (auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock()))
            self->selectIndex(0);
    };
    sheet->circleBtnActionBlock = [weak] {
        if (auto self = std::static_pointer_cast<OVCourseDetailsViewController>(weak.lock()))
            self->selectIndex(1);
    };
    std::shared_ptr<platform::View> window;
    if (auto* w = view()->window()) window = w->shared_from_this();
    if (!window) window = platform::Window::keyWindow();
    if (window) sheet->showInView(window);
}

void OVCourseDetailsViewController::selectIndex(int scene) {
    if (!tempShareModel) return;
    const auto& share = tempShareModel->showShare;
    WeChatShare::sendLinkMessage(
        scene, {share.share_url, share.share_title, share.share_content, share.share_img}, view());
}
