/*
 * Requests the certification state and turns a reply into a typed record; the two halves meet in
 * the caller's block, which receives raw JSON and passes it to fromReply itself.
 */
#include "app/profile/OVAuthUserState.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/tools/ModelMapping.h"

std::optional<OVAuthUserState> OVAuthUserState::fromReply(const std::optional<platform::Json>& reply) {
    if (!reply || !reply->is_object()) return std::nullopt;
    return orvi::modelWithJSON<OVAuthUserState>(*reply);
}

void fetchUserCenterAuthUserState(OVBasePost::Block block, OVBasePost::Finally finally) {
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().usercenterauthUserState(),
        std::move(block), std::move(finally));
}
