// The chromium engine behind WebView: one headless Chromium per process, started on the first
// load and driven over its DevTools pipe (fds 3 and 4, NUL-framed JSON; no debugging port). Each
// web view is a target of its own; a reader thread parses what the browser writes and the main loop
// handles it in the order it came. platform/web/README.md has the mapping of each WebView call.
#pragma once

#include "platform/core/Tunables.h"
#include "platform/web/PageEngine.h"
#include "platform/web/WebViewTesting.h"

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
    // Pixels per point of the browser, its pages' emulated screens, their frames and screenshots,
    // whatever the screen's (D21: 3, the phone's; 2 waits on the pen's stroke). Taken at each start.
    double pixelScale = 3;
    double writeTimeoutSeconds = 5;  // a browser that takes no commands this long is dead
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
// The browser's proportional memory now (Pss: shared pages split among their sharers, so the parts
// add up to what the browser holds), by the kind of its processes; all zero without a browser.
// Reads /proc on the calling thread (a few milliseconds per process).
struct ChromiumMemory {
    struct Kind {
        int processes = 0;
        int64_t bytes = 0;
        int64_t megabytes() const { return bytes >> 20; }
    };
    Kind browser;    // the browser process itself
    Kind gpu;        // the compositor's GPU process (software GL), when it runs apart
    Kind network;    // the network service, when it runs apart
    Kind utilities;  // other services (storage, audio, decoders)
    Kind zygotes;    // the processes renderers are forked from
    Kind renderers;  // pages and frames of other sites, and a spare kept ready
    Kind other;
    Kind total;
};
ChromiumMemory chromiumMemory();
// Where a page's first paint went, for benchmarks: seconds from the page's opening (its target asked
// for, after a browser start it needed) to each stage of its last opening (0: not reached).
struct ChromiumPageStages {
    double browserStart = 0;  // a browser started for this page: the start itself (trust store, launch)
    double target = 0;        // the browser reported the page's target
    double attached = 0;      // its session attached
    double ready = 0;         // its set-up answered (events, bindings, scripts, emulation)
    double navigate = 0;      // its first navigation sent
    double committed = 0;     // the main frame's document committed
    double firstFrame = 0;    // the first screencast frame arrived (not yet decoded)
};
// The stages of the web view's page; none on the scripted engine or before its opening.
std::optional<ChromiumPageStages> chromiumPageStages(const WebView& web);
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

// One web view's page in the browser: the view's engine. Its target is opened on the first load,
// evaluate or posted message; until then it takes no touches and has no frame.
class ChromiumPage final : public PageEngine {
public:
    explicit ChromiumPage(PageEvents& view) : view_(view) {}
    ~ChromiumPage() override;

    void loadAsked(const std::string&) override {}
    void navigate(const Navigation& navigation) override;
    void reload(const Navigation& navigation) override;
    void goInHistory(const Navigation& navigation, int delta) override;
    void stop() override;
    void userScriptsDue(UserScriptInjectionTime) override {}  // the page runs its own
    void evaluate(const std::string& script, ScriptCompletion completion) override;
    void postMessage(const std::string& name, const Json& body, std::function<void(OpStatus)> done) override;
    void delivering(const std::string&, const Json&) override {}
    // Mouse events at that point (a move and a press, moves, a release).
    bool touch(TouchPhase phase, Point at) override;
    void insertText(const std::string& text, std::function<void(OpStatus)> done) override;
    void resize() override;
    // The page's latest frame over the bounds; before its first paint, nothing (the background).
    void draw(Canvas& canvas, const Rect& bounds) const override;
    // A screenshot of the page once it has handled the input sent to it and drawn two more
    // animation frames, at most `seconds`; a page that is not live gives none at once.
    OpStatus takeFreshFrame(double seconds) override;

    // ---- The test API's queries (WebViewTesting.h) -----------------------------------------------
    std::shared_ptr<Image> image() const;
    void findText(const std::string& text, std::function<void(std::optional<Point>)> done);
    void aimTap(const std::string& text, std::function<void(PageTapAim)> done);
    void confirmTap(const std::string& token, double seconds, std::function<void(PageTapOutcome)> done);
    std::vector<std::string> textNow(double seconds);
    std::optional<Rect> elementFrameNow(const std::string& text, double seconds);
    std::optional<PageLoadTimeout> loadTimedOut() const;

    // Engine internals (main thread).
    struct State;
    std::shared_ptr<State> state() const { return state_; }

private:
    State& page();  // opened on first use
    void mouse(const std::string& type, Point at);

    PageEvents& view_;
    std::shared_ptr<State> state_;
};
}  // namespace platform
