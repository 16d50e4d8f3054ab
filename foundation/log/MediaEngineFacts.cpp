#include "foundation/log/MediaEngineFacts.h"

namespace orvi {

std::string mediaEngineNamespace() { return "orvi"; }
std::string mediaEngineVersion() { return ""; }

}  // namespace orvi
