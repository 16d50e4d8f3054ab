// The app host: what the orvi-app executable does, apart from choosing the application delegate.
//
//   orvi-app                         runs until interrupted (SIGINT, SIGTERM)
//   orvi-app --snapshot out.png      starts, lets the run loop settle, writes the key window, exits
//   orvi-app --settle 1.5 …          how long start-up may run before the snapshot (seconds)
//
// Start-up: the application is launched with the delegate (which normally makes its window and
// root controller); when no key window exists afterwards the host makes one filling the screen,
// and a key window without a root controller gets a placeholder screen.
#pragma once

#include "platform/ui/Application.h"

#include <memory>
#include <optional>
#include <string>

namespace orvi {

struct AppHostOptions {
    std::optional<std::string> snapshotPath;
    double settleSeconds = 0.5;
    bool help = false;
    std::string error;  // not empty: the arguments were not understood
};

AppHostOptions parseAppHostOptions(int argc, const char* const* argv);
const char* appHostUsage();

// Runs the host; answers the process's exit code.
int runAppHost(const AppHostOptions& options, std::shared_ptr<platform::ApplicationDelegate> delegate);

}  // namespace orvi
