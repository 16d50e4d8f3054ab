/*
 * Walks down from the main bundle step by step, and a step that finds nothing leaves `resources`
 * unset, so the lookup falls back to the main bundle.
 */
#include "platform/storage/Bundle.h"
#include "ui/extensions/NSBundle+ImageName.h"

#include <fmt/format.h>
#include <optional>

namespace ImageName {

std::shared_ptr<platform::Image> setImageName(std::string_view name) {
    platform::Bundle main = platform::Bundle::mainBundle();
    std::optional<platform::Bundle> resources;
    if (auto framework = main.pathForResource("OrviLiveUILibrary", "framework"))
        if (auto library = platform::Bundle::bundleWithPath(*framework))
            if (auto path = library->pathForResource("resources", "bundle"))
                resources = platform::Bundle::bundleWithPath(*path);
    // The "image/" prefix is used for either bundle.
    return platform::Image::named(fmt::format("image/{}", name), resources.value_or(main));
}

}  // namespace ImageName
