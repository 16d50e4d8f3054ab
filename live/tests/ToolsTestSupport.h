// Helpers of the classroom tool tests: which bundle image a view shows, and the subviews of one
// class.
#pragma once

#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string_view>
#include <vector>

namespace orvi::test {

// Whether the image is the live library's image of that name.
inline bool isImage(const std::shared_ptr<platform::Image>& image, std::string_view name) {
    auto named = ::Util::setImageName(name);
    return image && named && image->name() == named->name();
}

template <class T>
std::vector<std::shared_ptr<T>> subviewsOf(const platform::View& parent) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& v : parent.subviews())
        if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    return out;
}

}  // namespace orvi::test
