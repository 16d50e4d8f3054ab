/*
 * Finds the resource bundle and loads views from it; the path and nib functions both start from
 * getBundle and give nothing without it.
 */
#include "foundation/tools/UIView+LoadNib.h"

namespace LoadNib {

std::optional<platform::Bundle> getBundle() {
    auto path = platform::Bundle::mainBundle().pathForResource("resources", "bundle");
    if (!path) return std::nullopt;
    return platform::Bundle::bundleWithPath(*path);
}

std::optional<std::string> getBundlePath(std::string_view fileName) {
    if (fileName.empty()) return std::nullopt;
    auto bundle = getBundle();
    if (!bundle) return std::nullopt;
    // Joins text only; whether the file exists is not checked here.
    return bundle->bundlePath() + "/" + std::string(fileName);
}

std::shared_ptr<platform::View> viewFromNibNamed(std::string_view name, platform::AssociatedValues* owner) {
    auto bundle = getBundle();
    if (!bundle) return nullptr;
    auto objects = platform::Nib::loadNamed(name, *bundle, owner);
    return objects.empty() ? nullptr : objects.back();
}

}  // namespace LoadNib
