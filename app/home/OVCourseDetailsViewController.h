// The course page: the service's page of one course in a web view, and what the page asks of the
// app through the script messages "orviShare" (share data: shows the share button and the title)
// and "orvi" with the exact text "orviSginIn" (sign-up: refused for a speaker, assistant or
// listener and for a sub-account on a paid course; a held paid course goes back to its list, an
// unheld one to the order screen; a free one is signed up for with "api/homepage/study/center.do").
// Messages are taken only from the main frame of the page's own host; others are logged and
// ignored. The share button opens the share sheet, which sends the page's link to WeChat. A page
// that fails says so and is loaded again on a tap (WebPageRecovery).
//
//   auto page = std::make_shared<OVCourseDetailsViewController>();
//   page->model = course;           // OVRoomModel
//   page->hasPaper = true;          // opened from a home page or its course list
//   PushVC::pushVC(*this, page);
#pragma once

#include "app/common/SessionOffListener.h"
#include "app/common/WebPageRecovery.h"
#include "app/home/OVTeacherShareModel.h"
#include "app/home/ServiceWebPage.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

#include <memory>
#include <optional>
#include <string>

class OVCourseDetailsViewController : public platform::ViewController,
                                      public platform::ScriptMessageHandler,
                                      public WebPageRecovery,
                                      public platform::UIDelegate {
public:
    OVCourseDetailsViewController() : WebPageRecovery("course-page") {}
    ~OVCourseDetailsViewController() override;
    std::string className() const override { return "OVCourseDetailsViewController"; }

    std::optional<OVTeacherShareModel> tempShareModel;
    std::optional<OVRoomModel> model;
    bool hasPaper = false;

    const std::shared_ptr<platform::WebView>& webView();
    const std::shared_ptr<platform::ProgressView>& progressView();
    const std::shared_ptr<platform::Button>& rigth() const { return rigth_; }

    // "1" for a held course, "2" for a paid one, else "3".
    static std::string sta(const OVRoomModel& course);
    // The page's address for the course.
    std::string pageUrl() const;

    void payBtnAction();
    void shareBtnAction();
    void shareRecordingClass();
    void selectIndex(int scene);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;
    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&, const std::string& message,
                                                   const platform::FrameInfo&,
                                                   std::function<void()> completionHandler) override;

private:
    void signUpFree();

    ServiceWebPage web_;
    std::shared_ptr<platform::Button> rigth_;
    SessionOffListener listener_;
};
