// What the home tab and the learning centre share in their bars: the wide search field that lies
// on the navigation bar itself (screen width − 65 by 30, centred 20 left of the bar's centre and
// 44 above it on notched devices, 20 elsewhere), the list kept below an opaque bar, and the empty
// pages' description text (system 15, 999999, centred, wrapped at words).
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <string>

namespace NavBarSearchField {

inline constexpr double kInset = 65;  // the field is this much narrower than the screen
inline constexpr double kHeight = 30;

// The field: "搜索home", the localised "课堂ID | 主页名称" (999999, system 14), white, corner 2.
std::shared_ptr<OVButton> make(std::function<void()> action, const std::string& identifier);
// Puts the field on the screen's navigation bar at its place (nothing without a navigation stack).
void place(platform::ViewController& screen, const std::shared_ptr<OVButton>& field);
// Lays the list from the bottom of an opaque bar to the screen's bottom (a tab's screen already
// ends at the tab bar).
void keepListBelowBar(platform::ViewController& screen, platform::View& list);
// The localised text as an empty page's description.
platform::AttributedString emptyDescription(const std::string& text);

}  // namespace NavBarSearchField
