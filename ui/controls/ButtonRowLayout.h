// Equal-length buttons along an axis of their common superview with `spacing` between them and
// none before the first or after the last. A single button spans the whole axis (the even
// distribution needs two); none makes nothing. The other axis is left to the caller.
#pragma once

#include "platform/ui/Constraints.h"

#include <memory>
#include <vector>

void layoutButtonRow(const std::vector<std::shared_ptr<platform::View>>& views, platform::LayoutAxis axis,
                     double spacing);

template <class T>
void layoutButtonRow(const std::vector<std::shared_ptr<T>>& buttons, platform::LayoutAxis axis,
                     double spacing) {
    layoutButtonRow(std::vector<std::shared_ptr<platform::View>>(buttons.begin(), buttons.end()), axis,
                    spacing);
}
