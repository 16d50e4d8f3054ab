// The row of the calendar class list: a card with the class's thumbnail, speaker, title, number,
// start and length, a padlock, an ended mark, a recordings button and a share button whose actions
// the list gives as blocks. Made from the nib "OVRoom4TableViewCell" of the main bundle (its views
// named by identifier); the list gives it 130 points of height.
//
//   auto cell = OVRoom4TableViewCell::create();
//   cell->cameraDidAction = [](const OVRoomModel& room) { … };   // the recordings road
//   cell->setModel(room);
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <optional>

class OVRoom4TableViewCell : public platform::TableViewCell, public platform::NibAwaking {
public:
    static constexpr const char* kIdentifier = "OVRoom4TableViewCell";
    static constexpr double kRowHeight = 130;
    static constexpr double kFlashSeconds = 0.15;

    // A row from the nib; nothing when the nib is missing or broken (logged).
    static std::shared_ptr<OVRoom4TableViewCell> create();
    OVRoom4TableViewCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {}
    std::string className() const override { return "OVRoom4TableViewCell"; }

    // YES shows the course's title instead of the lesson's (read by the next setModel).
    bool isTitle = false;
    using Block = std::function<void(const OVRoomModel&)>;
    Block cameraDidAction;
    Block shareBlock;

    const std::optional<OVRoomModel>& model() const { return model_; }
    void setModel(const OVRoomModel& model);
    void cameraBtnAction();
    void shareImageBtn();
    // The flash: the mask shows while selected and goes 0.15 s after each showing.
    void setSelected(bool selected, bool animated = false) override;
    platform::EdgeInsets layoutMargins() const { return {}; }

    void awakeFromNib() override;
    void layoutSubviews() override;

    std::shared_ptr<platform::View> subContentView() const { return subContentView_.lock(); }
    std::shared_ptr<platform::ImageView> headImage() const { return headImage_.lock(); }
    std::shared_ptr<platform::Label> nickname() const { return nickname_.lock(); }
    std::shared_ptr<platform::Label> roomName() const { return roomName_.lock(); }
    std::shared_ptr<platform::Label> roomId() const { return roomId_.lock(); }
    std::shared_ptr<platform::Label> timeLength() const { return timeLength_.lock(); }
    std::shared_ptr<platform::ImageView> bottomImage() const { return bottomImage_.lock(); }
    std::shared_ptr<platform::Button> cameraButton() const { return cameraButton_.lock(); }
    std::shared_ptr<platform::Button> shareBtn() const { return shareBtn_.lock(); }
    std::shared_ptr<platform::View> tapMaskView() const { return tapMaskView_.lock(); }
    std::shared_ptr<platform::Label> endL() const { return endL_.lock(); }

private:
    std::optional<OVRoomModel> model_;
    std::weak_ptr<platform::View> subContentView_, tapMaskView_;
    std::weak_ptr<platform::ImageView> headImage_, bottomImage_;
    std::weak_ptr<platform::Label> nickname_, roomName_, roomId_, timeLength_, endL_;
    std::weak_ptr<platform::Button> cameraButton_, shareBtn_;
};
