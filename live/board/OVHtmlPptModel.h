// The page-state record that keeps every member's document windows in step with the teacher's:
// which window is open, on which page and step, how its courseware player plays, or that it was
// closed. Travels as classroom message 4003, stored under "docpage_" + id. Its media and
// whiteboard-mover sub-records share this header.
//
// Mapped with the client's model rules (foundation/tools/ModelMapping.h); field `ID` is "id".
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The courseware player's state inside a page-state record with view 3.
struct OVMediaJsonModel {
    bool isAudio = false;  // audio player, else video player
    bool isPlay = false;
    int32_t pos = 0;  // playback position in milliseconds

    bool operator==(const OVMediaJsonModel&) const = default;
    using Self = OVMediaJsonModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(isAudio), ORVI_FIELD(isPlay), ORVI_FIELD(pos));
    }
};

// Visibility of the whiteboard-mover window ("moveWhite").
struct OVMoveWhiteModel {
    bool isHide = false;

    bool operator==(const OVMoveWhiteModel&) const = default;
    using Self = OVMoveWhiteModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(isHide)); }
};

struct OVHtmlPptModel {
    using Text = std::optional<std::string>;

    // What a record says.
    static constexpr int64_t kViewNothing = 0;
    static constexpr int64_t kViewOpen = 1;    // open at page and step
    static constexpr int64_t kViewClosed = 2;  // window closed
    static constexpr int64_t kViewMedia = 3;   // courseware player in the state of `media`

    Text mode;         // "1" in records built from a page report
    int64_t page = 0;  // current slide
    int64_t step = 0;  // animation step within the slide
    int64_t count = 0;
    Text url;  // a window is opened only for a record with a url
    bool ppt = false;
    int64_t view = kViewNothing;
    Text ID;  // the window's document id ("moveWhite" for the whiteboard mover)
    Text docName;
    std::optional<OVMediaJsonModel> media;
    std::optional<OVMoveWhiteModel> moveWhite;
    int32_t rpcNums = 0;  // the sending teacher's page-change number

    // The record of a JSON object; nothing for any other value.
    static std::optional<OVHtmlPptModel> modelWithJSON(const platform::Json& value);
    // The record of a received message; a text that is not a JSON object gives the empty record
    // (view 0: applied as nothing).
    static OVHtmlPptModel fromMessage(std::string_view text);
    platform::Json toJSONObject() const;
    std::string toJSONString() const;

    // Copies mode, page, step, count, url, ppt, view, ID and docName (not media, moveWhite or
    // rpcNums).
    void updateInfo(const OVHtmlPptModel& other);

    bool operator==(const OVHtmlPptModel&) const = default;
    using Self = OVHtmlPptModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(mode), ORVI_FIELD(page), ORVI_FIELD(step), ORVI_FIELD(count),
                                   ORVI_FIELD(url), ORVI_FIELD(ppt), ORVI_FIELD(view),
                                   ORVI_FIELD_KEY(ID, "id"), ORVI_FIELD(docName), ORVI_FIELD(media),
                                   ORVI_FIELD(moveWhite), ORVI_FIELD(rpcNums));
    }
};
