/*
 * Each function writes one field of the shared appearance and ignores the bar it is given, so a
 * later call replaces the value set by an earlier one, even for another bar.
 */
#include "foundation/tools/UISearchBar+FMAdd.h"

namespace FMAdd {

void fm_setTextFont(platform::SearchBar&, const platform::Font& font) {
    platform::SearchBar::appearance().textFieldFont = font;
}

void fm_setTextColor(platform::SearchBar&, const platform::Color& color) {
    platform::SearchBar::appearance().textFieldTextColor = color;
}

void fm_setCancelButtonTitle(platform::SearchBar&, const std::string& title) {
    platform::SearchBar::appearance().cancelTitle = title;
}

void fm_setCancelButtonFont(platform::SearchBar&, const platform::Font& font) {
    platform::SearchBar::appearance().cancelTitleFont = font;
}

}  // namespace FMAdd
