// The chapter list of a series course: the lessons of one course the user holds, in class rows
// (130 high). A row tap enters the lesson's class while the signalling link is up; its tool
// button offers the poster (share) unless the reduced variant is on; its record button runs the
// recordings road (chapter-list variant). Opened from a home page (title: the course's title) or
// from the home tab ("课节管理").
//
//   auto list = std::make_shared<OVClassFestivalManagerViewController>();
//   list->model = course;                  // OVRoomModel: course_id and course_title are read
//   list->homePageModel = page;            // when opened from a home page
//   PushVC::pushVC(*this, list);
#pragma once

#include "app/common/SessionOffListener.h"
#include "app/home/OVHomePageModel.h"
#include "app/rooms/OVV53RoomCell.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/json/RecordFields.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/OVPopToolView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A chapter as a plain record; nothing in the app makes or reads one yet.
struct OVClassFestivalManagerModel {
    int64_t course_chapter_id = 0;
    std::optional<std::string> course_chapter_title;
    int64_t course_chapter_speaker_user_id = 0;
    int64_t course_chapter_start_time = 0;
    int64_t course_chapter_end_time = 0;
    std::optional<std::string> course_chapter_course_id;

    using Self = OVClassFestivalManagerModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(course_chapter_id), ORVI_FIELD(course_chapter_title),
                                   ORVI_FIELD(course_chapter_speaker_user_id),
                                   ORVI_FIELD(course_chapter_start_time), ORVI_FIELD(course_chapter_end_time),
                                   ORVI_FIELD(course_chapter_course_id));
    }
};

class OVClassFestivalManagerViewController : public platform::ViewController,
                                             public platform::TableViewDataSource,
                                             public platform::TableViewDelegate {
public:
    std::string className() const override { return "OVClassFestivalManagerViewController"; }

    std::optional<OVRoomModel> model;
    std::optional<OVHomePageModel> homePageModel;

    const std::shared_ptr<platform::TableView>& tableView();
    const std::vector<OVRoomModel>& dataSourceArr() const { return dataSourceArr_; }
    std::shared_ptr<OVPopToolView> toolView() const { return toolView_.lock(); }

    void fetchDate();
    void showAlertTool(const OVRoomModel& room, OVV53RoomCell& cell);
    void showShare(const OVRoomModel& room);
    void requestVerification(const OVRoomModel& room);
    void pushRecordVC(const OVRoomModel& room, int64_t role);
    std::shared_ptr<platform::NavigationController> getRootTabbarSelectNavigationController() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int64_t numberOfRows(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override {
        return OVV53RoomCell::kRowHeight;
    }
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;

private:
    // The bar's look on appearing, and the table below it.
    void styleBar();

    std::shared_ptr<platform::TableView> tableView_;
    std::vector<OVRoomModel> dataSourceArr_;
    std::weak_ptr<OVPopToolView> toolView_;
    bool fetched_ = false;
    SessionOffListener listener_;
};
