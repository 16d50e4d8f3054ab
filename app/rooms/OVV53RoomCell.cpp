/*
 * Fills and lays out a class row whose views come from a nib, and formats the start and length
 * text that other rows can share. awakeFromNib finds and styles the views and wires both buttons,
 * so it has to run before a record can show. setModel keeps a copy of the record and writes the
 * views, leaving the role and the state to userType and setCourseStatus. Rows may be filled again
 * with another class, so those two also undo what an earlier record left. The buttons pass the
 * kept record and the row itself to the list's blocks.
 */
#include "app/rooms/OVV53RoomCell.h"

#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Nib.h"

#include <chrono>
#include <fmt/format.h>

namespace {

// The nib is laid out for a 375-point row; these views keep their distance to the right edge.
constexpr double kNibWidth = 375;

// A missing label is skipped, so awakeFromNib can pass its outlets without checking them.
void styleLabel(const std::shared_ptr<platform::Label>& label, double size, const char* color) {
    if (!label) return;
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(Extend::colorWithHexString(color));
}

}  // namespace

std::shared_ptr<OVV53RoomCell> OVV53RoomCell::create() {
    return platform::Nib::loadOwnClass<OVV53RoomCell>("OVV53RoomCell", platform::Bundle::mainBundle());
}

void OVV53RoomCell::awakeFromNib() {
    // The nib's views belong in the content view, which lies over the row's own subviews.
    std::vector<std::shared_ptr<platform::View>> nibViews;
    // Gathered before the move, since moving a view changes the list that subviews() gives.
    for (const auto& sub : subviews())
        if (sub != contentView()) nibViews.push_back(sub);
    for (const auto& sub : nibViews) contentView()->addSubview(sub);
    headImage_ = platform::Nib::outlet<platform::ImageView>(*this, "headImage");
    speakerName_ = platform::Nib::outlet<platform::Label>(*this, "speakerName");
    courseTitle_ = platform::Nib::outlet<platform::Label>(*this, "courseTitle");
    courseID_ = platform::Nib::outlet<platform::Label>(*this, "courseID");
    dateTime_ = platform::Nib::outlet<platform::Label>(*this, "dateTime");
    pwdImage_ = platform::Nib::outlet<platform::ImageView>(*this, "pwdImage");
    startLb_ = platform::Nib::outlet<platform::Label>(*this, "startLb");
    userType_ = platform::Nib::outlet<platform::Label>(*this, "userType");
    toolBtn_ = platform::Nib::outlet<platform::Button>(*this, "toolBtn");
    recordBtn_ = platform::Nib::outlet<platform::Button>(*this, "recordBtn");
    topLine_ = platform::Nib::outlet<platform::View>(*this, "topLine");
    bottomLine_ = platform::Nib::outlet<platform::View>(*this, "bottomLine");

    selectionStyle = platform::TableViewCellSelectionStyle::None;
    if (auto head = headImage()) {
        head->layer().cornerRadius = 16;
        head->layer().masksToBounds = true;
        head->setContentMode(platform::ContentMode::ScaleAspectFill);
    }
    if (auto title = courseTitle()) {
        title->setFont(platform::Font::boldSystemFont(16));
        title->setTextColor(Extend::colorWithHexString("333333"));
    }
    styleLabel(speakerName(), 13, "666666");
    styleLabel(courseID(), 13, "666666");
    styleLabel(dateTime(), 13, "666666");
    styleLabel(userTypeLabel(), 13, "999999");
    styleLabel(startLb(), 13, "999999");
    if (auto status = startLb()) status->setTextAlignment(platform::TextAlignment::Right);
    // The row owns the buttons through the view tree and they keep their actions, so the actions
    // hold the row weakly to avoid a cycle.
    std::weak_ptr<OVV53RoomCell> weak = std::static_pointer_cast<OVV53RoomCell>(shared_from_this());
    for (auto [button, isTool] : {std::pair{toolBtn(), true}, std::pair{recordBtn(), false}}) {
        if (!button) continue;
        button->titleLabel()->setFont(platform::Font::systemFont(13));
        button->setTitleColor(Extend::colorWithHexString(isTool ? "666666" : "cd3131"));
        button->layer().cornerRadius = 4;
        button->layer().borderWidth = 1;
        button->layer().borderColor = Extend::colorWithHexString(isTool ? "d8d8d8" : "cd3131");
        // One lambda serves both buttons, and the copied flag picks the action. It is copied by
        // name because a structured binding can't be captured directly before C++20.
        button->addAction(
            [weak, isTool = isTool](platform::Control&) {
                if (auto self = weak.lock()) isTool ? self->toolBtnAction() : self->recordBtnAction();
            },
            platform::ControlEventTouchUpInside);
    }
    for (const auto& line : {topLine(), bottomLine()})
        if (line) line->setBackgroundColor(Extend::colorWithHexString("eeeeee"));
}

void OVV53RoomCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const double width = bounds().width();
    // Right-hand views keep their nib distance to the right edge; lines span the row.
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>>{startLb(), toolBtn(), recordBtn()}) {
        if (!view) continue;
        auto f = view->frame();
        // try_emplace stores the distance at the first layout and leaves it alone later, so the
        // first layout must still find the nib's frames. A view at x = 300 gets 375 - 300 = 75; on
        // a 414-point row it moves to 339, and the next layout again uses 75 and not 375 - 339.
        // The identifier is the key, so these views need different ones.
        auto [it, added] = nibRight_.try_emplace(view->identifier(), kNibWidth - f.x());
        f.origin.x = width - it->second;
        view->setFrame(f);
    }
    for (const auto& line : {topLine(), bottomLine()}) {
        if (!line) continue;
        auto f = line->frame();
        f.size.width = width;
        line->setFrame(f);
    }
}

std::string OVV53RoomCell::dateTimeText(int64_t start, int64_t end) {
    const auto date = OVCommonTools::Date(std::chrono::seconds(start));
    const std::string startText = OVCommonTools::formatdate(date, "yyyy-MM-dd HH:mm");
    // An end of 0 means no time limit. It has to be caught before the subtraction, which would
    // otherwise give a negative length and read as 0 minutes.
    if (end == 0) return fmt::format("{} {}", startText, platform::localizedString("不限时长"));
    // Whole hours are not wrapped at a day (a 25-hour class reads 25 hours); a length below zero
    // (an end before the start) reads 0.
    const int64_t length = std::max<int64_t>(0, end - start);
    // Left-over seconds are dropped: 5459 seconds give 1 hour, then 1859 / 60 = 30 minutes.
    const int64_t hours = length / 3600;
    const int64_t minutes = (length % 3600) / 60;
    // 3600 seconds read as 1 hour and 0 minutes, while 2700 read as 45 minutes with no hours.
    if (hours != 0) {
        return fmt::format("{} ({}{}{}{})", startText, hours, platform::localizedString("小时"), minutes,
                           platform::localizedString("分钟"));
    }
    return fmt::format("{} ({}{})", startText, minutes, platform::localizedString("分钟"));
}

void OVV53RoomCell::setModel(const OVRoomModel& model) {
    model_ = model;
    if (auto head = headImage())
        platform::WebCache::setImageWithURL(*head, model.course_thumb_url.value_or(""),
                                            platform::Image::named("头像"));
    if (auto speaker = speakerName()) {
        // The choice goes by presence, not content: an empty speaker_user_name still wins over the
        // chapter's.
        const auto& name =
            model.speaker_user_name ? model.speaker_user_name : model.course_chapter_speaker_user_name;
        speaker->setText(fmt::format("主讲: {}", name.value_or("")));
    }
    if (auto title = courseTitle())
        title->setText((isTitle ? model.course_title : model.course_chapter_title).value_or(""));
    // The role arrives as text. A record without one passes 0, which matches no role and empties
    // the label.
    userType(model.role ? orvi::integerValueOfText(*model.role) : 0);
    setCourseStatus(model);
    if (auto id = courseID()) id->setText(fmt::format("ID:{}", model.room_alias.value_or("")));
    if (auto date = dateTime()) {
        // A long class ("8761小时0分钟") shrinks to the row rather than losing its end to "…".
        date->setAdjustsFontSizeToFitWidth(true);
        // This is the floor of the shrinking: the 13-point font goes no lower than 7.8 points.
        date->setMinimumScaleFactor(0.6);
        date->setText(dateTimeText(model.course_chapter_start_time, model.course_chapter_end_time));
    }
    if (auto pwd = pwdImage())
        pwd->setImage(platform::Image::named(
            model.course_encryption == 1 || model.course_chapter_encryption == 1 ? "加密" : "未加密"));
}

void OVV53RoomCell::setCourseStatus(const OVRoomModel& model) {
    auto label = startLb();
    if (!label) return;
    switch (model.courseStatus()) {
        case OVRoomModel::kInProgress:
            // The label may still be hidden from a class without an end time, so the states that
            // have a text show it again.
            label->setHidden(false);
            label->setText("上课中");
            label->setTextColor(Extend::colorWithHexString("cd3131"));
            break;
        case OVRoomModel::kNotBegun:
        case OVRoomModel::kEnded:
            label->setHidden(false);
            label->setText(model.courseStatus() == OVRoomModel::kNotBegun ? "未开始" : "已结束");
            // The in-progress state leaves the label red, so the grey is set back here.
            label->setTextColor(Extend::colorWithHexString("999999"));
            break;
        case OVRoomModel::kNoEndTime:
            label->setHidden(true);
            break;
        default:
            break;
    }
}

void OVV53RoomCell::userType(int64_t role) {
    auto label = userTypeLabel();
    if (!label) return;
    switch (role) {
        case 1:
            label->setText("角色:主讲");
            break;
        case 2:
        case 5:
            label->setText("角色:学生");
            break;
        case 3:
            label->setText("角色:助教");
            break;
        case 4:
            label->setText("角色:旁听");
            break;
        case 6:
            label->setText("角色:创建者");
            break;
        default:
            label->setText("");
            break;
    }
}

// setModel doesn't touch this, so the setting outlasts a new record and a reused row needs it set
// again.
void OVV53RoomCell::setToolHidden(bool hidden) {
    if (auto tool = toolBtn()) tool->setHidden(hidden);
}

void OVV53RoomCell::toolBtnAction() {
    // The row goes along by reference, so the block can change it during the call. Without a
    // record or a block the tap does nothing.
    if (toolBtnBlock && model_) toolBtnBlock(*model_, *this);
}

void OVV53RoomCell::recordBtnAction() {
    if (recordBtnBlock && model_) recordBtnBlock(*model_, *this);
}
