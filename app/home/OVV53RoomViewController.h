// The home tab: the first tab of the tab bar, the signed-in user's classes page by page (20 a
// page, rows 130 high), from which the user enters a class (while the signalling link is up), opens
// its recordings, or uses a row's tools (share, edit, delete or leave). Its bar holds the search
// button (on the navigation bar itself, while the tab shows) and, for main accounts, the create
// button behind the creation gate. At load it shows the certification result once, connects the
// signalling link and acts on a call-app URL the app was opened with; it answers the app URLs and
// pushes the chapter list, the course page or a home page on the selected tab when asked.
//
//   auto home = std::make_shared<OVV53RoomViewController>();   // the tab bar does this once
//
// Replies count only with errorcode 0 (D12); a failed page keeps the rows and is asked for again.
// Main thread only.
#pragma once

#include "app/common/OVTableViewController.h"
#include "app/common/SessionOffListener.h"
#include "app/profile/OVAuthUserState.h"
#include "app/rooms/OVV53RoomCell.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/json/Json.h"
#include "platform/ui/NavigationController.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopToolView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVV53RoomViewController : public OVTableViewController {
public:
    static constexpr int64_t kPageSize = 20;
    static constexpr double kSearchInset = 65;  // the search button is this much narrower than the screen
    static constexpr double kSearchHeight = 30;

    ~OVV53RoomViewController() override;
    std::string className() const override { return "OVV53RoomViewController"; }

    bool fetching = false;
    std::optional<OVAuthUserState> stateModel;
    std::shared_ptr<OVPopToolView> toolView() const { return toolView_.lock(); }
    const std::shared_ptr<OVButton>& searchButton() const { return searchButton_; }
    // The class records of the rows, in order.
    std::vector<OVRoomModel> rooms() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void creatNavBtns();
    void registNotification();
    void headerWithRefresh() override;
    void footerWithRefresh() override;
    void connectSignal();
    void requestVerification(const OVRoomModel& room);
    void pushRecordVC(const OVRoomModel& room, int64_t role);
    void showSearchVC();
    void jumpVC(const std::string& url);
    void jumpCallApp();
    // The query of a call-app URL, or nothing when it cannot be read (a bad escape, not UTF-8).
    static std::optional<std::map<std::string, std::string>> prasaCallAppURL(const std::string& url);
    void courseManagerVC(const platform::NotificationObject& object);
    void orderVC(const platform::NotificationObject& object);
    void pushTeachDetail(const platform::NotificationObject& object);
    std::shared_ptr<platform::NavigationController> getRootTabbarSelectNavigationController() const;

    // Creation gate and review pop-up.
    void creatRoom();
    void windowFlg();
    void didEditBtnAction();

    // Row tools.
    void showAlertTool(const OVRoomModel& room, OVV53RoomCell& cell);
    void showShare(const OVRoomModel& room);
    void editCourse(const OVRoomModel& room);
    void deleteRoom(const OVRoomModel& room, platform::IndexPath indexPath);
    // Posts the delete that fits the class and the role; `block` gets whether it was accepted.
    // A class id that is not an integer sends nothing (logged) and tells `block` no.
    void removeRoom(const OVRoomModel& room, std::function<void(bool accepted)> block);
    // The tool images of a class (owner × state × reduced variant).
    static std::vector<std::string> toolItems(const OVRoomModel& room, bool isChange);

    // Table.
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override {
        return OVV53RoomCell::kRowHeight;
    }
    void didSelectRow(platform::TableView&, platform::IndexPath) override;

    // Empty page.
    std::shared_ptr<platform::Image> imageForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::AttributedString> descriptionForEmptyDataSet(platform::ScrollView&) override;
    std::shared_ptr<platform::Image> buttonImageForEmptyDataSet(platform::ScrollView&,
                                                                unsigned state) override;
    std::optional<platform::Color> backgroundColorForEmptyDataSet(platform::ScrollView&) override;
    void emptyDataSetDidTapButton(platform::ScrollView&, platform::Button&) override { headerWithRefresh(); }

private:
    std::weak_ptr<OVV53RoomViewController> weakHome();
    // Reads a page reply: the records, or nothing (with the reason shown).
    std::optional<std::vector<OVRoomModel>> pageRecords(const std::optional<platform::Json>& reply);
    void requestPage(int64_t page);
    void afterPage(size_t received);
    void closeTools();
    void placeSearchButton();
    void keepBelowBar();

    std::weak_ptr<OVPopToolView> toolView_;
    std::shared_ptr<OVButton> searchButton_;
    std::vector<platform::NotificationCenter::Token> tokens_;
    SessionOffListener listener_;
};
