// The attributed placeholder the text fields share: the text in one colour and font over its
// whole length; nothing given, an empty placeholder.
#pragma once

#include "platform/ui/AttributedString.h"

#include <optional>
#include <string>

inline platform::AttributedString placeholderText(const std::optional<std::string>& text,
                                                  const platform::Color& color, const platform::Font& font) {
    return platform::AttributedString(text.value_or(std::string()), {.font = font, .foregroundColor = color});
}
