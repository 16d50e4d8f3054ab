// The search screen, presented modally (by the home tab's search button and the learning centre):
// one request finds a class by its class ID and home pages by name. Before a search, and again
// whenever the field is emptied, it shows the history and the hot home pages
// (`OVSearchTitleHistoryView`); after a search the results: the class (130-point row with its tool
// and recordings buttons) and the home pages (118.5-point rows, the "主页" header and the count
// footer). What it opens is pushed on the selected tab while the screen goes away. Any screen
// closes it with "CloseSearchVC".
//
//   auto search = OVSearchViewController::create();   // from the nib "OVSearchViewController"
//   home.presentViewController(search, false);
//
// The history is kept per signed-in user under "historyTagArr" + the user's id, newest first,
// each text once. Deletes of the class tools count only with errorcode 0 (D12). Main thread only.
#pragma once

#include "app/common/SessionOffListener.h"
#include "app/home/OVHomePageModel.h"
#include "app/home/OVSearchTitleHistoryView.h"
#include "app/rooms/OVV53RoomCell.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/json/Json.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopToolView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVSearchViewController : public platform::ViewController,
                               public platform::TextFieldDelegate,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::EmptyDataSetSource,
                               public platform::EmptyDataSetDelegate {
public:
    static constexpr const char* kNibName = "OVSearchViewController";
    static constexpr double kNotchTitleHeight = 88;
    static constexpr double kClassRowHeight = 130;
    static constexpr double kPageRowHeight = 118.5;
    static constexpr double kPageHeaderHeight = 50;
    static constexpr double kPageFooterHeight = 46;

    // The screen with its views from the nib; a plain screen (logged) when the nib cannot be read.
    static std::shared_ptr<OVSearchViewController> create();
    ~OVSearchViewController() override;
    std::string className() const override { return "OVSearchViewController"; }

    // Outlets.
    const std::shared_ptr<platform::ImageView>& titleView() const { return titleView_; }
    const std::shared_ptr<platform::Button>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<platform::TextField>& searchTF() const { return searchTF_; }
    const std::shared_ptr<platform::TableView>& tabView() const { return tabView_; }
    double titleHeight() const { return titleHeight_; }

    std::vector<OVRoomModel> courseDataSource;
    std::vector<OVHomePageModel> homePagesDataSource;
    std::shared_ptr<OVPopToolView> toolView() const { return toolView_.lock(); }
    // Made on first use.
    const std::shared_ptr<OVSearchTitleHistoryView>& historyView();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }

    void searchText(const std::string& text);
    void close();
    std::shared_ptr<platform::NavigationController> getRootTabbarSelectNavigationController() const;
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldDidChange();

    // History and hot searches.
    std::optional<std::vector<std::string>> readhistory() const;
    void writeHistory(const std::string& text);
    void deleteHistory();
    void deleteAction();
    void getHotData();
    // The key of the signed-in user's history ("historyTagArr" + id).
    static std::string historyKey();

    // Class tools and the recordings road.
    void showAlertTool(const OVRoomModel& room, OVV53RoomCell& cell);
    void showShare(const OVRoomModel& room);
    void editCourse(const OVRoomModel& room);
    void deleteRoom(const OVRoomModel& room, platform::IndexPath indexPath);
    // Posts the delete that fits the class; `block` gets whether the service accepted it.
    void removeRoom(const OVRoomModel& room, std::function<void(bool accepted)> block);
    void requestVerification(const OVRoomModel& room);
    void pushRecordVC(const OVRoomModel& room, int64_t role);
    // The delete path and body for a class: a series lesson by its chapter id, a student's or
    // listener's class by leaving it, any other by deleting the course; nothing when the
    // chapter id is no integer.
    struct DeleteCall {
        std::string path;
        platform::Json body;
    };
    static std::optional<DeleteCall> deleteCall(const OVRoomModel& room);

    // Table.
    int64_t numberOfSections(platform::TableView&) override;
    int64_t numberOfRows(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override;
    double heightForHeader(platform::TableView&, int64_t section) override;
    double heightForFooter(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::View> viewForFooter(platform::TableView&, int64_t section) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

    // Empty page.
    std::shared_ptr<platform::Image> imageForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::AttributedString> descriptionForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::Color> backgroundColorForEmptyDataSet(platform::ScrollView&) override;
    double spaceHeightForEmptyDataSet(platform::ScrollView&) override { return 0; }
    bool emptyDataSetShouldAllowScroll(platform::ScrollView&) override { return true; }

private:
    // A touch on the screen outside the search field ends editing (the keyboard goes); the touch
    // still reaches what it hit.
    struct OutsideTouches : platform::GestureRecognizerDelegate {
        std::weak_ptr<platform::View> field;
        bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                 const platform::Touch& touch) override;
    };
    OutsideTouches outsideTouches_;

    std::weak_ptr<OVSearchViewController> weakSelf();
    bool isPageSection(int64_t section) const;
    void tableConfig();
    void searchConfig();
    void layoutOutlets();
    void takeReply(const std::optional<platform::Json>& reply);

    std::shared_ptr<platform::ImageView> titleView_;
    std::shared_ptr<platform::Button> cancelBtn_;
    std::shared_ptr<platform::TextField> searchTF_;
    std::shared_ptr<platform::TableView> tabView_;
    std::shared_ptr<OVSearchTitleHistoryView> historyView_;
    std::weak_ptr<OVPopToolView> toolView_;
    double titleHeight_ = 64;
    platform::Constraint titleHeightConstraint_;
    std::vector<platform::NotificationCenter::Token> tokens_;
    SessionOffListener listener_;
};
