// The two facts of the media engine that the foundation reads, from the SDK registry's media
// manager: the media-server namespace (the one configured for the SDK, else "orvi") and the
// engine's version text.
#pragma once

#include <string>

namespace orvi {

std::string mediaEngineNamespace();
std::string mediaEngineVersion();

}  // namespace orvi
