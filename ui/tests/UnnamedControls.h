// The controls of a view tree a walk cannot name: a button that shows only a picture (no title)
// and a switch, without an identifier. Hidden and transparent ones count too (they show later).
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "platform/ui/View.h"

#include <fmt/format.h>
#include <set>
#include <string>
#include <vector>

namespace orvi::test {

inline bool pictureOnly(const platform::Button& button) {
    bool pictured = false;
    for (unsigned state :
         {platform::ControlStateNormal, platform::ControlStateSelected, platform::ControlStateHighlighted}) {
        if (!button.titleForState(state).value_or("").empty() || button.attributedTitleForState(state))
            return false;
        pictured = pictured || button.imageForState(state) || button.backgroundImageForState(state);
    }
    return pictured;
}

// One line per control: "WHERE: CLASS (tag N) shows a picture and has no identifier".
inline void collectUnnamedControls(const platform::View& view, const std::string& where,
                                   std::vector<std::string>& out) {
    if (view.identifier().empty()) {
        if (auto* button = dynamic_cast<const platform::Button*>(&view); button && pictureOnly(*button))
            out.push_back(fmt::format("{}: {} (tag {}) shows a picture and has no identifier", where,
                                      view.className(), view.tag()));
        else if (dynamic_cast<const platform::Switch*>(&view))
            out.push_back(fmt::format("{}: a switch has no identifier", where));
    }
    for (const auto& sub : view.subviews()) collectUnnamedControls(*sub, where, out);
}

inline std::set<std::string> identifiersIn(const platform::View& view) {
    std::set<std::string> out;
    if (!view.identifier().empty()) out.insert(view.identifier());
    for (const auto& sub : view.subviews()) out.merge(identifiersIn(*sub));
    return out;
}

}  // namespace orvi::test
