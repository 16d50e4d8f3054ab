// The calendar class list: the user's classes by calendar day. A calendar strip (a week, dragged
// open to a month) marks the start days of ended classes with a grey dot and of classes still to
// come with a red one; under it the chosen day's classes, in progress, not begun, without end and
// ended. The navigation bar holds the switch between the classes the user created ("创建的") and
// joined ("加入的"), the QR-code scan that enters a class, and the search button. Like the home tab
// it keeps the signalling link up, shows the certification result once, runs the creation gate
// (on "presentLive"), enters a class from a row and opens a class's recordings; a swiped row offers
// delete and edit, and the section header shows the chosen day with a button back to today.
//
//   nav->pushViewController(std::make_shared<OVNewRoomViewController>(), true);
//
// Replies count only with errorcode 0 (D12); a list reply that cannot be read keeps what is shown.
// Main thread only.
#pragma once

#include "app/common/SessionOffListener.h"
#include "app/profile/OVAuthUserState.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/json/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/CalendarView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/QRScannerViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/HomeSwith3View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVNewRoomViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public platform::CalendarDataSource,
                                public platform::CalendarDelegate,
                                public platform::CalendarDelegateAppearance,
                                public platform::QRScannerDelegate {
public:
    static constexpr double kCalendarHeight = 300;
    static constexpr double kTableBottomInset = 44;
    static constexpr double kRowHeight = 130;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kSwitchWidth = 180;
    static constexpr double kSwitchHeight = 30;

    ~OVNewRoomViewController() override;
    std::string className() const override { return "OVNewRoomViewController"; }

    // ---- Fields --------------------------------------------------------------------------------
    bool isMyRoom = true;
    std::shared_ptr<HomeSwith3View> switchBtn;
    std::shared_ptr<platform::CalendarView> calendar;
    std::shared_ptr<platform::PanGestureRecognizer> scopeGesture;
    std::shared_ptr<platform::TableView> tableView;
    std::vector<OVRoomModel> dataSourceArr;
    std::vector<OVRoomModel> totalArr;
    std::vector<std::string> datesWithEvent;
    std::vector<std::string> redDatesWithEvent;
    std::map<std::string, platform::Color> borderDefaultColors;
    std::shared_ptr<platform::ImageView> imgView;
    std::shared_ptr<platform::Label> label;
    std::optional<OVAuthUserState> stateModel;
    std::shared_ptr<platform::Label> yearMonthDayL, weekL;
    std::shared_ptr<platform::Button> todayBtn;
    // True while a list request runs (the switch takes no touches).
    bool loading() const { return loading_; }

    // ---- Life cycle ----------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Lists ---------------------------------------------------------------------------------
    void headerWithRefresh();
    void myCreatRoom();
    void myJoinRoom();
    // The records of a list reply: a bare array or an object's "data" array (errorcode 0); nothing
    // for any other reply (with the reason shown). Records whose times are no numbers are skipped.
    std::optional<std::vector<OVRoomModel>> listRecords(const std::optional<platform::Json>& reply);
    // The day list of `day` from totalArr: in progress, not begun, no end, ended.
    std::vector<OVRoomModel> dayList(double day) const;
    // The day filter for a chosen day (labels, rows, placeholder).
    void filterDay(double day);
    void insertRoom(const platform::NotificationObject& object);
    void updateRoom(const platform::NotificationObject& object);
    // "yyyy-MM-dd" of a date in the device's zone.
    static std::string dayText(double date);

    // ---- Roads out -----------------------------------------------------------------------------
    void requestVerification(const OVRoomModel& room);
    void searchAction(const std::string& key);
    // Keeps the class as the pending app-URL record, then looks it up by its id.
    void fetchData(const OVRoomModel& room);
    void showSearchVC();
    void scanBarAction();
    void jumpVC(const std::string& url);
    void courseManagerVC(const platform::NotificationObject& object);
    void orderVC(const platform::NotificationObject& object);
    void presentLive(const platform::NotificationObject& object);
    void connectSignal();
    void windowFlg();
    void didEditBtnAction();

    // ---- Row actions and header ----------------------------------------------------------------
    void deleteRoom(const OVRoomModel& room, platform::IndexPath indexPath);
    // Posts the delete chosen by the series flag and the shown list; `block` gets whether the
    // service accepted it (errorcode 0). A class id that is no decimal integer sends nothing.
    void removeRoom(const OVRoomModel& room, std::function<void(bool accepted)> block);
    void editCourse(const OVRoomModel& room);
    void backTodayBtn();
    // The weekday name ("星期日" … "星期六", localised) of the date in the device's zone.
    static std::string weekdayStringFromDate(double date);

    // ---- Table ---------------------------------------------------------------------------------
    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(dataSourceArr.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    bool canEditRow(platform::TableView&, platform::IndexPath) override;
    std::vector<platform::TableViewRowAction> editActionsForRow(platform::TableView&,
                                                                platform::IndexPath) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int64_t) override;
    double heightForHeader(platform::TableView&, int64_t) override { return kHeaderHeight; }

    // ---- Calendar ------------------------------------------------------------------------------
    int64_t numberOfEventsForDate(platform::CalendarView&, double date) override;
    std::optional<std::vector<platform::Color>> eventDefaultColorsForDate(platform::CalendarView&,
                                                                          double date) override;
    std::optional<platform::Color> borderDefaultColorForDate(platform::CalendarView&, double date) override;
    void didSelectDate(platform::CalendarView&, double date) override;
    void boundingRectWillChange(platform::CalendarView&, platform::Rect bounds, bool animated) override;
    void currentPageDidChange(platform::CalendarView&) override;
    // Whether the calendar drag may begin: only at the table's top, down in week mode, up in month.
    bool scopeGestureShouldBegin();

    // ---- Scanner -------------------------------------------------------------------------------
    void scannerDidCancel(platform::QRScannerViewController&) override;
    void scannerDidScan(platform::QRScannerViewController&, const std::string& text) override;
    // The class key of a scanned text: the text without every occurrence of the live site's base
    // address when it begins with it; nothing for any other text.
    static std::optional<std::string> classKeyOf(const std::string& text, const std::string& base);

private:
    std::weak_ptr<OVNewRoomViewController> weakSelf();
    void registNotification();
    void creatNavBtns();
    void placeSwitch();
    void applyBar();
    void calenderAndTableviewUI();
    void layoutViews();
    void showDayList(std::vector<OVRoomModel> rows);
    void setHeaderLabels(double date);
    bool passesGate(const OVRoomModel& room);

    // The calendar drag's delegate.
    struct ScopeGate : platform::GestureRecognizerDelegate {
        OVNewRoomViewController* screen = nullptr;
        bool gestureRecognizerShouldBegin(platform::GestureRecognizer&) override {
            return screen->scopeGestureShouldBegin();
        }
    };
    ScopeGate scopeGate_;
    bool loading_ = false;
    uint64_t generation_ = 0;
    std::vector<platform::NotificationCenter::Token> tokens_;
    std::optional<platform::NotificationCenter::Token> presentLiveToken_;
    SessionOffListener listener_;
};
