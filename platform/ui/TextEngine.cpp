/*
 * Lays text out with pango to tell how wide a character is and how high a line, and to draw a line
 * through cairo. The three entry points share one Engine, hold its mutex while they use it and get
 * a short-lived layout from Engine::layout. Measurements are cached by point size and bold flag,
 * so a repeated question skips pango, while drawing builds a new layout each time. Nothing here
 * removes a cache entry.
 */
#include "platform/ui/TextEngine.h"

#include <cairo.h>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <tuple>
#include <unordered_map>

namespace platform::text {

namespace {
constexpr const char* kFontFamily = "WenQuanYi Micro Hei, DejaVu Sans, sans-serif";

// The engine's own font map and context: pango objects are not thread-safe, so every use holds
// the mutex; the context never follows a cairo context's transform, so metrics do not depend on
// the scale a view is drawn at.
struct Engine {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoAttrList* attributes = nullptr;
    // (point size, bold) → character → advance
    std::map<std::pair<double, bool>, std::unordered_map<char32_t, double>> advances;
    std::map<std::pair<double, bool>, double> lineHeights;

    Engine() {
        fontMap = pango_cairo_font_map_new();
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, options);
        // The context has taken its own copy of the options, so this one can go.
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        attributes = pango_attr_list_new();
        // The list takes ownership of the attribute. With kerning left on, a pair such as "AV"
        // could be drawn narrower than the sum of its two cached advances.
        pango_attr_list_insert(attributes, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    }

    // Call with the mutex held; the caller owns the returned layout and must g_object_unref it.
    // The length is passed to pango because a string_view need not end in a null byte.
    PangoLayout* layout(std::string_view text, const Font& font) {
        PangoLayout* l = pango_layout_new(context);
        PangoFontDescription* desc = pango_font_description_from_string(kFontFamily);
        // An absolute size leaves screen resolution out of the result: size 17 becomes 17 * 1024 =
        // 17408 pango units.
        pango_font_description_set_absolute_size(desc, font.pointSize() * PANGO_SCALE);
        pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(l, desc);
        pango_font_description_free(desc);
        pango_layout_set_attributes(l, attributes);
        pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
        return l;
    }
};

Engine& engine() {
    static Engine* e = new Engine;  // kept for the process: fonts may be measured until the end
    return *e;
}

// Line breaks are listed by hand because their Unicode categories (control, line separator,
// paragraph separator) are not among the three tested at the end.
bool addsNoWidth(char32_t ch) {
    if (ch == U'\n' || ch == U'\r' || ch == U'\u2028' || ch == U'\u2029') return true;
    if ((ch >= 0x200B && ch <= 0x200F) || (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0x2060 || ch == 0xFEFF ||
        (ch >= 0xE0100 && ch <= 0xE01EF))
        return true;
    GUnicodeType t = g_unichar_type(static_cast<gunichar>(ch));
    return t == G_UNICODE_NON_SPACING_MARK || t == G_UNICODE_ENCLOSING_MARK || t == G_UNICODE_FORMAT;
}
}  // namespace

double advanceOf(const Font& font, char32_t ch) {
    // Answered before the lock, so a size of zero or less reaches neither pango nor the cache.
    if (addsNoWidth(ch) || font.pointSize() <= 0) return 0;
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    auto& table = e.advances[{font.pointSize(), font.isBold()}];
    if (auto it = table.find(ch); it != table.end()) return it->second;
    std::string utf8 = encodeUtf8(std::u32string_view(&ch, 1));
    PangoLayout* l = e.layout(utf8, font);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    g_object_unref(l);
    // Pango units back to points: a width of 8704 gives 8.5.
    double advance = static_cast<double>(w) / PANGO_SCALE;
    table.emplace(ch, advance);
    return advance;
}

double glyphLineHeight(const Font& font) {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    auto key = std::make_pair(font.pointSize(), font.isBold());
    if (auto it = e.lineHeights.find(key); it != e.lineHeights.end()) return it->second;
    // The size read below is the layout's logical box, which follows the font's ascent and descent
    // rather than the ink of these two letters.
    PangoLayout* l = e.layout("Ag", font);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    g_object_unref(l);
    double height = static_cast<double>(h) / PANGO_SCALE;
    e.lineHeights.emplace(key, height);
    return height;
}

void showLine(cairo_t* cr, std::string_view text, const Font& font) {
    if (text.empty()) return;
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* l = e.layout(text, font);
    pango_cairo_show_layout(cr, l);
    g_object_unref(l);
}

}  // namespace platform::text
