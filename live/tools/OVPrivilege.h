// The privilege object inside a member's user extension ("privilege"): what the teacher or an
// assistant set for the member. Each value is a signed 64-bit number under its own key; a missing
// key reads as 0. Two rules read these values, and they differ on purpose: "set" means not 0 for the
// chat ban, the brush and the member row's unmute image, but equal to 1 for the muted tile and the
// hidden video, so a value of 2 counts as set by the first rule only.
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>

struct OVPrivilege {
    int64_t person_mute = 0;           // 1: microphone muted (by the teacher, or room-wide)
    int64_t person_authorization = 0;  // not 0: holds the whiteboard brush
    int64_t person_cup = 0;            // trophy count
    int64_t person_speak = 0;          // not 0: banned from chat
    int64_t person_video_hide = 0;     // 1: the member's tile hides the video

    // The privilege of a "privilege" value: an object, or a JSON text holding one; all 0 for
    // anything else (absent, null, another kind). Values of the wrong kind read as 0.
    static OVPrivilege fromValue(const platform::Json& value);
    // The key-value form: all five keys as numbers.
    platform::Json toJSONObject() const;

    // "Equals 1" rules.
    bool tileMuted() const { return person_mute == 1; }
    bool videoHidden() const { return person_video_hide == 1; }
    // "Not 0" rules.
    bool rowShowsUnmute() const { return person_mute != 0; }
    bool holdsBrush() const { return person_authorization != 0; }
    bool bannedFromChat() const { return person_speak != 0; }

    bool operator==(const OVPrivilege&) const = default;

    using Self = OVPrivilege;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(person_mute), ORVI_FIELD(person_authorization),
                                   ORVI_FIELD(person_cup), ORVI_FIELD(person_speak),
                                   ORVI_FIELD(person_video_hide));
    }
};
