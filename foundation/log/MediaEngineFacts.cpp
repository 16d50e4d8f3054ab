#include "foundation/log/MediaEngineFacts.h"

#include "media/MediaManagerDelegate.h"
#include "media/V3_MediaManager.h"
#include "sdk/OrviSDKManager.h"

#include <memory>

namespace orvi {

namespace {

// The registry's media manager; before the SDK is initialised (tools, tests) a media manager of our
// own, which answers the same way (the configured namespace, else "orvi"; no engine, no version).
std::shared_ptr<MediaManagerDelegate> mediaManager() {
    if (auto manager = OrviSDKManager::getMediaManager()) return manager;
    static auto* standIn = new std::shared_ptr<V3_MediaManager>(V3_MediaManager::create());
    return *standIn;
}

}  // namespace

std::string mediaEngineNamespace() {
    return mediaManager()->getNamespace();
}
std::string mediaEngineVersion() {
    return mediaManager()->getVersion();
}

}  // namespace orvi
