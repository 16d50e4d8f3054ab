// Turns the installed constraints of a view tree into frames. Called by View::layoutIfNeeded;
// screens and tests do not call it directly.
//
// Model: every view laid out by constraints (translatesAutoresizingMaskIntoConstraints false) has
// four unknowns (left, top, width, height in root coordinates); every other view is a constant at
// its current frame. Equalities are solved exactly (Gaussian elimination, sparse rows); required
// inequalities hold by an active set; constraints below the required priority are added in
// priority order when they do not conflict with what is already fixed; the intrinsic size of a view
// holds as "size ≥ intrinsic" at 750 and "size ≤ intrinsic" at 250. Whatever is still free (an
// ambiguous layout) keeps its current value and is logged; a required constraint that conflicts is
// logged and dropped; a negative solved size becomes 0 (logged). Nothing is ever fatal.
#pragma once

namespace platform {

class View;

class ConstraintSolver {
public:
    // Solves the tree under `root` when its constraints, or the frames they depend on, changed.
    static void solveIfNeeded(View& root);
    // Solves now.
    static void solve(View& root);
    // True while the solver applies frames (frame changes then do not mark the tree dirty).
    static bool isApplying();
};

}  // namespace platform
