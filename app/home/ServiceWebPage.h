// What the service's web pages (course page, home page, all courses, recommendations) share: the
// web view made on first use with its own user content controller and handlers registered each
// through a WeakScriptMessageDelegate, the 1-point "cd3131" progress bar that follows the load and
// hides at 1, the check that a script message comes from the page's own main frame, the page data
// handed over as a document-start script, and the share road of the pages' "orviShare" data.
//
//   web_.build(self, self, self, {"orvi", "orviShare"});   // the owner's three roles, held weakly
//   view()->addSubview(web_.webView());
//   web_.addPageData("teacherJsonData", data, pageUrl);     // before the request starts
//   if (!ServiceWebPage::fromOwnPage(message, pageUrl)) return;
#pragma once

#include "app/home/OVHomePageModel.h"
#include "app/home/OVTeacherShareModel.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/json/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ServiceWebPage {
public:
    ServiceWebPage() = default;
    ServiceWebPage(const ServiceWebPage&) = delete;
    ServiceWebPage& operator=(const ServiceWebPage&) = delete;
    // Removes the handlers it registered and stops following the progress.
    ~ServiceWebPage();

    // Makes the web view (once): the handlers under `handlers`, in that order, each through its own
    // weak proxy to `handler`; the delegates held weakly; the bar following "estimatedProgress".
    // `atFullProgress` runs each time the progress reaches 1.
    void build(const std::shared_ptr<platform::ScriptMessageHandler>& handler,
               const std::shared_ptr<platform::NavigationDelegate>& navigation,
               const std::shared_ptr<platform::UIDelegate>& ui, std::vector<std::string> handlers,
               std::function<void()> atFullProgress = {});
    bool built() const { return webView_ != nullptr; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::ProgressView>& progressView();

    // Lays the web view over `view` (below `top` when given) and the bar over the web view's top edge.
    void layIn(platform::View& view, const std::shared_ptr<platform::View>& top = nullptr);
    // Moves the web view (and the bar on its top edge) of a page laid over the whole of `screen`'s
    // view below the screen's opaque navigation bar, which the platform lays over the view's top:
    // for the screen's viewWillAppear and viewDidAppear (a stack lays its bar out only then).
    void keepBelowBar(platform::ViewController& screen);

    // Hands `data` to the page as `window.<variable>`: a document-start script for the main frame
    // only that sets the variable only when `location.host` is the host of `pageUrl`, so no other
    // page the web view may show receives the credentials. The data is written as JSON (D4).
    void addPageData(const std::string& variable, const platform::Json& data, const std::string& pageUrl);
    // Evaluates a script of the page with a completion that does nothing.
    void evaluate(const std::string& script);

    // "scheme://host[:port]" of an address, lower-cased; "" when it has none.
    static std::string originOf(const std::string& url);
    // Whether a message comes from the main frame of the page's own origin.
    static bool fromOwnPage(const platform::ScriptMessage& message, const std::string& pageUrl);
    // The address percent-decoded once; as given (logged) when it holds a bad escape.
    static std::string decodedOnce(const std::string& url);
    // A custom 44 × 44 bar button with an image shifted by the insets.
    static std::shared_ptr<platform::Button> barButton(const char* image, double left, double right);

    // The share button of a page's bar (44 × 44, "分享-导航", insets 8 / −8, identifier "share"),
    // hidden, set as the right item; a tap runs `action`.
    static std::shared_ptr<platform::Button> addShareButton(platform::ViewController& screen,
                                                            std::function<void()> action);
    // An "orviShare" body: the new share record of the page; the share button shown when its
    // `isShare` is true, the title set when non-empty. A body that is not an object changes
    // nothing (logged under `tag`); false then.
    static bool takeShare(const platform::Json& body, std::optional<OVTeacherShareModel>& into,
                          platform::Button& shareButton, platform::ViewController& screen, const char* tag);
    // The share sheet over the screen's window: WeChat chat runs `select(0)`, Moments `select(1)`.
    static void showShareSheet(platform::ViewController& screen, std::function<void(int)> select);
    // The page's share data sent as a WeChat link message to chat (0) or Moments (1).
    static void sendShare(int scene, const OVTeacherShareModel& share, platform::ViewController& screen);

    // {"token", "device"} of the session, each "" when there is none.
    static platform::Json credentials();
    // The plain look of the home pages on every appearance: dark status-bar text, default bar.
    static void appearPlain(platform::ViewController& screen);
    // A course that a home page reports ("orvi" body): the chapter list (with `homePage`) when the
    // user holds it, else the course page with `hasPaper` YES. A body that maps to no course opens
    // nothing (logged under `tag`).
    static void openCourse(platform::ViewController& from, const platform::Json& body,
                           const std::optional<OVHomePageModel>& homePage, const char* tag);
    static void pushOrder(platform::ViewController& from, const OVRoomModel& course);
    static void pushClassManager(platform::ViewController& from, const OVRoomModel& course,
                                 const std::optional<OVHomePageModel>& homePage);

private:
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ProgressView> progressView_;
    std::vector<std::string> handlers_;
    platform::Observable<double>::Token progressToken_ = 0;
};
