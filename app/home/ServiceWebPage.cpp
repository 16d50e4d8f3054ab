/*
 * Shared plumbing for screens that show a service web page: it builds the web view with its script
 * handlers and progress bar, lays both out, checks and reads messages from the page, and opens
 * sharing or native course screens. A screen calls build first, then layIn, and keepBelowBar
 * whenever the space under the bar may have changed. Page data goes in as a script that runs at
 * the start of a document, so it must be added before the load that needs it. The web view, the
 * progress bar and the handler names live in the object from build until destruction, while the
 * sharing and course helpers work on the screen passed to them.
 */
#include "app/home/ServiceWebPage.h"

#include "app/common/OVNavigationController.h"
#include "app/common/OVRecordingShareView.h"
#include "app/common/ScreenNavigation.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "app/common/WeChatShare.h"
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/WeakScriptMessageDelegate.h"
#include "live/tools/URLQuery.h"
#include "platform/core/Log.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "ui/extensions/ImageNames.h"

#include <algorithm>
#include <cctype>

namespace {
// Used where no caller's tag is at hand; takeShare and openCourse log under the tag their screen
// passes in.
constexpr const char* kServicePageTag = "service-page";
}  // namespace

// Undoes what build registered, in case the web view outlives this object. Without a build there
// is no observer token or handler to remove.
ServiceWebPage::~ServiceWebPage() {
    if (!webView_) return;
    auto& controller = *webView_->configuration()->userContentController;
    for (const auto& name : handlers_) controller.removeScriptMessageHandlerForName(name);
    webView_->estimatedProgress().removeObserver(progressToken_);
}

// Works once: a second call returns at once and its handlers and callback are ignored. The message
// handler is registered through a weak delegate, so the web view's configuration does not keep
// alive a screen that itself owns this object.
void ServiceWebPage::build(const std::shared_ptr<platform::ScriptMessageHandler>& handler,
                           const std::shared_ptr<platform::NavigationDelegate>& navigation,
                           const std::shared_ptr<platform::UIDelegate>& ui, std::vector<std::string> handlers,
                           std::function<void()> atFullProgress) {
    if (webView_) return;
    auto config = std::make_shared<platform::WebViewConfiguration>();
    std::weak_ptr<platform::ScriptMessageHandler> weak = handler;
    for (const auto& name : handlers)
        config->userContentController->addScriptMessageHandler(
            WeakScriptMessageDelegate::initWithDelegate(weak), name);
    // Moved only after the loop above has read the names; the destructor needs them to unregister
    // each one.
    handlers_ = std::move(handlers);
    webView_ = platform::WebView::create({}, config);
    webView_->setUIDelegate(ui);
    webView_->setNavigationDelegate(navigation);
    // Held weakly so that the observer does not extend the bar's life. Once the bar is gone, the
    // full-progress callback is skipped too.
    std::weak_ptr<platform::ProgressView> bar = progressView();
    progressToken_ = webView_->estimatedProgress().observe(
        [bar, full = std::move(atFullProgress)](double, double progress) {
            auto shown = bar.lock();
            if (!shown) return;
            shown->setHidden(false);
            shown->setProgress(progress, true);
            // A report of 0.4 leaves the bar visible at 40 percent; 1.0 hides it and runs the
            // callback, which may be empty. A later load shows the bar again with its first
            // report.
            if (progress >= 1.0) {
                shown->setHidden(true);
                if (full) full();
            }
        });
}

// Created on first use, so build and layIn share one bar whichever asks first.
const std::shared_ptr<platform::ProgressView>& ServiceWebPage::progressView() {
    if (!progressView_) {
        progressView_ = std::make_shared<platform::ProgressView>();
        progressView_->setBackgroundColor(Extend::colorWithHexString("cd3131"));
        progressView_->setProgressTintColor(Extend::colorWithHexString("cd3131"));
    }
    return progressView_;
}

// Needs build to have run, since the web view is used unchecked. With a `top` view the page starts
// at that view's bottom edge, otherwise at the top of `view`. The bar is added second so that it
// draws over the page.
void ServiceWebPage::layIn(platform::View& view, const std::shared_ptr<platform::View>& top) {
    view.addSubview(webView_);
    view.addSubview(progressView());
    webView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(view);
        if (top)
            make.top().equalTo(top, platform::LayoutAttribute::Bottom);
        else
            make.top().equalTo(view);
    });
    // Tied to the web view rather than to `view`, so the bar follows when keepBelowBar moves the
    // page down.
    progressView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().top().equalTo(webView_);
        make.height().equalTo(1);
    });
}

// Moves the page's top edge down by the height the navigation bar covers. Nothing happens until
// the web view is a direct child of the screen's loaded view, because the constraint is made
// against that view.
void ServiceWebPage::keepBelowBar(platform::ViewController& screen) {
    auto& view = screen.viewIfLoaded();
    if (!webView_ || !view || webView_->superview().get() != view.get()) return;
    const double top = orvi::common::topCoveredByBar(screen);
    webView_->updateConstraints(
        [&](platform::ConstraintMaker& make) { make.top().equalTo(*view).offset(top); });
    view->layoutIfNeeded();
}

// The script sets `window.<variable>` only when the document's host is that of `pageUrl`, so a
// page reached on another host does not get the data. `variable` is pasted in as it stands and
// must be a valid script name; host and data are written as JSON literals.
void ServiceWebPage::addPageData(const std::string& variable, const platform::Json& data,
                                 const std::string& pageUrl) {
    if (!webView_) return;
    std::string host = originOf(pageUrl);
    // Drops the scheme and keeps any port, to match `location.host`. For an empty origin the
    // search result plus 3 wraps round to 2, and the minimum brings it back to 0, as substr throws
    // past the end.
    host = host.substr(std::min(host.size(), host.find("://") + 3));
    platform::UserScript script;
    script.source = "if(location.host===" + platform::dumpJson(host) + "){window." + variable + "=" +
                    platform::dumpJson(data) + ";}";
    script.injectionTime = platform::UserScriptInjectionTime::AtDocumentStart;
    script.forMainFrameOnly = true;
    webView_->configuration()->userContentController->addUserScript(std::move(script));
}

void ServiceWebPage::evaluate(const std::string& script) {
    if (webView_) webView_->evaluateJavaScript(script, [](const auto&, const auto&) {});
}

std::string ServiceWebPage::originOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return origin.size() > scheme + 3 ? origin : std::string();
}

// Accepts a message only from the main frame and from the same origin as `pageUrl`. The empty
// check matters: two unreadable addresses would otherwise compare equal.
bool ServiceWebPage::fromOwnPage(const platform::ScriptMessage& message, const std::string& pageUrl) {
    if (!message.frameInfo.mainFrame) return false;
    const std::string own = originOf(pageUrl);
    return !own.empty() && originOf(message.frameInfo.url) == own;
}

// Removes a single layer of escapes, so "%2541" becomes "%41" and not "A". Text that cannot be
// decoded is returned unchanged.
std::string ServiceWebPage::decodedOnce(const std::string& url) {
    auto decoded = orvi::percentDecode(url);
    if (decoded) return *decoded;
    platform::logWarn(kServicePageTag, "page address kept as given: it does not percent-decode");
    return url;
}

// Opposite insets such as 8 and -8 shift the image 8 points to the right without changing its
// width.
std::shared_ptr<platform::Button> ServiceWebPage::barButton(const char* image, double left, double right) {
    auto button = platform::Button::create(platform::ButtonType::Custom, {0, 0, 44, 44});
    button->setImage(platform::Image::named(image));
    button->setImageEdgeInsets({0, left, 0, right});
    return button;
}

// The button starts hidden and takes the right-hand bar slot; takeShare reveals it once the page
// has sent share data that allows sharing.
std::shared_ptr<platform::Button> ServiceWebPage::addShareButton(platform::ViewController& screen,
                                                                 std::function<void()> action) {
    auto button = barButton(ImageNames::app("分享-导航"), 8, -8);
    button->addAction([action = std::move(action)](platform::Control&) { action(); },
                      platform::ControlEventTouchUpInside);
    button->setIdentifier("share");
    button->setHidden(true);
    screen.navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(button));
    return button;
}

// A body that is not an object returns false and leaves the stored share, button and title as they
// were. Otherwise the new data replaces the old, and a later report can hide the button again. A
// missing or empty title keeps the screen's present one.
bool ServiceWebPage::takeShare(const platform::Json& body, std::optional<OVTeacherShareModel>& into,
                               platform::Button& shareButton, platform::ViewController& screen,
                               const char* tag) {
    auto share = OVTeacherShareModel::modelWithJSON(body);
    if (!share) {
        platform::logWarn(tag, "share data ignored: the body is not an object");
        return false;
    }
    into = share;
    shareButton.setHidden(!share->config.isShare);
    if (share->config.title && !share->config.title->empty()) screen.setTitle(*share->config.title);
    return true;
}

// `select` gets 0 from the WeChat button and 1 from the circle button, the scene number sendShare
// takes. A screen that is in no window falls back to the key window; with neither, no sheet
// appears.
void ServiceWebPage::showShareSheet(platform::ViewController& screen, std::function<void(int)> select) {
    auto sheet = std::make_shared<OVRecordingShareView>();
    sheet->weChatBtnActionBlock = [select] { select(0); };
    sheet->circleBtnActionBlock = [select] { select(1); };
    std::shared_ptr<platform::View> window;
    if (auto* w = screen.view()->window()) window = w->shared_from_this();
    if (!window) window = platform::Window::keyWindow();
    if (window) sheet->showInView(window);
}

void ServiceWebPage::sendShare(int scene, const OVTeacherShareModel& share,
                               platform::ViewController& screen) {
    const auto& data = share.showShare;
    WeChatShare::sendLinkMessage(
        scene, {data.share_url, data.share_title, data.share_content, data.share_img}, screen.view());
}

// Both keys are present even without a session; a missing value is sent as an empty string.
platform::Json ServiceWebPage::credentials() {
    auto session = RootClass::rootEntity();
    return {{"token", session && session->token ? *session->token : std::string()},
            {"device", session && session->device ? *session->device : std::string()}};
}

void ServiceWebPage::appearPlain(platform::ViewController& screen) {
    if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(screen.navigationController()))
        nav->changeStatusStyle(0);
    navBackgroundImage::resetNavColor(screen);
}

// A course with a nonzero `ordered` opens the class manager, which also gets the home page model;
// with 0 the course details open and `homePage` is not used.
void ServiceWebPage::openCourse(platform::ViewController& from, const platform::Json& body,
                                const std::optional<OVHomePageModel>& homePage, const char* tag) {
    // D15: a report whose fields hold values of the wrong kind (an object for the course's id …)
    // is no course record, not an empty one that would open a course page for nothing.
    const auto mapped = platform::mapRecord<OVRoomModel>(body, orvi::kModelPolicy);
    // One mismatched field is enough to reject the whole report; other field states do not.
    const bool mismatched = mapped && std::ranges::any_of(mapped->fields, [](const platform::FieldState& f) {
                                return f.presence == platform::Presence::Mismatch;
                            });
    if (!mapped || mismatched) {
        platform::logWarn(tag, "course report ignored: the body is not a course record");
        return;
    }
    const std::optional<OVRoomModel> course = mapped->record;
    if (course->ordered != 0)
        pushClassManager(from, *course, homePage);
    else
        pushOrder(from, *course);
}

// The course and the paper flag are set before the push, so the page already has them when it is
// shown.
void ServiceWebPage::pushOrder(platform::ViewController& from, const OVRoomModel& course) {
    auto page = std::make_shared<OVCourseDetailsViewController>();
    page->hasPaper = true;
    page->model = course;
    PushVC::pushVC(from, page);
}

void ServiceWebPage::pushClassManager(platform::ViewController& from, const OVRoomModel& course,
                                      const std::optional<OVHomePageModel>& homePage) {
    auto list = std::make_shared<OVClassFestivalManagerViewController>();
    list->homePageModel = homePage;
    list->model = course;
    PushVC::pushVC(from, list);
}
