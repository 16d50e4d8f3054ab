// Walks: a user's road through the app, one step a line, run by `orvi-app --walk FILE --out DIR`.
// After each step the key window is drawn into DIR/NN-<step>.png (NN counts the steps from 01).
// A step that cannot run fails the walk: the host prints "FILE:LINE: STEP: why" and exits 1.
// The whole file is read first: an unknown step, a step without its arguments, `defaults` after
// `launch` or a step that needs the app before `launch` is rejected before anything runs. The
// language is described in tools/orvi-app/README.md.
#pragma once

#include "platform/core/Result.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::app {

struct WalkStep {
    int line = 0;
    std::string verb;
    std::string rest;  // the line after the verb, blanks around it trimmed
};

struct WalkOptions {
    std::string outDir;
    // Launches the placeholder app even when the app's launcher is registered (the engine's tests).
    bool placeholder = false;
    // Walk time the main loop runs after each step before its picture, so that what a step
    // started settles (and on while HTTP transfers are in flight).
    double settleSeconds = 0.4;
    // Walk time that passes after each picture before the next step: a user's pace.
    double paceSeconds = 0.1;
    // `wait-for` without seconds.
    double defaultWaitSeconds = 5;
    // Walk time a tap waits for a passing message over its target to go.
    double messageWaitSeconds = 5;
};

// The steps of a walk, or "line N: why" for each line that cannot run (one a line, in order).
platform::Result<std::vector<WalkStep>> parseWalk(std::string_view text);

// Runs parsed steps from a fresh process (nothing launched yet). 0 when all passed; 1 after the
// first failure, reported on `err` as "NAME:LINE: STEP: why" (NAME: the walk's file name).
int runWalk(const std::vector<WalkStep>& steps, const WalkOptions& options, const std::string& name,
            std::ostream& out, std::ostream& err);

// ---- What the steps look for (visible views of the application's windows) ----------------------
// A view shows a text when it is a label (its text), a button (its current title), a text field or
// text view (its text, else its placeholder; a secure field a dot for each character), and neither
// it nor an ancestor is hidden or transparent, and it lies at least partly inside its window.
// Alert views on screen count too.
// `#id` names a view by its identifier, or by its tag when the id is a number.

// The view a step targets: "#id", or a text (a view showing exactly that text, else one whose text
// contains it; the front-most of them). Nothing when none shows.
std::shared_ptr<platform::View> findTarget(const std::string& target);
// Whether a text (or a text containing it) shows anywhere.
bool textShows(const std::string& text);
// Every text that shows, front-most last (for failure messages).
std::vector<std::string> shownTexts();

}  // namespace orvi::app
