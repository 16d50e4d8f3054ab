// The room-wide ban state, read from the room status reply's "courseproperty" list and from the
// message of the room-wide mute RPC (4029, of which only `room_mute` counts). Flags take true/false,
// numbers (not 0 is true) and the texts true/false/yes/no.
#pragma once

#include "live/tools/OVPrivilege.h"
#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"

#include <optional>
#include <string>

struct OVRoomBanModel {
    bool room_speak = false;          // the whole room is banned from chat
    bool room_mute = false;           // every student's microphone is muted room-wide
    std::optional<std::string> live;  // carried, not read

    static std::optional<OVRoomBanModel> modelWithJSON(const platform::Json& value);

    using Self = OVRoomBanModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(room_speak), ORVI_FIELD(room_mute), ORVI_FIELD(live));
    }
};

namespace orvi {

// The elements of a property list merged into one object in list order (a later key replaces an
// earlier one). An element is an object or a JSON text holding one; other elements are skipped
// (logged). Nothing when the value is not an array or no element is usable, so the caller keeps
// its state.
std::optional<platform::Json> mergePropertyList(const platform::Json& list);

// What the room status reply says: the room-wide ban state from "courseproperty" and the own
// privileges from "userproperty"; each nothing when its list is empty, missing or unusable.
struct RoomStatusProperties {
    std::optional<OVRoomBanModel> ban;
    std::optional<OVPrivilege> privilege;
};
RoomStatusProperties readRoomStatusProperties(const platform::Json& reply);

}  // namespace orvi
