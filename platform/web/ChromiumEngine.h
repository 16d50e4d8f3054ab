// The chromium engine behind WebView: one headless Chromium per process, started on the first
// load and driven over its DevTools pipe (fds 3 and 4, NUL-framed JSON; no debugging port). Each
// web view is a target of its own; a reader thread parses what the browser writes and the main loop
// handles it in the order it came. platform/web/README.md has the mapping of each WebView call.
#pragma once

#include "platform/core/Tunables.h"
#include "platform/web/WebView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Bounds and time-outs of the engine; tests shorten them or point `executable` at a browser of
// their own.
struct ChromiumTunables : Tunables<ChromiumTunables> {
    std::string executable = "chromium";     // a name looked up on PATH, or a path
    double navigationTimeoutSeconds = 30;    // a navigation that has not finished fails with -1001
    double evaluateTimeoutSeconds = 10;      // a script running longer is stopped (WKErrorDomain 1)
    double pageHangSeconds = 10;             // a page that answers nothing this long is ended (0: never)
    std::size_t maxPayloadBytes = 1u << 20;  // an evaluate result or a page message, as JSON
    std::size_t maxFrameBytes = 64u << 20;   // one message of the browser (screenshots included)
    int maxPages = 16;                       // live pages; a load past them fails
    double frameIntervalSeconds = 0.1;       // at most one drawn frame per page in this time
    double writeTimeoutSeconds = 5;          // a browser that takes no commands this long is dead
    // Every this often the browser's processes are held to their bounds: a renderer's resident memory
    // against "web"."rendererMemoryMB", the group's proportional memory against
    // "web"."browserMemoryMB", each renderer's CPU time and the number of renderers.
    double memoryCheckSeconds = 0.5;
    // Renderers; past them the page whose frames of other sites hold the most is closed (0: no cap).
    int maxRenderers = 40;
    // A renderer that used more cores than this on average over the window is ended (0: never).
    double rendererCpuWindowSeconds = 10;
    double rendererCpuCores = 2;
    double freshFrameSeconds = 10;  // a picture of a view waits this long for each page's paint
    // Browsers that die on their own: the first restart within a minute is at once, each further one
    // waits this long, doubled each time; past `maxRestartsPerMinute` the engine starts none and every
    // load fails at once until a load `restartPauseSeconds` after it gave up, which tries one start.
    double restartBackOffSeconds = 0.5;
    int maxRestartsPerMinute = 5;
    double restartPauseSeconds = 60;
    std::string userAgent =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Mobile/15E148";
};

// What the engine's browser is doing, for tests and benchmarks (main thread).
struct ChromiumStatus {
    bool running = false;
    pid_t pid = -1;       // the browser; its process group has the same number
    uint64_t starts = 0;  // browsers started by this process
    int livePages = 0;
    std::string profilePath;  // the browser's profile (its working folder too)
    std::string logPath;      // its stderr
    // What the last scan of its process group found: renderers running, the group's proportional
    // memory, and the most cores a renderer used over the CPU window.
    int renderers = 0;
    int64_t groupMemoryMB = 0;
    double busiestRendererCores = 0;
};
ChromiumStatus chromiumStatus();
// Clears the pages' cookies, caches and storage (WebsiteDataStore::removeDataOfTypes).
void clearChromiumData(std::function<void()> completion);
// Forgets the addresses of the pages shown (sign-out): the browser keeps no history; its cache is
// cleared, and a profile left by an earlier browser loses its address-keyed files.
void forgetChromiumHistory();
// Ends the browser now (every page terminates); the next load starts a new one, also after the
// engine gave up restarting browsers that died on their own.
void stopChromium();
// At the app's start: removes what the browsers of this home's processes that no longer run left
// behind (their temporary folders and profiles under Library/WebEngine, their private folders in the
// system's temporary folder), never what a running process holds. The work runs on the global pool;
// `done`, if given, runs on the main loop with the paths removed.
void sweepChromiumLeftovers(std::function<void(std::vector<std::string> removed)> done = nullptr);

// One web view's page in the browser. Made by the view on its first load or evaluate.
class ChromiumPage : public std::enable_shared_from_this<ChromiumPage> {
public:
    explicit ChromiumPage(WebView& view);
    ~ChromiumPage();

    // Starts the navigation the view has already let through its policy and rules.
    // `historyDelta` is -1 / +1 for back / forward, 0 for a reload, otherwise unused.
    void navigate(const Navigation& navigation, int historyDelta);
    void stop();
    void evaluate(const std::string& script, ScriptCompletion completion);
    void postMessage(const std::string& name, const Json& body, std::function<void(bool)> done);
    bool takeFreshFrame(double seconds);
    // A mouse event at a point of the view ("mousePressed", "mouseMoved", "mouseReleased").
    void mouse(const std::string& type, Point at);
    void insertText(const std::string& text, std::function<void(bool)> done);
    void resize();

    // Engine internals (main thread).
    struct State;
    std::shared_ptr<State> state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
