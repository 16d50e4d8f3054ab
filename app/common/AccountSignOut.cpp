/*
 * Signs the stored session out at the service, if there is one, then asks for the sign-in root by
 * notification and closes the SDK link. Both roads end in toSignIn.
 */
#include "app/common/AccountSignOut.h"

#include "foundation/session/RootClass.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/UserDefaults.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"

#include <optional>
#include <string>

namespace orvi::common {

namespace {
void toSignIn() {
    auto phone = platform::UserDefaults::standardUserDefaults().stringForKey(RootClass::kPhoneNumKey);
    // Screen name and number travel as one string; with no stored number it reads
    // "LoginController(null)".
    platform::NotificationCenter::defaultCenter().post(
        "changeRootViewController", std::string("LoginController") + phone.value_or("(null)"));
    if (auto connect = OrviSDKManager::getConnectManager(); connect && connect->isConnect())
        connect->disconnect();
}
}  // namespace

void signOutToSignIn() {
    auto session = RootClass::rootEntity();
    if (!session) {
        toSignIn();
        return;
    }
    session->logout([](bool, std::optional<std::string>) { toSignIn(); });
}

}  // namespace orvi::common
