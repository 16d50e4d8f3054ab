// A placeholder for a text view: a one-line label in the system font 14 that the text view shows
// only while it holds no text.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextView.h"

#include <string_view>

namespace OrVi_Placeholder {

void setPlaceholder(platform::TextView& textView, std::string_view placeholder, const platform::Color& color);

}  // namespace OrVi_Placeholder
