// A brush colour (0–255 components, alpha 0–1) and line width. Nothing in the client reads it yet.
#pragma once

#include "platform/json/RecordFields.h"

struct PaintBrushAttributeModel {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    double lineWidth = 0;

    bool operator==(const PaintBrushAttributeModel&) const = default;
    using Self = PaintBrushAttributeModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(red), ORVI_FIELD(green), ORVI_FIELD(blue), ORVI_FIELD(alpha),
                                   ORVI_FIELD(lineWidth));
    }
};
