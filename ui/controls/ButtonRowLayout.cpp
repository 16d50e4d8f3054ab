/*
 * Spreads two or more views evenly along the axis and pins a single one to both ends of its
 * superview.
 */
#include "ui/controls/ButtonRowLayout.h"

void layoutButtonRow(const std::vector<std::shared_ptr<platform::View>>& views, platform::LayoutAxis axis,
                     double spacing) {
    if (views.size() >= 2) {
        platform::distributeViews(views, axis, spacing, 0, 0);
        return;
    }
    // A lone view without a superview has nothing to be pinned to and is left alone.
    if (views.empty() || !views.front()->superviewPtr()) return;
    views.front()->makeConstraints([&](platform::ConstraintMaker& make) {
        if (axis == platform::LayoutAxis::Horizontal)
            make.leading().trailing().equalTo(*views.front()->superviewPtr());
        else
            make.top().bottom().equalTo(*views.front()->superviewPtr());
    });
}
