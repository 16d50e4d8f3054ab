/*
 * Shows the full course list of a home page in a web view and opens the course that the page
 * reports. The opener fills both records before the push: homePageModel decides what is loaded,
 * while tempHomePageModel is only passed on when a course is opened. Loading happens once, in
 * viewDidLoad, so a record set later has no effect on the page.
 */
#include "app/home/OVTeacherDetailListH5VC.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "ui/extensions/ImageNames.h"

using platform::localizedString;

namespace {
constexpr const char* kCourseListTag = "home-page-courses";
}  // namespace

std::string OVTeacherDetailListH5VC::pageUrl() {
    return ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailAllH5URL() +
                                       "?os=ios&version=2.0");
}

std::optional<platform::Json> OVTeacherDetailListH5VC::pageData() const {
    // A record with an empty type is treated like no record at all, so the page is not given data
    // without a type.
    if (!homePageModel || homePageModel->type.empty()) return std::nullopt;
    platform::Json data = ServiceWebPage::credentials();
    data["type"] = homePageModel->type;
    data["user_id"] = homePageModel->user_id;
    return data;
}

void OVTeacherDetailListH5VC::viewDidLoad() {
    ViewController::viewDidLoad();
    setUpPage(localizedString("全部课程"));
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto back = ServiceWebPage::barButton(ImageNames::app("返回"), -20, 20);
    back->setIdentifier("back");
    back->addAction(
        [weak](platform::Control&) {
            auto self = weak.lock();
            if (auto nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
    // Without page data the screen keeps its title and back button, but no address is requested.
    if (auto data = pageData()) loadPage(pageUrl(), "allTeacherJsonData", *data);
}

void OVTeacherDetailListH5VC::pushOrder(const OVRoomModel& course) {
    ServiceWebPage::pushOrder(*this, course);
}

void OVTeacherDetailListH5VC::pushClassManager(const OVRoomModel& course) {
    ServiceWebPage::pushClassManager(*this, course, tempHomePageModel);
}

void OVTeacherDetailListH5VC::userContentController(platform::UserContentController&,
                                                    const platform::ScriptMessage& message) {
    if (!ServiceWebPage::fromOwnPage(message, pageUrl())) {
        platform::logWarn(kCourseListTag, "script message \"{}\" ignored: not from the page's main frame",
                          message.name);
        return;
    }
    // The message name is not tested, since the constructor names "orvi" as the single message of
    // this screen.
    ServiceWebPage::openCourse(*this, message.body, tempHomePageModel, kCourseListTag);
}
