// Parts the alerts share: their message label, dividers, the button row split by a vertical
// divider, and the rise of a centred box from below its container.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <string>

namespace orvi::popups {

// System font 15, centred, any number of lines, the default text colour.
std::shared_ptr<platform::Label> messageLabel(const std::string& text);
// A plain view of one colour.
std::shared_ptr<platform::View> divider(const platform::Color& color);
// The alerts' grey divider: 4D4D4D at alpha 0.78.
platform::Color dividerGrey();
// Clear background, system font 15, the title in `color` and `pressed` while highlighted.
void styleAlertButton(OVButton& button, const std::string& title, const platform::Color& color,
                      const platform::Color& pressed);
// Cancel left and done right of the vertical divider, as high as it, their outer edges on the
// horizontal divider's.
void placeButtonRow(OVButton& cancel, OVButton& done, platform::View& hline, platform::View& vline);
// The screen-sized dimming view (black, alpha 0.4) of a plain view that draws its own: a tap on it
// runs `onTap` while `owner` lives.
std::shared_ptr<platform::View> dimmingView(platform::ViewRef owner, std::function<void()> onTap);
// Fades the view out over 0.3 s, then takes it out of its superview.
void fadeOutAndRemove(const std::shared_ptr<platform::View>& view);
// Places `box` (a pop-up that is itself the box) at `size`, centred horizontally with its top at
// the container's bottom, lays out, then centres it in the container.
void riseIntoCentre(platform::View& box, platform::View& container, platform::Size size);

}  // namespace orvi::popups
