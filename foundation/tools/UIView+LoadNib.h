// Views from nibs kept in the resource bundle ("resources.bundle" in the main bundle); a nib is a
// JSON view description "<name>.nib" (platform/ui/Nib.h).
#pragma once

#include "platform/storage/Bundle.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace LoadNib {

// The last top-level object of the nib, or nothing (no bundle, no nib, a bad nib).
std::shared_ptr<platform::View> viewFromNibNamed(std::string_view name,
                                                 platform::AssociatedValues* owner = nullptr);
// The main bundle's "resources.bundle", or nothing.
std::optional<platform::Bundle> getBundle();
// The bundle's path joined with the name; nothing without a name or a bundle.
std::optional<std::string> getBundlePath(std::string_view fileName);

}  // namespace LoadNib
