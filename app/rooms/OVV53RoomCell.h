// The class row of the class lists (home tab, search results, a series' chapter list): picture,
// speaker, title, class number, start and length, protected or open, state and the user's role,
// with a tool button and a recordings button whose actions the list gives as blocks. Made from
// the nib "OVV53RoomCell" of the main bundle (its views are named by their identifiers); the
// lists give it 130 points of height.
//
//   auto cell = OVV53RoomCell::create();
//   cell->toolBtnBlock = [](const OVRoomModel& room, OVV53RoomCell& row) { … };
//   cell->setModel(room);
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class OVV53RoomCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kIdentifier = "OVV53RoomCell";
    static constexpr double kRowHeight = 130;

    // A row from the nib (the nib class is registered on first use); nothing when the nib is
    // missing or broken (logged).
    static std::shared_ptr<OVV53RoomCell> create();
    OVV53RoomCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
    std::string className() const override { return "OVV53RoomCell"; }

    using Block = std::function<void(const OVRoomModel&, OVV53RoomCell&)>;
    Block toolBtnBlock;
    Block recordBtnBlock;
    // YES shows the course title instead of the lesson title.
    bool isTitle = false;

    const std::optional<OVRoomModel>& model() const { return model_; }
    void setModel(const OVRoomModel& model);
    void setCourseStatus(const OVRoomModel& model);
    void userType(int64_t role);
    void setToolHidden(bool hidden);
    void toolBtnAction();
    void recordBtnAction();

    // "2019-03-05 14:00 (1小时30分钟)", "… (45分钟)", "… 不限时长" in the device's time zone.
    static std::string dateTimeText(int64_t start, int64_t end);

    void awakeFromNib() override;
    void layoutSubviews() override;

    // The nib's views (held by the view tree).
    std::shared_ptr<platform::ImageView> headImage() const { return headImage_.lock(); }
    std::shared_ptr<platform::Label> speakerName() const { return speakerName_.lock(); }
    std::shared_ptr<platform::Label> courseTitle() const { return courseTitle_.lock(); }
    std::shared_ptr<platform::Label> courseID() const { return courseID_.lock(); }
    std::shared_ptr<platform::Label> dateTime() const { return dateTime_.lock(); }
    std::shared_ptr<platform::ImageView> pwdImage() const { return pwdImage_.lock(); }
    std::shared_ptr<platform::Label> startLb() const { return startLb_.lock(); }
    std::shared_ptr<platform::Label> userTypeLabel() const { return userType_.lock(); }
    std::shared_ptr<platform::Button> toolBtn() const { return toolBtn_.lock(); }
    std::shared_ptr<platform::Button> recordBtn() const { return recordBtn_.lock(); }
    std::shared_ptr<platform::View> topLine() const { return topLine_.lock(); }
    std::shared_ptr<platform::View> bottomLine() const { return bottomLine_.lock(); }

private:
    std::optional<OVRoomModel> model_;
    std::map<std::string, double> nibRight_;  // identifier → distance to the right edge in the nib
    std::weak_ptr<platform::ImageView> headImage_, pwdImage_;
    std::weak_ptr<platform::Label> speakerName_, courseTitle_, courseID_, dateTime_, startLb_, userType_;
    std::weak_ptr<platform::Button> toolBtn_, recordBtn_;
    std::weak_ptr<platform::View> topLine_, bottomLine_;
};
