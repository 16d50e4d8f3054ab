// The social-share service's set-up, which nothing in the app calls: initUM hands the service's
// app key (settings "social"."umSocialAppKey", empty by default) to setUMSocial, which sets the
// platforms up — there are none to set up, so nothing happens.
#pragma once

#include <string>

namespace UMSocial {

void initUM();
void setUMSocial(const std::string& appKey);
void setPlatform();
// The key initUM passes.
std::string appKey();

}  // namespace UMSocial
