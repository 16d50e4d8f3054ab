// Styling of every search bar through the shared appearance (not only the receiver): the font and
// text colour of their text fields, and the title and font of their cancel items.
#pragma once

#include "platform/ui/SearchBar.h"

#include <string>

namespace FMAdd {

void fm_setTextFont(platform::SearchBar& bar, const platform::Font& font);
void fm_setTextColor(platform::SearchBar& bar, const platform::Color& color);
void fm_setCancelButtonTitle(platform::SearchBar& bar, const std::string& title);
void fm_setCancelButtonFont(platform::SearchBar& bar, const platform::Font& font);

}  // namespace FMAdd
