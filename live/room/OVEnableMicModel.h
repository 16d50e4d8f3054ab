// One member's switch state for the member list's head row, built from the member-state list and
// copied back by its readers.
#pragma once

#include "live/tools/OVUserSelectStatu.h"
#include "platform/json/RecordFields.h"

#include <optional>
#include <string>
#include <vector>

struct OVEnableMicModel {
    std::optional<std::string> userId;  // the member's user_id
    bool enabled = false;               // microphone allowed (not muted); for a brush switch: brush granted
    bool enabledVideo = false;          // video on
    bool enabledAuthorized = false;     // holds the whiteboard brush

    // userId from the entry's member, enabled := person_mute is 0, enabledVideo := videoStatus,
    // enabledAuthorized := person_authorization is not 0.
    static OVEnableMicModel fromUserSelectStatu(const OVUserSelectStatu& statu);
    // One state per entry, in list order.
    static std::vector<OVEnableMicModel> headRowStates(const std::vector<OVUserSelectStatu>& list);

    // Onto the entry of the same user id (text comparison; others are left alone): audioStatus :=
    // enabled, videoStatus := enabledVideo. Returns whether the entry matched.
    bool applyTo(OVUserSelectStatu& statu) const;
    // A brush switch onto the entry of the same user id: grantStatus := enabled.
    bool applyBrushTo(OVUserSelectStatu& statu) const;

    using Self = OVEnableMicModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(userId), ORVI_FIELD(enabled), ORVI_FIELD(enabledVideo),
                                   ORVI_FIELD(enabledAuthorized));
    }
};
