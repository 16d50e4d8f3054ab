// The live library's images by name from its own resource bundle:
// "<main bundle>/OrviLiveUILibrary.framework/resources.bundle/image/<name>", looked up anew on every
// call. Without that framework folder or its "resources.bundle", the name "image/<name>" is looked
// up in the main bundle itself; a name found nowhere gives nothing.
#pragma once

#include "platform/ui/Image.h"

#include <memory>
#include <string_view>

namespace ImageName {

std::shared_ptr<platform::Image> setImageName(std::string_view name);

}  // namespace ImageName
