// A teacher's or institution's home page: the service's page "Pelno_details" in a web view, pushed
// with the page's record. The page receives the session's credentials and the record as
// `window.teacherJsonData` (a document-start script of the main frame, only on the page's own
// host) and asks through script messages: "orvi" opens a course (its chapter list when held, else
// its course page), "orviAll" the list of all the page's courses, "orviShare" sets the share data.
// Messages count only from the main frame of the page's own host. Every "TeacherDetailList"
// reloads the page's list ("orviRefresh()"). Back walks the page's own history before popping.
//
//   auto page = std::make_shared<OVTeacherDetailH5VC>();
//   page->setModel(homePage);        // OVHomePageModel
//   PushVC::pushVC(*this, page);
#pragma once

#include "app/home/HomeWebPageController.h"
#include "app/home/OVHomePageModel.h"
#include "app/home/OVTeacherShareModel.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/ui/Button.h"

#include <memory>
#include <optional>
#include <string>

class OVTeacherDetailH5VC : public HomeWebPageController {
public:
    OVTeacherDetailH5VC() : HomeWebPageController({"orvi", "orviAll", "orviShare"}, "home-page") {}
    std::string className() const override { return "OVTeacherDetailH5VC"; }

    std::optional<OVTeacherShareModel> tempShareModel;
    void setModel(const OVHomePageModel& model) { model_ = model; }
    const std::optional<OVHomePageModel>& model() const { return model_; }
    const std::shared_ptr<platform::Button>& rigth() const { return rigth_; }

    // The page's address: "…/Pelno_details?type=1&version=2.0&os=ios", percent-decoded once.
    static std::string pageUrl();
    // {"token", "device"} and every field of the record.
    platform::Json pageData() const;

    void pushOrder(const OVRoomModel& course);
    void pushClassManager(const OVRoomModel& course);
    void backLastView();
    void shareBtnAction();
    void shareRecordingClass();
    void selectIndex(int scene);

    void viewDidLoad() override;
    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;

private:
    std::optional<OVHomePageModel> model_;
    std::shared_ptr<platform::Button> rigth_;
};
