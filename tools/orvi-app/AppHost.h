// The app host: what the orvi-app executable does, apart from choosing the application delegate.
//
//   orvi-app                         runs until interrupted (SIGINT, SIGTERM)
//   orvi-app --snapshot out.png      starts, lets the run loop settle, writes the key window, exits
//   orvi-app --settle 1.5 …          how long start-up may run before the snapshot (seconds)
//   orvi-app --walk FILE --out DIR   runs a walk (Walk.h), a PNG of the key window after each step
//   orvi-app --placeholder …         launches the placeholder app even when the app's screens are in
//   orvi-app --help                  the options
//
// Start-up: the application is launched with the delegate (which normally makes its window and
// root controller); when no key window exists afterwards the host makes one filling the screen,
// and a key window without a root controller gets a placeholder screen.
#pragma once

#include "platform/core/Result.h"
#include "platform/ui/Application.h"

#include <memory>
#include <optional>
#include <string>

namespace orvi {

struct AppHostOptions {
    std::optional<std::string> snapshotPath;
    double settleSeconds = 0.5;
    std::optional<std::string> walkPath;
    std::string outDir = "walk-out";
    bool placeholder = false;
};

// The options, or the exit code when the program should stop at once (0 after --help, 2 after a
// bad argument; the message is printed).
platform::Result<AppHostOptions, int> parseAppHostOptions(int argc, const char* const* argv);

// Runs the host; answers the process's exit code (1 when the settings file is broken). The delegate
// is the app's (AppRegistry's launcher) unless given or --placeholder; a walk launches at its
// `launch` step.
int runAppHost(const AppHostOptions& options,
               std::shared_ptr<platform::ApplicationDelegate> delegate = nullptr);

// After launch: makes a key window filling the screen when there is none, and gives a key window
// without a root controller the placeholder screen (a centred "orvi").
void ensureKeyWindow();

}  // namespace orvi
