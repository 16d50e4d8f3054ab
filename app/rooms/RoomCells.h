// The room cells: one class room (an OVRoomModel) as a grid tile or a list row. No screen shows
// them yet; a list that does registers them by class name and hands them records.
//
//   MyRoomCollectionViewCell, MyRoomTableViewCell — one of the user's rooms: picture, name, number,
//     like count, selection tick, and for a room with a class password (encryption 1) a lock that
//     opens a password box in place; `cellBlock` gets the record and the confirmed password.
//   OtherRoomCollectionViewCell, OtherRoomTableViewCell — another user's room with the owner's
//     avatar, name, number, like count, lock and tick.
//   Room3CollectionViewCell — picture, live/interactive badge, name (with an inline lock image for
//     a password room) and number; a press of 0.7 s hands the record to `longDidBlock`, once.
//   RoomCell — a list row built in code: picture, name, speaker, creation time ("MM-dd HH:mm").
//
// The first five are made from nibs of the main bundle named after their classes (their views
// named by identifier): `MyRoomCollectionViewCell::create()` and so on. Main thread only.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"
#include "ui/controls/OVCellPwdTextFieldView.h"
#include "ui/controls/OVLabel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the My… and Other… cells share, over a collection-view or table-view cell.
template <class Cell>
class RoomCellBase : public Cell, public platform::NibAwaking {
public:
    using Cell::Cell;
    const std::optional<OVRoomModel>& model() const { return model_; }
    void setBgImage(std::shared_ptr<platform::Image> image) {
        if (auto v = bgImageView()) v->setImage(std::move(image));
    }
    // YES hides the tick, NO shows it.
    void custemSelectImageShow(bool hidden) {
        if (auto v = custemSelectImage()) v->setHidden(hidden);
    }
    std::shared_ptr<platform::ImageView> bgImageView() const { return bgImageView_.lock(); }
    std::shared_ptr<platform::Label> titleLB() const { return titleLB_.lock(); }
    std::shared_ptr<platform::Button> roomID() const { return roomID_.lock(); }
    std::shared_ptr<platform::Button> review() const { return review_.lock(); }
    std::shared_ptr<platform::ImageView> custemSelectImage() const { return custemSelectImage_.lock(); }

protected:
    // Moves the nib's views into the content view and finds the shared outlets.
    void awakeShared();
    // Lock, name, number and tick from the record.
    void fillShared(const OVRoomModel& model);

    std::optional<OVRoomModel> model_;
    std::weak_ptr<platform::ImageView> bgImageView_, custemSelectImage_;
    std::weak_ptr<platform::Label> titleLB_;
    std::weak_ptr<platform::Button> roomID_, review_;
};

// The user's own room, with the in-place password box.
template <class Cell>
class MyRoomCell : public RoomCellBase<Cell> {
public:
    using RoomCellBase<Cell>::RoomCellBase;
    ~MyRoomCell() override;
    using CellBlock = std::function<void(const OVRoomModel&, const std::string& password)>;
    const CellBlock& cellBlock() const { return cellBlock_; }
    void setCellBlock(CellBlock block) { cellBlock_ = std::move(block); }
    // Forgets the record (a reused cell waiting for its next one).
    void clearModel() { this->model_.reset(); }
    void setModel(const OVRoomModel& model);
    void showPwd(platform::Control* sender = nullptr);
    void keyHide();
    void resetLockBtn();
    void goToRoomAction() {}
    void awakeFromNib() override;

    std::shared_ptr<platform::Button> likeBtn() const { return likeBtn_.lock(); }
    std::shared_ptr<platform::ImageView> goToRoomImage() const { return goToRoomImage_.lock(); }
    const std::shared_ptr<OVCellPwdTextFieldView>& textField() const { return textField_; }

private:
    bool locked() const;
    CellBlock cellBlock_;
    std::weak_ptr<platform::Button> likeBtn_;
    std::weak_ptr<platform::ImageView> goToRoomImage_;
    std::shared_ptr<OVCellPwdTextFieldView> textField_;
    std::optional<platform::NotificationCenter::Token> keyboardToken_;
};

// Another user's room.
template <class Cell>
class OtherRoomCell : public RoomCellBase<Cell> {
public:
    using RoomCellBase<Cell>::RoomCellBase;
    void setModel(const OVRoomModel& model);
    void awakeFromNib() override;
    std::shared_ptr<platform::ImageView> ownHead() const { return ownHead_.lock(); }
    std::shared_ptr<platform::Label> liveStatus() const { return liveStatus_.lock(); }
    std::shared_ptr<platform::Button> like() const { return like_.lock(); }

private:
    std::weak_ptr<platform::ImageView> ownHead_;
    std::weak_ptr<platform::Label> liveStatus_;
    std::weak_ptr<platform::Button> like_;
};

class RoomTableCellBase : public platform::TableViewCell {
public:
    explicit RoomTableCellBase(const std::string& identifier)
        : platform::TableViewCell(platform::TableViewCellStyle::Default, identifier) {}
};

class MyRoomCollectionViewCell : public MyRoomCell<platform::CollectionViewCell> {
public:
    static std::shared_ptr<MyRoomCollectionViewCell> create();
    std::string className() const override { return "MyRoomCollectionViewCell"; }
    // Loads the picture at the address, showing the placeholder until it comes.
    void setBgImageUrl(const std::string& url, std::shared_ptr<platform::Image> placeholder);
};

class MyRoomTableViewCell : public MyRoomCell<RoomTableCellBase> {
public:
    static std::shared_ptr<MyRoomTableViewCell> create();
    MyRoomTableViewCell() : MyRoomCell<RoomTableCellBase>("MyRoomTableViewCell") {}
    std::string className() const override { return "MyRoomTableViewCell"; }
};

class OtherRoomCollectionViewCell : public OtherRoomCell<platform::CollectionViewCell> {
public:
    static std::shared_ptr<OtherRoomCollectionViewCell> create();
    std::string className() const override { return "OtherRoomCollectionViewCell"; }
    void setBgImageUrl(const std::string& url, std::shared_ptr<platform::Image> placeholder);
};

class OtherRoomTableViewCell : public OtherRoomCell<RoomTableCellBase> {
public:
    static std::shared_ptr<OtherRoomTableViewCell> create();
    OtherRoomTableViewCell() : OtherRoomCell<RoomTableCellBase>("OtherRoomTableViewCell") {}
    std::string className() const override { return "OtherRoomTableViewCell"; }
    void setBgImageUrl(const std::string& url, std::shared_ptr<platform::Image> placeholder);
};

class Room3CollectionViewCell : public platform::CollectionViewCell, public platform::NibAwaking {
public:
    static constexpr double kPressSeconds = 0.7;
    static std::shared_ptr<Room3CollectionViewCell> create();
    std::string className() const override { return "Room3CollectionViewCell"; }

    const std::optional<OVRoomModel>& model() const { return model_; }
    void setModel(const OVRoomModel& model);
    void setBg(std::shared_ptr<platform::Image> image);
    using LongDidBlock = std::function<void(const OVRoomModel&)>;
    const LongDidBlock& longDidBlock() const { return longDidBlock_; }
    void setLongDidBlock(LongDidBlock block) { longDidBlock_ = std::move(block); }
    void handleLongPress(platform::GestureRecognizer& gesture);
    void awakeFromNib() override;

    std::shared_ptr<platform::ImageView> RoomImage() const { return roomImage_.lock(); }
    std::shared_ptr<OVLabel> roomName() const { return roomName_.lock(); }
    std::shared_ptr<platform::Label> roomID() const { return roomID_.lock(); }
    std::shared_ptr<platform::Label> roomTypeName() const { return roomTypeName_.lock(); }
    std::shared_ptr<platform::ImageView> roomTypeImage() const { return roomTypeImage_.lock(); }
    const std::shared_ptr<platform::LongPressGestureRecognizer>& longPress() const { return longPress_; }

private:
    std::optional<OVRoomModel> model_;
    LongDidBlock longDidBlock_;
    std::weak_ptr<platform::ImageView> roomImage_, roomTypeImage_;
    std::weak_ptr<OVLabel> roomName_;
    std::weak_ptr<platform::Label> roomID_, roomTypeName_;
    std::shared_ptr<platform::LongPressGestureRecognizer> longPress_;
};

class RoomCell : public platform::TableViewCell {
public:
    explicit RoomCell(const std::string& reuseIdentifier = "RoomCell");
    std::string className() const override { return "RoomCell"; }
    void setModel(const OVRoomModel& model);
    // "MM-dd HH:mm" in the device's zone of a creation time in milliseconds (a text that is no
    // number counts as 0).
    static std::string clockText(const std::optional<std::string>& createTimeMs);

    const std::shared_ptr<platform::ImageView>& cellImage() const { return cellImage_; }
    const std::shared_ptr<platform::Label>& roomName() const { return roomName_; }
    const std::shared_ptr<platform::Label>& subInfo() const { return subInfo_; }
    const std::shared_ptr<platform::Label>& clock() const { return clock_; }

private:
    void creatContent();
    std::shared_ptr<platform::ImageView> cellImage_;
    std::shared_ptr<platform::Label> roomName_, subInfo_, clock_;
};
