#include "app/home/OVTeacherDetailListH5VC.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "ui/extensions/ImageNames.h"

using platform::localizedString;

namespace {
constexpr const char* kCourseListTag = "home-page-courses";
}  // namespace

OVTeacherDetailListH5VC::~OVTeacherDetailListH5VC() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string OVTeacherDetailListH5VC::pageUrl() {
    return ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailAllH5URL() +
                                       "?os=ios&version=2.0");
}

std::optional<platform::Json> OVTeacherDetailListH5VC::pageData() const {
    if (!homePageModel || homePageModel->type.empty()) return std::nullopt;
    platform::Json data = ServiceWebPage::credentials();
    data["type"] = homePageModel->type;
    data["user_id"] = homePageModel->user_id;
    return data;
}

const std::shared_ptr<platform::WebView>& OVTeacherDetailListH5VC::webView() {
    if (!web_.built()) {
        auto self = std::static_pointer_cast<OVTeacherDetailListH5VC>(shared_from_this());
        web_.build(self, self, self, {"orvi"});
    }
    return web_.webView();
}

void OVTeacherDetailListH5VC::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::white());
    setTitle(localizedString("全部课程"));
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto back = ServiceWebPage::barButton(ImageNames::app("返回"), -20, 20);
    back->addAction(
        [weak](platform::Control&) {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));

    webView();
    web_.layIn(*view());
    if (auto data = pageData()) {
        const std::string url = pageUrl();
        web_.addPageData("allTeacherJsonData", *data, url);
        platform::UrlRequest request;
        request.url = url;
        web_.webView()->loadRequest(request);
    }
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), "TeacherDetailList", [weak](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<OVTeacherDetailListH5VC>(weak.lock()))
                self->refreshWeb();
        });
}

void OVTeacherDetailListH5VC::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    ServiceWebPage::appearPlain(*this);
    listener_.attach();
}

// Again once shown: a first push joins the stack only after viewWillAppear.
void OVTeacherDetailListH5VC::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    ServiceWebPage::appearPlain(*this);
}

void OVTeacherDetailListH5VC::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    listener_.detach();
}

void OVTeacherDetailListH5VC::refreshWeb() {
    web_.evaluate("orviRefresh()");
}

void OVTeacherDetailListH5VC::pushOrder(const OVRoomModel& course) {
    ServiceWebPage::pushOrder(*this, course);
}

void OVTeacherDetailListH5VC::pushClassManager(const OVRoomModel& course) {
    ServiceWebPage::pushClassManager(*this, course, tempHomePageModel);
}

void OVTeacherDetailListH5VC::webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&,
                                                                        const std::string&,
                                                                        const platform::FrameInfo&,
                                                                        std::function<void()> completion) {
    completion();
}

void OVTeacherDetailListH5VC::userContentController(platform::UserContentController&,
                                                    const platform::ScriptMessage& message) {
    if (!ServiceWebPage::fromOwnPage(message, pageUrl())) {
        platform::logWarn(kCourseListTag, "script message \"{}\" ignored: not from the page's main frame",
                          message.name);
        return;
    }
    ServiceWebPage::openCourse(*this, message.body, tempHomePageModel, kCourseListTag);
}
