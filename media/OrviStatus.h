// A "stream" room status in the form the media facade hands to the room controllers: the status
// itself, the room, the publishing member, the stream and the view it is shown in. The facade fills
// the four added fields from status_extend, a JSON object whose "user_extend" and "stream_info"
// are JSON texts of the member and the stream records and whose "room_sdk_id" names the room.
// Copies share one record: the session and the facade hold it by shared_ptr.
#pragma once

#include "media/OrviStream.h"
#include "platform/json/RecordMapper.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/Status.h"

#include <memory>
#include <string>

namespace platform {
class View;
}

struct OrviStatus : Status {
    std::string room_sdk_id;
    OrviUser user_extend;
    OrviStream stream_info;
    std::shared_ptr<platform::View> view;  // not mapped

    using Self = OrviStatus;
    using RecordBase = Status;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(room_sdk_id), ORVI_FIELD(user_extend), ORVI_FIELD(stream_info));
    }
};
