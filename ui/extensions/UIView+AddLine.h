// Hairlines along a view's top or bottom edge (kept there by constraints), image views with
// rounded corners and centred labels added in one call, and the nearest ancestor of a class.
#pragma once

#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace AddLine {

using ConstraintsBlock = std::function<void(platform::ConstraintMaker&)>;

// The nearest view up the superview chain that is a T (or derives from it), or nothing.
template <class T>
std::shared_ptr<T> parentViewWithType(const platform::View& view) {
    for (auto v = view.superview(); v != nullptr; v = v->superview()) {
        if (auto match = std::dynamic_pointer_cast<T>(v)) return match;
    }
    return nullptr;
}

// A line of the colour, `height` high, as wide as the view, held to its top (or bottom) edge.
std::shared_ptr<platform::View> addTopLineWithColor(platform::View& view, const platform::Color& color,
                                                    double height);
std::shared_ptr<platform::View> addBottomLineWithColor(platform::View& view, const platform::Color& color,
                                                       double height);
// An image view with that corner radius, clipping to its bounds, placed by the block.
std::shared_ptr<platform::ImageView> addRoundImageViewWithCornerRadius(platform::View& view,
                                                                       double cornerRadius,
                                                                       const ConstraintsBlock& constraints);
// A centred label with the font, colour, text and number of lines, placed by the block.
std::shared_ptr<platform::Label> addLabelWithFont(platform::View& view, const platform::Font& font,
                                                  const platform::Color& color, const std::string& text,
                                                  int lines, const ConstraintsBlock& constraints);

}  // namespace AddLine
