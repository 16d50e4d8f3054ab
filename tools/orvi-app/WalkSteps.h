// What each walk step does once its line has been checked: the runner hands it the step, the
// walk's options and clock, and what showed before the last step that changes the screen.
#pragma once

#include "tools/orvi-app/Walk.h"
#include "tools/orvi-app/WalkClock.h"
#include "tools/orvi-app/WalkScreen.h"

#include <optional>
#include <string>
#include <vector>

namespace orvi::app::walk {

// What showed before the last step that changes the screen ran and has shown since (as far as the
// walk looked: after each step and while a wait looks), and that step's line.
struct BeforeStep {
    std::vector<Shown> shown;
    int line = 0;
};

// Runs a checked step; why it could not be done, or nothing.
std::optional<std::string> runStep(const WalkStep& s, const WalkOptions& options, WalkClock& clock,
                                   BeforeStep& before);

// The calendar list's steps (drag, scan, camera) and their checks.
bool isCalendarVerb(const std::string& verb);
std::optional<std::string> checkCalendarArguments(const WalkStep& s);

}  // namespace orvi::app::walk
