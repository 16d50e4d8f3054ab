/*
 * Turns command-line options into one run of the app and an exit code. Parsing yields a filled
 * options struct or the code to stop with; the host then checks the settings, picks the web engine
 * and takes one of three paths. A walk is handed over before anything is launched here, a snapshot
 * launches, settles and draws, and a plain run stays in the main run loop until a signal arrives.
 * Signals reach the loop through a flag shared with a repeating timer, which must be scheduled
 * before the loop runs.
 */
#include "tools/orvi-app/AppHost.h"

#include "media/SettingsCheck.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebEngine.h"
#include "tools/orvi-app/AppRegistry.h"
#include "tools/orvi-app/Walk.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace orvi {

namespace {

// Shown while no application screen is plugged in.
class PlaceholderController : public platform::ViewController {
public:
    std::string className() const override { return "PlaceholderController"; }
    void viewDidLoad() override {
        auto label = platform::Label::create();
        label->setText("orvi");
        label->setFont(platform::Font::boldSystemFont(28));
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setTextColor(platform::Color::rgb255(0x36, 0x91, 0xE3));
        // The 40-high label starts 20 above the middle, so it is centred: in a view 800 high it
        // spans 380 to 420. The flexible margins below let it stay there when the view changes
        // height.
        label->setFrame({0, view()->bounds().height() / 2 - 20, view()->bounds().width(), 40});
        label->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                   platform::AutoresizingFlexibleTopMargin |
                                   platform::AutoresizingFlexibleBottomMargin);
        view()->addSubview(label);
    }
};

// A volatile sig_atomic_t is the kind of object a signal handler may portably write, so the
// handlers do nothing but set it.
volatile std::sig_atomic_t g_stopRequested = 0;

// SIGINT and SIGTERM stop the run loop: the handler only sets a flag that a timer on the main
// loop looks at.
void stopOnSignals() {
    std::signal(SIGINT, [](int) { g_stopRequested = 1; });
    std::signal(SIGTERM, [](int) { g_stopRequested = 1; });
    // Stopping the run loop is left to this timer because it is not work for a signal handler. It
    // repeats every 0.1 s, which is roughly the longest a signal waits while the loop is free.
    platform::Timer::scheduled(0.1, true, [](platform::Timer& t) {
        if (!g_stopRequested) return;
        t.invalidate();
        platform::RunLoop::main().stop();
    });
}

}  // namespace

platform::Result<AppHostOptions, int> parseAppHostOptions(int argc, const char* const* argv) {
    platform::CommandLine commandLine(
        "orvi-app",
        "Runs the phone app headless; with --snapshot, draws its key window into a PNG and exits.",
        {{"--snapshot", "PATH", "write a PNG of the key window after start-up and exit"},
         {"--settle", "SECONDS", "how long start-up runs before the snapshot (default 0.5)"},
         {"--walk", "FILE", "run a walk: one step a line, a PNG of the key window after each"},
         {"--out", "DIR", "where a walk writes its PNGs (default walk-out)"},
         {"--placeholder", "", "launch the placeholder app, not the app's delegate"}});
    // Parsing also answers false after --help, so the code is passed on rather than a fixed
    // failure value.
    if (!commandLine.parse(argc, argv)) return platform::makeErr(commandLine.exitCode());
    AppHostOptions o;
    o.snapshotPath = commandLine.value("--snapshot");
    // An absent option is fine and leaves the optional empty; only one given with an empty value
    // is refused.
    if (o.snapshotPath && o.snapshotPath->empty())
        return platform::makeErr(commandLine.fail("--snapshot needs a file name"));
    auto settle = commandLine.number("--settle", 0, 600, o.settleSeconds);
    if (!settle) return platform::makeErr(commandLine.exitCode());
    o.settleSeconds = *settle;
    o.walkPath = commandLine.value("--walk");
    if (o.walkPath && o.walkPath->empty())
        return platform::makeErr(commandLine.fail("--walk needs a file name"));
    if (auto out = commandLine.value("--out")) {
        if (out->empty()) return platform::makeErr(commandLine.fail("--out needs a folder"));
        o.outDir = *out;
    }
    o.placeholder = commandLine.has("--placeholder");
    // The host looks at the walk first and would silently ignore the snapshot, so the pair is
    // refused here.
    if (o.walkPath && o.snapshotPath)
        return platform::makeErr(commandLine.fail("--walk and --snapshot do not go together"));
    return o;
}

// Anything the delegate already set up is kept: each step fills in only what is missing, so a
// second call just lays the window out.
void ensureKeyWindow() {
    auto window = platform::Window::keyWindow();
    if (!window) {
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }
    if (!window->rootViewController())
        window->setRootViewController(std::make_shared<PlaceholderController>());
    window->layoutIfNeeded();
}

namespace {

int runWalkFile(const AppHostOptions& options) {
    std::ifstream in(*options.walkPath, std::ios::binary);
    if (!in) {
        std::cerr << "orvi-app: cannot read the walk " << *options.walkPath << "\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = std::filesystem::path(*options.walkPath).filename().string();
    // The whole text is parsed before the first step runs, so a mistake on the last line stops the
    // walk before the app is launched.
    auto steps = app::parseWalk(text);
    if (!steps) {
        // Every line that cannot run, each on its own line.
        std::string_view faults = steps.error();
        while (!faults.empty()) {
            // Without a further newline, find gives npos and min turns it into the remaining
            // length. For "a\nb" the first pass prints "a" and drops two characters; the second
            // prints "b" and drops one, not two, which ends the loop.
            const auto end = std::min(faults.find('\n'), faults.size());
            std::cerr << name << ": " << faults.substr(0, end) << " (nothing was run)" << std::endl;
            faults.remove_prefix(std::min(end + 1, faults.size()));
        }
        return 1;
    }
    app::WalkOptions walk;
    walk.outDir = options.outDir;
    walk.placeholder = options.placeholder;
    int code = app::runWalk(*steps, walk, name, std::cout, std::cerr);
    platform::Application::shared().terminate();
    return code;
}

}  // namespace

int runAppHost(const AppHostOptions& options, std::shared_ptr<platform::ApplicationDelegate> delegate) {
    // Checked before the engine is chosen or anything launched, so broken settings end the run
    // with every problem printed.
    if (const auto problems = orvi::settingsProblems(); !problems.empty()) {
        for (const auto& problem : problems) std::cerr << "orvi-app: " << problem << "\n";
        return 1;
    }
    // Pages are real unless the setting or the environment says otherwise (a walk that plays a
    // page's side runs on the scripted engine).
    platform::setWebEngine(platform::chooseWebEngine(platform::WebEngineKind::Chromium));
    platform::sweepChromiumLeftovers();  // what browsers of killed runs left, off the main thread
    if (options.walkPath) return runWalkFile(options);
    // Only the open-ended run needs this; a snapshot ends by itself after settling, and a walk has
    // already returned.
    if (!options.snapshotPath) stopOnSignals();
    auto& app = platform::Application::shared();
    // A delegate passed by the caller wins even with --placeholder. If none results, because of
    // the option or because no launcher is set, the launch below uses a plain ApplicationDelegate.
    if (!delegate && !options.placeholder) delegate = app::makeApplicationDelegate();
    // A failed launch is only logged; the next call still makes sure there is a window to show.
    if (!app.launch(delegate ? std::move(delegate) : std::make_shared<platform::ApplicationDelegate>()))
        platform::logWarn("app", "the application delegate did not finish launching");
    ensureKeyWindow();

    if (!options.snapshotPath) {
        platform::RunLoop::main().run();
        app.setState(platform::ApplicationState::Background);
        app.terminate();
        return 0;
    }
    platform::RunLoop::main().runFor(options.settleSeconds);
    // Looked up again because app code ran while settling and may have changed the key window.
    auto window = platform::Window::keyWindow();
    if (!window) {
        std::cerr << "orvi-app: no key window to draw\n";
        return 1;
    }
    window->layoutIfNeeded();
    std::filesystem::path path(*options.snapshotPath);
    std::error_code ec;
    // A bare "out.png" has no parent to create, while "shots/out.png" creates "shots". The error
    // code keeps this from throwing; if the folder is missing, the write below reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (!platform::writeViewPng(*window, path.string(), 2.0)) {
        std::cerr << "orvi-app: cannot write " << path.string() << "\n";
        return 1;
    }
    app.terminate();
    return 0;
}

}  // namespace orvi
