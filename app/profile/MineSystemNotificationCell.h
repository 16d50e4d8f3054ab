// One system notification of the account and its two cells. No screen lists them yet.
//
//   auto model = MineSystemNotificationModel::systemNotificationModelWith(
//       {{"message_title", "通知"}, {"message_content", "…"}, {"message_create_time", 1551744000000}});
//   cell->setModel(model);          // title, content, "2019-03-05 08:00:00"
//
// The creation time is shown with the 12-hour clock and no day-half marker ("yyyy-MM-dd
// hh:mm:ss" in the device's zone), as the list has always shown it.
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct MineSystemNotificationModel {
    std::string message_title;
    std::string message_content;
    std::string message_create_time;  // already formatted

    // The record of a JSON object; "message_create_time" (milliseconds since 1970, a number or a
    // text of digits) is formatted, other keys are ignored.
    static MineSystemNotificationModel systemNotificationModelWith(const platform::Json& dic);
    // Milliseconds (divided by 1000 toward zero) as "yyyy-MM-dd hh:mm:ss" in the device's zone.
    static std::string makeMessage_create_time(int64_t milliseconds);
};

class MineSystemNotificationCell : public platform::TableViewCell {
public:
    static std::shared_ptr<MineSystemNotificationCell> create(const std::string& reuseIdentifier);
    explicit MineSystemNotificationCell(const std::string& reuseIdentifier);
    std::string className() const override { return "MineSystemNotificationCell"; }

    const std::shared_ptr<platform::Label>& nameLabel();
    const std::shared_ptr<platform::Label>& descLabel();
    const std::shared_ptr<platform::Label>& timeLabel();
    const std::optional<MineSystemNotificationModel>& model() const { return model_; }
    // The title, the content and the time, each label sized to its text.
    void setModel(const MineSystemNotificationModel& model);

private:
    void setupUI();

    std::optional<MineSystemNotificationModel> model_;
    std::shared_ptr<platform::Label> nameLabel_, descLabel_, timeLabel_;
};

// A cell of the plain eeeeee background, without selection; it shows nothing of a record.
class NewMineSysNotiicationCell : public platform::TableViewCell {
public:
    static std::shared_ptr<NewMineSysNotiicationCell> create(const std::string& reuseIdentifier);
    explicit NewMineSysNotiicationCell(const std::string& reuseIdentifier);
    std::string className() const override { return "NewMineSysNotiicationCell"; }

    std::weak_ptr<platform::Label> timeLB, content;
    std::weak_ptr<platform::View> contentBKG;
    platform::IndexPath indexPath;
    std::optional<MineSystemNotificationModel> model;

    void setup() {}
    void setModel(const MineSystemNotificationModel&) {}
};
