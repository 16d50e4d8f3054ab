/*
 * Fetches the submitted certification under a progress HUD and lays a record's fields out as row
 * texts. fetchAuthinfo runs the reply through fromReply first, so its reader gets a record and no
 * raw JSON.
 */
#include "app/profile/OVAuthinfoModel.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"
#include "platform/ui/ProgressHUD.h"

OVAuthinfoModel OVAuthinfoModel::fromReply(const platform::Json& reply) {
    return orvi::modelWithJSON<OVAuthinfoModel>(reply).value_or(OVAuthinfoModel{});
}

std::vector<std::string> OVAuthinfoModel::rowValues(bool person) const {
    // Rows are matched by position, so an index means different things in the two lists: index 3
    // is the phone for a person but the contact for an institution.
    if (person) return {contactName, categoryName, area, contactPhoneNum, email};
    return {organizationName, categoryName, area, contactName, contactPhoneNum, email};
}

void fetchAuthinfo(const std::shared_ptr<platform::View>& hudView,
                   std::function<void(OVAuthinfoModel)> done) {
    // Stays empty without a hudView, and the closing step below then does nothing.
    std::weak_ptr<platform::ProgressHUD> hud;
    if (hudView) hud = platform::ProgressHUD::showHUDAddedTo(hudView, true);
    OVBasePost::postWithParametersHasDeviceAndToken(
        platform::Json::object(), OVOutdoorApiManager::shareInstance().usercenterauthAuthinfo(),
        [done = std::move(done)](std::optional<platform::Json> reply,
                                 std::optional<platform::NetError> error) {
            if (!reply) {
                // A refusal brings neither reply nor error, hence the fixed word.
                platform::logWarn("profile", "authinfo: {}",
                                  error ? error->description : std::string("refused"));
                return;
            }
            if (done) done(OVAuthinfoModel::fromReply(*reply));
        },
        OVBasePost::endingWait([hud] {
            if (auto h = hud.lock()) h->hideAnimated(true);
        }));
}
