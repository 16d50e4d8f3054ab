// The live library's emoji text hook: it answers an empty attributed string, whatever it is given.
#pragma once

#include "platform/ui/AttributedString.h"

#include <string_view>

namespace emoji {

platform::AttributedString changeString(std::string_view receiver, std::string_view string);

}  // namespace emoji
