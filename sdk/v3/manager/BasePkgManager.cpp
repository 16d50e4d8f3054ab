/*
 * Passes a received package to the package listeners without storing it; addPkg does that.
 */
#include "sdk/v3/manager/BasePkgManager.h"

void BasePkgManager::onPkgReceive(const Pkg& pkg) {
    fanOut<PkgDelegate>([&](PkgDelegate& d) { d.onPkgReceive(pkg); });
}
