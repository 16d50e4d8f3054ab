// The headless app host: the client with the role controllers registered and, when the app's
// screens are built in (AppScreens.cpp), the app's delegate and screen table (AppRegistry.h).
#include "live/roles/RoleControllers.h"
#include "tools/orvi-app/AppHost.h"
#include "tools/orvi-app/AppRegistry.h"

int main(int argc, char** argv) {
    auto options = orvi::parseAppHostOptions(argc, argv);
    if (!options) return options.error();
    orvi::registerRoleControllers();
#ifdef ORVI_APP_HAS_SCREENS
    orvi::app::registerAppScreens();
#endif
    return orvi::runAppHost(*options);
}
