// The stroke record (a drawing step a board page produced, replayed on the same page of every
// peer; classroom message 4010) and the stroke package that wraps its JSON text (package type
// 4010). Mapped with the client's model rules; the stroke's `ID` is "id".
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OVBrashModel {
    std::optional<std::string> ID;    // the window's document id, or "whiteid" for the whiteboard
    std::optional<std::string> data;  // the stroke payload exactly as the page produced it

    // The record of a received message; a text that is not a JSON object gives the empty record
    // (no id: no window matches).
    static OVBrashModel fromMessage(std::string_view text);
    std::string toJSONString() const;

    bool operator==(const OVBrashModel&) const = default;
    using Self = OVBrashModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(data)); }
};

struct OVPkgBrashModel {
    static constexpr int32_t kStrokeType = 4010;

    int32_t type = 0;
    std::optional<std::string> message;  // the JSON text of an OVBrashModel

    // The package of a stroke: type 4010 with the stroke's JSON text.
    static OVPkgBrashModel wrapping(const OVBrashModel& stroke);
    std::string toJSONString() const;
    // The stroke a received package body carries: only for a JSON object of type 4010 whose
    // message is a JSON object; nothing otherwise (logged). Packages carry no sender.
    static std::optional<OVBrashModel> strokeOfPackage(std::string_view body);

    bool operator==(const OVPkgBrashModel&) const = default;
    using Self = OVPkgBrashModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(type), ORVI_FIELD(message)); }
};
