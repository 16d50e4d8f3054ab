/*
 * Styles a label once in its constructor and afterwards only rewrites its text.
 */
#include "live/board/OVPPTPageView.h"

#include "foundation/tools/UIColor+Extend.h"

#include <fmt/format.h>

OVPPTPageView::OVPPTPageView(platform::Rect frame) : platform::Label(frame) {
    setBackgroundColor(platform::Color::rgb255(35, 40, 49, 0.2));
    setTextColor(Extend::colorWithHexString("666666"));
    setFont(platform::Font::systemFont(9));
    setTextAlignment(platform::TextAlignment::Center);
    setClipsToBounds(true);
    layer().cornerRadius = 6;
}

// Joins the two texts without checking them, so an empty current with a total of "12" shows "/12".
void OVPPTPageView::setPageCurrent(std::string_view current, std::string_view total) {
    setText(fmt::format("{}/{}", current, total));
}
