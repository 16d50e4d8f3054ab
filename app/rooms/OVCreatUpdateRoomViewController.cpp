/*
 * Supplies what creating a class adds to the shared form: the address, the starting values and the
 * request body. fill() puts the defaults into the rows, and creatInfo() later reads the same rows
 * back, so the rows themselves hold the state.
 */
#include "app/rooms/OVCreatUpdateRoomViewController.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "platform/storage/Bundle.h"

void OVCreatUpdateRoomViewController::setCreatUpdateStyle(int64_t style) {
    creatUpdateStyle_ = style;
    titleLB()->setText(style == 1 ? platform::localizedString("创建课堂") : std::string("创建直播课堂"));
}

std::string OVCreatUpdateRoomViewController::requestUrl() const {
    return OVOutdoorApiManager::shareInstance().createCourse();
}

std::string OVCreatUpdateRoomViewController::passwordPlaceholder() const {
    return platform::localizedString("请输入1-8位数字或字母");
}

void OVCreatUpdateRoomViewController::fill() {
    setHourStr(platform::localizedString("不限时长"));
    // Runs the setter again with the stored mode, so the title is set even if the caller never
    // chose one.
    setCreatUpdateStyle(creatUpdateStyle_);
    teacherSpeak()->rightField()->setText(speakerPhone());
}

// A length of 0 means no limit and sends end_time 0; otherwise start 1000 with length 3600 sends
// 4600. The price counts only under encryption 4.
platform::Json OVCreatUpdateRoomViewController::creatInfo() const {
    const int64_t enc = encryption();
    const int64_t start = startDate().value_or(0);
    const int64_t length = pickedLength();
    const int64_t price = enc == 4 ? priceHundredths() : 0;
    // The row accessors are not const; the cast is used only to read.
    auto* self = const_cast<OVCreatUpdateRoomViewController*>(this);
    return platform::Json{
        {"title", self->roomNameTF()->rightField()->text()},
        {"original_price", price},
        {"now_price", price},
        {"type_id", 1},
        {"speaker_user_num", self->teacherSpeak()->rightField()->text()},
        {"assistant_user_list", assistantList()},
        {"is_shared", 0},
        {"is_series", 0},
        {"encryption", enc},
        {"pwd", passwordValue()},
        {"start_time", start},
        {"end_time", length != 0 ? start + length : 0},
        {"join_end_time", start},
        {"auto_upstage", self->videoSwitchBtn()->isOn() ? 2 : 1},
    };
}
