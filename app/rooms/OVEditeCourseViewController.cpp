/*
 * Fills the shared form from an existing class and turns the rows back into an update request.
 * changeInfo() writes the record into the rows once, and creatInfo() combines the rows with the
 * untouched record, which supplies the ids and whatever the user did not change. The record
 * therefore has to stay in roomModel until the request is built.
 */
#include "app/rooms/OVEditeCourseViewController.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/storage/Bundle.h"

std::string OVEditeCourseViewController::requestUrl() const {
    return OVOutdoorApiManager::shareInstance().updateCourse();
}

std::string OVEditeCourseViewController::passwordPlaceholder() const {
    return platform::localizedString("请输入1-8位字母或数字");
}

void OVEditeCourseViewController::changeInfo() {
    // Works on a copy; without a model the rows are filled from a default record.
    const OVRoomModel room = roomModel.value_or(OVRoomModel{});
    roomNameTF()->rightField()->setText(room.room_name.value_or(""));
    openTime()->rightField()->setText(startText(room.course_chapter_start_time));
    lengthOfClass()->rightField()->setText(
        room.course_chapter_end_time != 0
            ? lengthText(room.course_chapter_end_time - room.course_chapter_start_time)
            : platform::localizedString("不限时长"));
    // The class keeps its speaker: the editor's number only stands in when the record names none.
    const std::string speaker = room.speaker_user_num.value_or("");
    teacherSpeak()->rightField()->setText(speaker.empty() ? speakerPhone() : speaker);
    titleLB()->setText("编辑课堂");
    // creatInfo() takes the start from here and not from the row's text, so an untouched start
    // goes back as recorded.
    setStartDate(room.course_chapter_start_time);

    if (room.course_chapter_encryption == 1) {
        showPassword(true);
        passwordTF()->setText(room.course_chapter_pwd.value_or(""));
    } else {
        showPassword(false);
    }
    if (room.course_chapter_encryption == 4) {
        showPay(true);
        // The price field is touched only when the form has the paid rows.
        if (hasPaidRows()) payTF()->setText(priceText(room.course_now_price));
    } else {
        showPay(false);
    }
    // Any value but "1", a missing one included, shows as on. With the switch locked, creatInfo()
    // sends 1 for "1" and 2 for the rest.
    videoSwitchBtn()->setOn(room.auto_upstage.value_or("") != "1");
    videoSwitchBtn()->setEnabled(false);

    std::vector<std::string> assistants;
    if (room.assistant_users.is_array())
        for (const auto& a : room.assistant_users)
            if (auto text = orvi::textValue(a)) assistants.push_back(*text);
    auto list = addTeacherAssistant();
    while (list->textViewList().size() < assistants.size()) list->addTextView();
    // The loop above only adds rows, so the list has at least as many as there are names and the
    // index stays in range.
    for (size_t i = 0; i < assistants.size(); ++i) list->textViewList()[i]->setText(assistants[i]);
    view()->layoutIfNeeded();
}

platform::Json OVEditeCourseViewController::creatInfo() const {
    const OVRoomModel room = roomModel.value_or(OVRoomModel{});
    int64_t enc = encryption();
    int64_t price = enc == 4 ? priceHundredths() : 0;
    // A paid class edited without the paid rows stays paid at its price, unless it is given a
    // password.
    if (enc == 0 && !hasPaidRows() && room.course_chapter_encryption == 4) {
        enc = 4;
        // The recorded price goes out as it stands, since there is no price row to read.
        price = room.course_now_price;
    }
    const int64_t start = startDate().value_or(0);
    // A picked length wins, even 0 for no limit. Otherwise the recorded duration is kept and moves
    // with the start: a class from 1000 to 4600 restarted at 2000 ends at 5600.
    const int64_t length = lengthPicked() ? pickedLength()
                           : room.course_chapter_end_time != 0
                               ? room.course_chapter_end_time - room.course_chapter_start_time
                               : 0;
    auto* self = const_cast<OVEditeCourseViewController*>(this);
    return platform::Json{
        {"title", self->roomNameTF()->rightField()->text()},
        {"is_series", room.course_is_series},
        {"original_price", price},
        {"now_price", price},
        {"speaker_user_num", self->teacherSpeak()->rightField()->text()},
        {"assistant_user_list", assistantList()},
        {"pwd", passwordValue()},
        {"start_time", start},
        {"end_time", length != 0 ? start + length : 0},
        {"course_id", room.course_id},
        {"alias", room.room_alias.value_or("")},
        {"course_chapter_id", orvi::wholeNumberOfText(room.room_id.value_or("")).value_or(0)},
        {"encryption", enc},
        {"join_end_time", room.course_join_end_time},
        {"auto_upstage", self->videoSwitchBtn()->isOn() ? 2 : 1},
    };
}

bool OVEditeCourseViewController::idsReadable() const {
    // Uses the same conversion as creatInfo(), which falls back to 0 when it fails, so this is
    // false in exactly those cases. A missing model or id is tested as empty text.
    return orvi::wholeNumberOfText(roomModel.value_or(OVRoomModel{}).room_id.value_or("")).has_value();
}
