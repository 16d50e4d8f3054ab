// What the app's screens plug into the host: the launcher that makes the application delegate
// (the app's AppDelegate), the reduced-variant switch (the walk step `change on|off`) and the
// table of screen classes a walk may push (`push CLASS`). The app fills them in
// tools/orvi-app/AppScreens.cpp, in registerAppScreens(); each issue adds its screens there.
//
//   void orvi::app::registerAppScreens() {
//       orvi::app::setLauncher([] { return std::make_shared<AppDelegate>(); });
//       orvi::app::setReducedVariantSwitch([](bool on) {
//       OVChangeLogoManager::shareInstance().setIsChange(on); });
//       orvi::app::registerScreen("OVSettingLanguageController",
//                                 [] { return std::make_shared<OVSettingLanguageController>(); });
//   }
//
// Main thread only; registration happens before anything runs.
#pragma once

#include "platform/core/OpStatus.h"
#include "platform/json/Json.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::app {

using Launcher = std::function<std::shared_ptr<platform::ApplicationDelegate>()>;
using ScreenFactory = std::function<std::shared_ptr<platform::ViewController>()>;

// The application delegate the host launches; without one the host launches a placeholder app.
void setLauncher(Launcher launcher);
bool hasLauncher();
// The app's delegate, or nothing when no launcher is set.
std::shared_ptr<platform::ApplicationDelegate> makeApplicationDelegate();

// Turns the reduced variant on or off; false when no switch is registered.
void setReducedVariantSwitch(std::function<void(bool)> setter);
bool setReducedVariant(bool on);

// A screen class a walk may push by name (a later registration of a name replaces it).
void registerScreen(const std::string& className, ScreenFactory factory);
std::shared_ptr<platform::ViewController> makeScreen(const std::string& className);
std::vector<std::string> registeredScreens();

// How a screen of a registered class is set up from a walk's JSON object (`present CLASS JSON`),
// before it is shown: what its real opener would set. Answers ok, or why it cannot be set up.
using ScreenSetup =
    std::function<platform::OpStatus(platform::ViewController& screen, const platform::Json& arguments)>;
void registerScreenSetup(const std::string& className, ScreenSetup setup);
bool hasScreenSetup(const std::string& className);
platform::OpStatus setUpScreen(const std::string& className, platform::ViewController& screen,
                               const platform::Json& arguments);

// Defined in AppScreens.cpp when that file exists (the build then defines ORVI_APP_HAS_SCREENS).
void registerAppScreens();

// Forgets every registration (tests).
void resetRegistry();

}  // namespace orvi::app
