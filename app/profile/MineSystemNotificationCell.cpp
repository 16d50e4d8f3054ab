/*
 * Turns a notification's JSON into a record of three display strings and shows that record in a
 * cell. The time is formatted while the record is parsed, so setModel only copies text into
 * labels. Labels are created on first request, which lets setupUI and setModel share them through
 * the same accessors. A second cell type sets only its background and selection style.
 */
#include "app/profile/MineSystemNotificationCell.h"

#include "foundation/tools/IcuSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"

#include <chrono>
#include <cstdlib>

MineSystemNotificationModel MineSystemNotificationModel::systemNotificationModelWith(
    const platform::Json& dic) {
    MineSystemNotificationModel model;
    if (!dic.is_object()) return model;
    // Each pair ties a JSON key to a pointer to the member it fills, so one loop body serves both
    // texts. A missing key or a value that is not a string leaves the member empty.
    for (auto [key, field] : {std::pair{"message_title", &MineSystemNotificationModel::message_title},
                              std::pair{"message_content", &MineSystemNotificationModel::message_content}})
        if (auto it = dic.find(key); it != dic.end() && it->is_string())
            model.*field = it->get<std::string>();
    if (auto it = dic.find("message_create_time"); it != dic.end()) {
        // The optional tells "no usable time" apart from the valid value 0: 0 is formatted as the
        // start of 1970, while null, an object or an array leaves the time text empty.
        std::optional<int64_t> ms;
        if (it->is_number_integer()) {
            ms = it->get<int64_t>();
        } else if (it->is_number()) {
            // The cast drops any fraction of a millisecond: 1551744000000.9 becomes 1551744000000.
            ms = static_cast<int64_t>(it->get<double>());
        } else if (it->is_string()) {
            const std::string text = it->get<std::string>();
            char* end = nullptr;
            // "1551744000000ms" gives 1551744000000, since parsing stops at the first character
            // that is no digit. For "abc" or an empty text, end stays at the start and no time is
            // set. Leading spaces and a sign are accepted, and a number too large for the type is
            // clamped to its limit.
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (end != text.c_str()) ms = value;  // the integer value of the text's leading digits
        }
        if (ms) model.message_create_time = makeMessage_create_time(*ms);
    }
    return model;
}

std::string MineSystemNotificationModel::makeMessage_create_time(int64_t milliseconds) {
    // Whole seconds only: 1551744000999 becomes 1551744000, which is midnight UTC on 2019-03-05.
    // In a zone eight hours ahead that reads "2019-03-05 08:00:00", and so does the moment twelve
    // hours later, because hh runs from 01 to 12.
    const auto date = orvi::icu_support::Date(std::chrono::seconds(milliseconds / 1000));
    return orvi::icu_support::format(*orvi::icu_support::makeFormatter("yyyy-MM-dd hh:mm:ss"), date);
}

std::shared_ptr<MineSystemNotificationCell> MineSystemNotificationCell::create(
    const std::string& reuseIdentifier) {
    auto cell = std::make_shared<MineSystemNotificationCell>(reuseIdentifier);
    // Only this factory lays the cell out. One built directly by the constructor has no labels in
    // its content view, though setModel would still create and fill them.
    cell->setupUI();
    return cell;
}

MineSystemNotificationCell::MineSystemNotificationCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {}

namespace {
std::shared_ptr<platform::Label> notificationLabel(const char* hex, double size) {
    auto label = platform::Label::create();
    label->setTextColor(Extend::colorWithHexString(hex));
    label->setFont(platform::Font::systemFont(size));
    return label;
}
}  // namespace

const std::shared_ptr<platform::Label>& MineSystemNotificationCell::nameLabel() {
    if (!nameLabel_) nameLabel_ = notificationLabel("202020", 15);
    return nameLabel_;
}

const std::shared_ptr<platform::Label>& MineSystemNotificationCell::descLabel() {
    if (!descLabel_) descLabel_ = notificationLabel("787878", 15);
    return descLabel_;
}

const std::shared_ptr<platform::Label>& MineSystemNotificationCell::timeLabel() {
    if (!timeLabel_) timeLabel_ = notificationLabel("787878", 11);
    return timeLabel_;
}

void MineSystemNotificationCell::setupUI() {
    auto content = contentView();
    content->addSubview(nameLabel());
    content->addSubview(descLabel());
    content->addSubview(timeLabel());
    nameLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(content).offset(12);
        make.leading().equalTo(content).offset(12);
    });
    // The content hangs from the title's left edge and bottom, so it moves with the title when
    // that changes height.
    descLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(*nameLabel());
        make.top().equalTo(*nameLabel(), platform::LayoutAttribute::Bottom).offset(5);
    });
    timeLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(content).offset(12);
        // The trailing offset is negative because it is measured inwards from the right edge.
        make.trailing().equalTo(content).offset(-12);
    });
}

void MineSystemNotificationCell::setModel(const MineSystemNotificationModel& model) {
    model_ = model;
    nameLabel()->setText(model.message_title);
    descLabel()->setText(model.message_content);
    timeLabel()->setText(model.message_create_time);
    // Must follow the three setText calls, since the fitted size depends on the text in place.
    for (auto* label : {nameLabel().get(), descLabel().get(), timeLabel().get()}) label->sizeToFit();
    setNeedsLayout();
}

std::shared_ptr<NewMineSysNotiicationCell> NewMineSysNotiicationCell::create(
    const std::string& reuseIdentifier) {
    auto cell = std::make_shared<NewMineSysNotiicationCell>(reuseIdentifier);
    cell->setup();
    return cell;
}

NewMineSysNotiicationCell::NewMineSysNotiicationCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
    // Set in the constructor, so it also holds for a cell that was not made through create.
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    setBackgroundColor(Extend::colorWithHexString("eeeeee"));
}
