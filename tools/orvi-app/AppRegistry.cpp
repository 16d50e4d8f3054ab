/*
 * Holds the app's launcher, switch, screen factories and set-ups in one process-wide record, so
 * the host and walks can use app classes without naming their types. Registration stores
 * functions; later calls look them up by name and run them, and an empty function counts as not
 * registered.
 */
#include "tools/orvi-app/AppRegistry.h"

#include <map>

namespace orvi::app {

namespace {

struct Registry {
    Launcher launcher;
    std::function<void(bool)> reducedVariant;
    std::map<std::string, ScreenFactory> screens;
    std::map<std::string, ScreenSetup> setups;
};

// Built on first use, so it exists whenever the first registration happens.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void setLauncher(Launcher launcher) {
    registry().launcher = std::move(launcher);
}

bool hasLauncher() {
    return static_cast<bool>(registry().launcher);
}

std::shared_ptr<platform::ApplicationDelegate> makeApplicationDelegate() {
    return registry().launcher ? registry().launcher() : nullptr;
}

void setReducedVariantSwitch(std::function<void(bool)> setter) {
    registry().reducedVariant = std::move(setter);
}

bool setReducedVariant(bool on) {
    if (!registry().reducedVariant) return false;
    registry().reducedVariant(on);
    return true;
}

void registerScreen(const std::string& className, ScreenFactory factory) {
    registry().screens[className] = std::move(factory);
}

// Uses find because indexing would add an empty entry that registeredScreens would then list.
std::shared_ptr<platform::ViewController> makeScreen(const std::string& className) {
    auto it = registry().screens.find(className);
    return it == registry().screens.end() || !it->second ? nullptr : it->second();
}

std::vector<std::string> registeredScreens() {
    std::vector<std::string> names;
    // The map keeps its keys sorted, so names come out alphabetically, not in registration order.
    for (const auto& [name, factory] : registry().screens) names.push_back(name);
    return names;
}

void registerScreenSetup(const std::string& className, ScreenSetup setup) {
    registry().setups[className] = std::move(setup);
}

bool hasScreenSetup(const std::string& className) {
    auto it = registry().setups.find(className);
    return it != registry().setups.end() && it->second;
}

// The screen must really be of the named class, since set-ups cast it without checking. Testing
// first also avoids calling an empty function, which would throw.
platform::OpStatus setUpScreen(const std::string& className, platform::ViewController& screen,
                               const platform::Json& arguments) {
    if (!hasScreenSetup(className)) return platform::OpStatus::failure("the class takes no set-up");
    return registry().setups[className](screen, arguments);
}

void resetRegistry() {
    registry() = Registry{};
}

}  // namespace orvi::app
