// The headless app host. No application screens are plugged in yet: the host shows its
// placeholder screen (see AppHost.h).
#include "tools/orvi-app/AppHost.h"

int main(int argc, char** argv) {
    auto options = orvi::parseAppHostOptions(argc, argv);
    if (!options) return options.error();
    return orvi::runAppHost(*options, nullptr);
}
