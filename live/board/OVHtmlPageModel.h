// The page report a document page sends with "pptChanged": its position, every value as text
// (numbers the page sends are read as their text). Field `ID` is "id". The room reads `slide`,
// `step` and `lastSlideIndex` (the page count).
#pragma once

#include "platform/json/RecordFields.h"

#include <optional>
#include <string>

struct OVHtmlPageModel {
    using Text = std::optional<std::string>;
    Text step;
    Text stepCount;
    Text lastSlideIndex;
    Text slide;
    Text nextSlideIndex;
    Text previousSlideIndex;
    Text firstSlideIndex;
    Text ID;

    bool operator==(const OVHtmlPageModel&) const = default;
    using Self = OVHtmlPageModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(step), ORVI_FIELD(stepCount), ORVI_FIELD(lastSlideIndex),
                                   ORVI_FIELD(slide), ORVI_FIELD(nextSlideIndex),
                                   ORVI_FIELD(previousSlideIndex), ORVI_FIELD(firstSlideIndex),
                                   ORVI_FIELD_KEY(ID, "id"));
    }
};
