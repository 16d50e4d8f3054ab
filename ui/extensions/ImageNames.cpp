/*
 * Puts each number from first to last, both included, into the format; first above last gives an
 * empty list.
 */
#include "ui/extensions/ImageNames.h"

#include <fmt/format.h>

namespace ImageNames {

std::vector<std::string> liveSeries(std::string_view format, int first, int last) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back(fmt::vformat(format, fmt::make_format_args(n)));
    return names;
}

}  // namespace ImageNames
