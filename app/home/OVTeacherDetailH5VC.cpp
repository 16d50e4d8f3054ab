/*
 * Shows a home page of the service in a web view and answers what that page asks for. Loading the
 * view builds the bar buttons and then passes the address and the page data to loadPage; from then
 * on control comes from the page's script messages, which push another screen or deliver share
 * data for tempShareModel. The share button and the sheet's choice both test that stored data, so
 * neither does anything before the page has posted some. setModel must run before the view loads,
 * because the title and the page data are read at that moment.
 */
#include "app/home/OVTeacherDetailH5VC.h"

#include "app/home/OVTeacherDetailListH5VC.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/session/RootClass.h"
#include "platform/core/Log.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "ui/extensions/ImageNames.h"

namespace {
constexpr const char* kTeacherPageTag = "home-page";
}  // namespace

std::string OVTeacherDetailH5VC::pageUrl() {
    return ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveTeacherDetailH5URL() +
                                       "?type=1&version=2.0&os=ios");
}

// The credentials go in first and the record's fields are written over them, so a record field
// with the same key would win. Without a record, a default OVHomePageModel stands in.
platform::Json OVTeacherDetailH5VC::pageData() const {
    platform::Json data = ServiceWebPage::credentials();
    const platform::Json record = platform::writeRecord(model_.value_or(OVHomePageModel{}));
    for (const auto& [key, value] : record.items()) data[key] = value;
    return data;
}

void OVTeacherDetailH5VC::viewDidLoad() {
    ViewController::viewDidLoad();
    setUpPage(model_ ? model_->home_page_name : std::string());
    // The button handlers hold the screen weakly, because the screen in turn keeps the buttons and
    // a strong capture would keep both alive for good.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVTeacherDetailH5VC>(weak.lock()); };
    auto back = ServiceWebPage::barButton(ImageNames::app("返回"), -20, 20);
    back->setIdentifier("back");
    back->addAction(
        [self](platform::Control&) {
            if (auto page = self()) page->backLastView();
        },
        platform::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
    rigth_ = ServiceWebPage::addShareButton(*this, [self] {
        if (auto page = self()) page->shareBtnAction();
    });
    // The page data is in place before the page's first script runs, and only for this host.
    loadPage(pageUrl(), "teacherJsonData", pageData());
}

void OVTeacherDetailH5VC::backLastView() {
    // After two steps inside the page, the first two taps on back undo those steps and the third
    // pops the screen.
    if (webView()->canGoBack()) {
        webView()->goBack();
        return;
    }
    if (auto nav = navigationController()) nav->popViewController(true);
}

void OVTeacherDetailH5VC::pushOrder(const OVRoomModel& course) {
    ServiceWebPage::pushOrder(*this, course);
}

void OVTeacherDetailH5VC::pushClassManager(const OVRoomModel& course) {
    ServiceWebPage::pushClassManager(*this, course, model_);
}

void OVTeacherDetailH5VC::userContentController(platform::UserContentController&,
                                                const platform::ScriptMessage& message) {
    // The origin is tested before the name or body is acted on, so a message from elsewhere can
    // neither push a screen nor change the share data.
    if (!ServiceWebPage::fromOwnPage(message, pageUrl())) {
        platform::logWarn(kTeacherPageTag, "script message \"{}\" ignored: not from the page's main frame",
                          message.name);
        return;
    }
    platform::logDebug(kTeacherPageTag, "name:{}", message.name);
    platform::logDebug(kTeacherPageTag, "body:{}", platform::dumpJson(message.body));
    if (message.name == "orvi") {
        ServiceWebPage::openCourse(*this, message.body, model_, kTeacherPageTag);
    } else if (message.name == "orviAll") {
        if (message.body.is_null()) {
            platform::logWarn(kTeacherPageTag, "\"orviAll\" without a body ignored");
            return;
        }
        auto listed = OVHomePageModel::modelWithJSON(message.body);
        if (!listed) {
            platform::logWarn(kTeacherPageTag, "\"orviAll\" ignored: the body is not a home-page record");
            return;
        }
        auto list = std::make_shared<OVTeacherDetailListH5VC>();
        // Two records travel on: this screen's own one, for the chapter list, and the posted one,
        // whose courses are listed.
        list->tempHomePageModel = model_;
        list->homePageModel = listed;
        PushVC::pushVC(*this, list);
    } else if (message.name == "orviShare") {
        // viewDidLoad sets rigth_ before it loads the page, so the button exists when the page's
        // messages arrive.
        if (!message.body.is_null())
            ServiceWebPage::takeShare(message.body, tempShareModel, *rigth_, *this, kTeacherPageTag);
    }
}

void OVTeacherDetailH5VC::shareBtnAction() {
    if (tempShareModel) shareRecordingClass();
}

void OVTeacherDetailH5VC::shareRecordingClass() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    ServiceWebPage::showShareSheet(*this, [weak](int scene) {
        if (auto self = std::static_pointer_cast<OVTeacherDetailH5VC>(weak.lock())) self->selectIndex(scene);
    });
}

void OVTeacherDetailH5VC::selectIndex(int scene) {
    // The choice on the sheet comes later than the tap that opened it, so the share data is tested
    // again before it is dereferenced.
    if (tempShareModel) ServiceWebPage::sendShare(scene, *tempShareModel, *this);
}
