// The one font engine that both measures and draws text (pango over cairo). Font's metrics and
// Canvas's text drawing both go through here, so a text is exactly as wide as its drawn glyphs'
// advance: the layouts are made in one context of their own, with unhinted metrics, unrounded
// glyph positions and no kerning or ligatures, so a line's advance is the sum of its characters'
// advances, at every drawing scale.
#pragma once

#include "platform/ui/Font.h"

#include <string_view>

struct _cairo;

namespace platform::text {

// Advance of one character in the font; 0 for line breaks, combining marks and invisible
// format characters (joiners, variation selectors), which add nothing to a line's width.
double advanceOf(const Font& font, char32_t ch);

// Height of the glyph box pango gives one line of the font (for placing it in a line of
// Font::lineHeight()).
double glyphLineHeight(const Font& font);

// Draws one line of text with its glyph box's top-left corner at the cairo context's current
// point, in the context's source colour.
void showLine(_cairo* cr, std::string_view text, const Font& font);

}  // namespace platform::text
