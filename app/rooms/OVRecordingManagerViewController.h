// The recordings list of one lesson ("录制管理"): asked of the service at load ({"role": 1,
// "course_id": room id, "tag": "media", "login_id"}, no device or token), one 64-point row per
// recording ("<room name>-<index>" unless it has a `_name`; its start as "yyyy-MM-dd HH:mm" in
// the device zone); a tap on a row with an address presents the player over the list. With no
// rows the empty page shows "录制视频-缺省" / "亲，没有录制视频哦..." (no network: "ic_error_page" /
// "人类社会乏味的根源是网络信号不好！").
//
// Tools (README): the speaker who created the class (role 1) swipes a row for "删除" and "编辑";
// in the full variant (isChange off) the bar's share button shares the list and each row's share
// button its recording, to a WeChat chat or the Moments, as a video message.
//
// Replies count only as the service means them (D12): a list reply that is not an array keeps the
// rows and shows "网络异常"; a delete counts only with errorcode 0 (else its "errormsg", row kept).
// Made with a plain initialiser; the opener sets loginid, userRole and room before the push.
// Main thread only; every reply and pop-up holds the screen weakly.
#pragma once

#include "app/common/OVRecordingShareView.h"
#include "app/common/SessionOffListener.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/json/RecordMapper.h"
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One recording as the service lists it; numbers in the reply become their decimal text.
struct OVVideoSelectModel {
    std::optional<std::string> start_record;
    std::optional<std::string> stop_record;
    std::optional<std::string> _id;
    std::optional<std::string> record_flv;
    std::optional<std::string> record_m3u8;
    std::optional<std::string> _name;
    std::optional<std::string> duration;

    using Self = OVVideoSelectModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(start_record), ORVI_FIELD(stop_record), ORVI_FIELD(_id),
                                   ORVI_FIELD(record_flv), ORVI_FIELD(record_m3u8), ORVI_FIELD(_name),
                                   ORVI_FIELD(duration));
    }
};

class OVRecordingManagerViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate,
                                         public platform::EmptyDataSetSource,
                                         public platform::EmptyDataSetDelegate {
public:
    static constexpr double kRowHeight = 64;

    std::string className() const override { return "OVRecordingManagerViewController"; }

    // Sent as login_id when listing: the user's id in decimal, or an app URL's login id.
    std::optional<std::string> loginid;
    int64_t userRole = 0;
    std::optional<OVRoomModel> room;

    const std::vector<OVVideoSelectModel>& dataArr() const { return dataArr_; }
    const std::shared_ptr<platform::TableView>& tableView();
    const std::shared_ptr<OVRecordingShareView>& shareView() const { return shareView_; }

    // The list request's body, and the request itself.
    platform::Json videoSelectBody() const;
    void videoData();
    // A row's title and time texts.
    std::string titleForRow(size_t index) const;
    static std::string timeText(const std::optional<std::string>& startRecord);
    // The player's address for a recording: every character outside the URL-query set escaped.
    static std::string playerURL(const std::string& recordM3u8);
    // The share link of one recording, or of the list (with "&share_whether=1").
    std::string shareLink(const OVVideoSelectModel& record, bool wholeList) const;
    // Whether rows swipe: role 1 and the speaker is the class's creator.
    bool canEdit() const;

    void shareRecordingClass();
    void shareRecording(size_t index);
    void deleteRecording(size_t index);
    void renameRecording(size_t index);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int64_t numberOfRows(platform::TableView&, int64_t) override {
        return static_cast<int64_t>(dataArr_.size());
    }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    bool canEditRow(platform::TableView&, platform::IndexPath) override { return canEdit(); }
    std::vector<platform::TableViewRowAction> editActionsForRow(platform::TableView&,
                                                                platform::IndexPath) override;

    std::shared_ptr<platform::Image> imageForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::AttributedString> descriptionForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::Color> backgroundColorForEmptyDataSet(platform::ScrollView&) override;
    double spaceHeightForEmptyDataSet(platform::ScrollView&) override { return 0; }
    bool emptyDataSetShouldAllowScroll(platform::ScrollView&) override { return true; }

private:
    std::weak_ptr<OVRecordingManagerViewController> weakList();
    void keepBelowBar();
    void sendVideoMessage(int scene, const std::string& title, const std::string& link, bool thumbnail);
    std::shared_ptr<platform::View> windowView();
    std::shared_ptr<OVRecordingShareView> newShareSheet(std::function<void(int scene)> send);

    std::vector<OVVideoSelectModel> dataArr_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<OVRecordingShareView> shareView_;
    SessionOffListener listener_;
};
