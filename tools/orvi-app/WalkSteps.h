// The walk's steps: one table of verbs, each with whether it needs the app launched, whether it
// only looks at the screen, the check of its arguments (run on the whole file before anything
// runs) and what it does. parseWalk and the runner both read it, so a new step is one entry and
// its two functions.
#pragma once

#include "tools/orvi-app/Walk.h"
#include "tools/orvi-app/WalkClock.h"
#include "tools/orvi-app/WalkScreen.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::app::walk {

// What showed before the last step that changes the screen ran and has shown since (as far as the
// walk looked: after each step and while a wait looks), and that step's line.
struct BeforeStep {
    std::vector<Shown> shown;
    int line = 0;
};

// What a step runs with besides its line.
struct StepContext {
    const WalkOptions& options;
    WalkClock& clock;
    BeforeStep& before;
};

struct Verb {
    std::string_view name;
    bool needsLaunch = true;
    // Looks at the screen and changes nothing: a `wait-for` waits for what the last other step changed.
    bool looksOnly = false;
    // The arguments it takes: ok, or why they cannot run.
    platform::OpStatus (*check)(const WalkStep&) = nullptr;
    // Runs the checked step: ok, or why it could not be done.
    platform::OpStatus (*run)(const WalkStep&, StepContext&) = nullptr;
};

// The verb of that name, or null.
const Verb* findVerb(std::string_view name);

}  // namespace orvi::app::walk
