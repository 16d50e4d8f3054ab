// All courses of a home page: the service's page "all_pageCourse" in a web view, pushed by a home
// page when its page asks for the list ("orviAll"). With a page `type` the page receives the
// session's credentials, the type and the page's user id as `window.allTeacherJsonData` (a
// document-start script of the main frame, only on the page's own host); without one nothing is
// loaded. Every message from the page's main frame is a course report: held courses open their
// chapter list, others their course page. "TeacherDetailList" reloads the list ("orviRefresh()").
//
//   auto list = std::make_shared<OVTeacherDetailListH5VC>();
//   list->tempHomePageModel = openingPage;   // handed on to the chapter list
//   list->homePageModel = listedPage;        // whose courses are listed
//   PushVC::pushVC(*this, list);
#pragma once

#include "app/home/HomeWebPageController.h"
#include "app/home/OVHomePageModel.h"
#include "foundation/records/OVRoomModel.h"

#include <optional>
#include <string>

class OVTeacherDetailListH5VC : public HomeWebPageController {
public:
    OVTeacherDetailListH5VC() : HomeWebPageController({"orvi"}, "home-page-courses") {}
    std::string className() const override { return "OVTeacherDetailListH5VC"; }

    std::optional<OVHomePageModel> homePageModel;
    std::optional<OVHomePageModel> tempHomePageModel;

    // "…/all_pageCourse?os=ios&version=2.0", percent-decoded once.
    static std::string pageUrl();
    // {"token", "device"}, and "type" and "user_id" when the page has a type; nothing without one.
    std::optional<platform::Json> pageData() const;

    void pushOrder(const OVRoomModel& course);
    void pushClassManager(const OVRoomModel& course);

    void viewDidLoad() override;
    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;
};
