// The package manager's listeners and the list of received packages (in arrival order, never trimmed).
#pragma once

#include "sdk/Manager.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RecordList.h"

#include <vector>

class BasePkgManager : public Manager {
public:
    void onPkgReceive(const Pkg& pkg);
    void addPkg(const Pkg& pkg) { pkgArr_.add(pkg); }
    std::vector<Pkg> getPkgArr() const { return pkgArr_.copy(); }
    void clearPkgArr() { pkgArr_.clear(); }

private:
    orvi::RecordList<Pkg> pkgArr_;
};
