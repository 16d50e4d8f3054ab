/*
 * Reads the key from the settings and passes it down a call chain that ends in an empty function.
 */
#include "app/common/NSObject+UMSocial.h"
#include "platform/net/Settings.h"

namespace UMSocial {

std::string appKey() {
    return platform::Settings::shared().string("social", "umSocialAppKey");
}

void initUM() {
    setUMSocial(appKey());
}

void setUMSocial(const std::string& appKey) {
    (void)appKey;
    setPlatform();
}

void setPlatform() {}

}  // namespace UMSocial
