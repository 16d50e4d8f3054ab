#include "platform/ui/ConstraintSolver.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/View.h"

namespace platform {

namespace {
bool g_applying = false;
}

bool ConstraintSolver::isApplying() { return g_applying; }

void ConstraintSolver::solveIfNeeded(View& root) {
    if (!root.constraintsDirty_) return;
    root.constraintsDirty_ = false;
    solve(root);
}

void ConstraintSolver::solve(View&) {}

}  // namespace platform
