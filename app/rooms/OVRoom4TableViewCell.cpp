/*
 * Fills and lays out a list row whose views come from a nib. awakeFromNib moves those views into
 * the content view, looks them up by identifier and gives them their look and button actions, so
 * the view getters return nothing before it has run. setModel keeps a copy of the record and
 * writes it into the views; the two button actions hand that copy to the list's blocks.
 * layoutSubviews places views from the current row width, and setSelected flashes the mask. The
 * views are held weakly, so their uses check for a missing one.
 */
#include "app/rooms/OVRoom4TableViewCell.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/rooms/OVV53RoomCell.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageLoader.h"
#include "ui/extensions/ImageNames.h"

#include <fmt/format.h>

namespace {

// The card keeps the nib's margins to the row's edges; the buttons keep their distance to the right.
constexpr double kRoom4NibWidth = 375;
constexpr double kRoom4NibCardWidth = 355;  // the card (and the mask over it) in the nib
constexpr const char* kRoom4Recordings = ImageNames::app("回放4");
constexpr const char* kRoom4Share = ImageNames::app("分享-列表");

}  // namespace

std::shared_ptr<OVRoom4TableViewCell> OVRoom4TableViewCell::create() {
    return platform::Nib::loadOwnClass<OVRoom4TableViewCell>("OVRoom4TableViewCell",
                                                             platform::Bundle::mainBundle());
}

void OVRoom4TableViewCell::awakeFromNib() {
    // The views are collected first and moved afterwards, because adding one to the content view
    // changes the list that subviews() gives.
    std::vector<std::shared_ptr<platform::View>> nibViews;
    for (const auto& sub : subviews())
        if (sub != contentView()) nibViews.push_back(sub);
    for (const auto& sub : nibViews) contentView()->addSubview(sub);
    subContentView_ = platform::Nib::outlet<platform::View>(*this, "subContentView");
    headImage_ = platform::Nib::outlet<platform::ImageView>(*this, "headImage");
    nickname_ = platform::Nib::outlet<platform::Label>(*this, "nickname");
    roomName_ = platform::Nib::outlet<platform::Label>(*this, "roomName");
    roomId_ = platform::Nib::outlet<platform::Label>(*this, "roomId");
    timeLength_ = platform::Nib::outlet<platform::Label>(*this, "timeLength");
    bottomImage_ = platform::Nib::outlet<platform::ImageView>(*this, "bottomImage");
    cameraButton_ = platform::Nib::outlet<platform::Button>(*this, "cameraButton");
    shareBtn_ = platform::Nib::outlet<platform::Button>(*this, "shareBtn");
    tapMaskView_ = platform::Nib::outlet<platform::View>(*this, "tapMaskView");
    endL_ = platform::Nib::outlet<platform::Label>(*this, "endL");

    selectionStyle = platform::TableViewCellSelectionStyle::None;
    contentView()->setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    if (auto head = headImage()) {
        head->layer().cornerRadius = 16;
        head->layer().masksToBounds = true;
        head->setContentMode(platform::ContentMode::ScaleAspectFill);
    }
    if (auto mask = tapMaskView()) {
        mask->layer().cornerRadius = 3;
        mask->setHidden(true);
    }
    if (auto card = subContentView()) {
        card->layer().cornerRadius = 3;
        card->layer().shadowOpacity = 0.1;
        card->layer().shadowColor = Extend::colorWithHexString("31a3cd");
        card->layer().shadowOffset = {0, 0};
        // The shadow falls outside the card's bounds, so clipping would cut it off.
        card->setClipsToBounds(false);
    }
    if (auto end = endL()) {
        end->setHidden(true);
        end->setText(platform::localizedString("已结束"));
    }
    if (auto title = roomName()) {
        title->setFont(platform::Font::boldSystemFont(16));
        title->setTextColor(Extend::colorWithHexString("333333"));
    }
    // The ended mark shares the small font but gets a lighter grey; it is told apart by comparing
    // pointers.
    for (const auto& label : {nickname(), roomId(), timeLength(), endL()}) {
        if (!label) continue;
        label->setFont(platform::Font::systemFont(13));
        label->setTextColor(Extend::colorWithHexString(label == endL() ? "999999" : "666666"));
    }
    if (auto camera = cameraButton()) camera->setImage(platform::Image::named(kRoom4Recordings));
    if (auto share = shareBtn()) share->setImage(platform::Image::named(kRoom4Share));
    // The buttons sit under this row and keep their actions, so a strong pointer in an action
    // would make a cycle and keep the row alive. shared_from_this() needs a shared_ptr to own the
    // row already, so this can't move to the constructor.
    std::weak_ptr<OVRoom4TableViewCell> weak =
        std::static_pointer_cast<OVRoom4TableViewCell>(shared_from_this());
    if (auto share = shareBtn())
        share->addAction(
            [weak](platform::Control&) {
                if (auto self = weak.lock()) self->shareImageBtn();
            },
            platform::ControlEventTouchUpInside);
    if (auto camera = cameraButton())
        camera->addAction(
            [weak](platform::Control&) {
                if (auto self = weak.lock()) self->cameraBtnAction();
            },
            platform::ControlEventTouchUpInside);
}

void OVRoom4TableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    // The nib is laid out for a 375-point row: the card and the mask stretch with the row, the
    // buttons, the padlock and the ended mark keep their distance to the card's right edge (they
    // stayed where the nib put them, mid-card on a wider row). Set from the row's width at every
    // layout, not grown by it, so a second layout changes nothing.
    const double card = std::max(0.0, bounds().width() - (kRoom4NibWidth - kRoom4NibCardWidth));
    // On a 414-point row the card is 414 - (375 - 355) = 394 points wide; on a row of 20 points or
    // less the width stops at 0.
    for (const auto& view : {subContentView(), tapMaskView()}) {
        if (!view) continue;
        auto f = view->frame();
        f.size.width = card;
        view->setFrame(f);
    }
    // Each number is the distance from the card's right edge to the view's left edge. For the
    // ended mark it is 355 - 296 = 59, so on a 394-point card the mark starts at 335.
    const std::pair<std::shared_ptr<platform::View>, double> rightHand[] = {
        {bottomImage(), kRoom4NibCardWidth - 318},
        {endL(), kRoom4NibCardWidth - 296},
        {cameraButton(), kRoom4NibCardWidth - 296},
        {shareBtn(), kRoom4NibCardWidth - 322}};
    for (const auto& [view, fromRight] : rightHand) {
        if (!view) continue;
        auto f = view->frame();
        f.origin.x = card - fromRight;
        view->setFrame(f);
    }
}

void OVRoom4TableViewCell::setModel(const OVRoomModel& model) {
    model_ = model;
    if (auto head = headImage())
        platform::WebCache::setImageWithURL(*head, model.course_thumb_url.value_or(""),
                                            platform::Image::named("头像"));
    if (auto speaker = nickname()) {
        // speaker_user_name wins whenever it is present, even if empty; the chapter's speaker name
        // is used when it is absent. With neither, the text is just the prefix.
        const auto& name =
            model.speaker_user_name ? model.speaker_user_name : model.course_chapter_speaker_user_name;
        speaker->setText(fmt::format("主讲: {}", name.value_or("")));
    }
    if (auto title = roomName())
        title->setText((isTitle ? model.course_title : model.course_chapter_title).value_or(""));
    if (auto id = roomId()) id->setText(fmt::format("ID:{}", model.room_alias.value_or("")));
    if (auto time = timeLength())
        time->setText(
            OVV53RoomCell::dateTimeText(model.course_chapter_start_time, model.course_chapter_end_time));
    if (auto lock = bottomImage())
        lock->setImage(platform::Image::named(
            model.course_encryption == 1 || model.course_chapter_encryption == 1 ? "加密" : "未加密"));
    if (auto end = endL()) {
        // The clock gives milliseconds and the record holds seconds, hence the division. An end
        // time of 0 means no end and keeps the mark hidden; with an end of 1000 it is hidden at
        // 1000 and shown from 1001. This is worked out once for each setModel, not as time passes.
        const int64_t now = platform::Clock::shared().wallMs() / 1000;
        const int64_t endTime = model.course_chapter_end_time;
        end->setHidden(!(endTime != 0 && now > endTime));
    }
    if (OVChangeLogoManager::shareInstance().isChange())
        if (auto share = shareBtn()) share->setHidden(true);
}

// Without a record or a block the tap does nothing.
void OVRoom4TableViewCell::cameraBtnAction() {
    if (cameraDidAction && model_) cameraDidAction(*model_);
}

void OVRoom4TableViewCell::shareImageBtn() {
    if (shareBlock && model_) shareBlock(*model_);
}

void OVRoom4TableViewCell::setSelected(bool selected, bool animated) {
    platform::TableViewCell::setSelected(selected, animated);
    auto mask = tapMaskView();
    if (!mask) return;
    mask->setHidden(!selected);
    if (!selected) return;
    // The timer doesn't look at the selection, so a row that stays selected loses the mask too.
    // The weak pointer lets the row be freed during the wait.
    std::weak_ptr<platform::View> weakMask = mask;
    platform::DispatchQueue::main()->after(kFlashSeconds, [weakMask] {
        if (auto m = weakMask.lock()) m->setHidden(true);
    });
}
