// A flat tool-state record with conversions to and from a member-state entry. Switches are 0 or 1.
#pragma once

#include "live/tools/OVUserSelectStatu.h"
#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVToolStateModel {
    int64_t cupCount = 0;
    int64_t micState = 0;  // microphone switch
    int64_t muteAll = 0;   // room-wide mute
    int64_t penState = 0;  // brush grant
    std::optional<std::string> userId;

    // Copies the entry's user id, trophy count and switches into this record and returns it.
    OVToolStateModel& userSelectStatuToToolState(const OVUserSelectStatu& statu);
    // Copies the trophy count and the switches (not 0 = on) back into the entry when it belongs to
    // `userId` (text comparison); another member's entry is left alone.
    void stateToUserSelectStatu(OVUserSelectStatu& statu) const;

    using Self = OVToolStateModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(cupCount), ORVI_FIELD(micState), ORVI_FIELD(muteAll),
                                   ORVI_FIELD(penState), ORVI_FIELD(userId));
    }
};
