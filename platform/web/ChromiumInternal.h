// The chromium engine's own parts, shared by its sources and included by nothing else: the browser
// (`chromium_detail::Browser`: its process ChromiumProcess.cpp, its pipe ChromiumBrowser.cpp, the
// watches over its processes' memory, CPU time and answers ChromiumWatches.cpp) and a web view's page
// in it (`ChromiumPage::State`: ChromiumPage.cpp, its navigations ChromiumNavigation.cpp, its input
// ChromiumInput.cpp, its pictures ChromiumPictures.cpp).
#pragma once

#include "platform/core/OwnedTimer.h"
#include "platform/core/SequenceChecker.h"
#include "platform/core/SkippingClock.h"
#include "platform/web/ChromiumEngine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

namespace chromium_detail {

constexpr std::string_view kTag = "WebView";
constexpr const char* kStoppedByTheApp = "stopped by the app";  // no fault: logged as information
// A script function: the innermost element of the page whose rendered text shows `text` and that
// has a box (the last such in document order), or null.
constexpr const char* kInnermostShowing = R"JS(((text) => {
  let best = null;
  const walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_ELEMENT);
  for (let e = walker.currentNode; e; e = walker.nextNode()) {
    const shown = (e.innerText !== undefined ? e.innerText : e.textContent) || '';
    if (!shown.includes(text)) continue;
    const r = e.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) best = e;
  }
  return best;
}))JS";

// A script function: a rectangle of the page's layout viewport (CSS pixels, as
// getBoundingClientRect gives it) in the view's points. A page without a viewport tag is laid out
// wider than its view and drawn scaled down (the visual viewport's scale), and input goes to the
// view's points.
constexpr const char* kInView = R"JS(((r) => {
  const v = window.visualViewport;
  const s = v && v.scale > 0 ? v.scale : 1, dx = v ? v.offsetLeft : 0, dy = v ? v.offsetTop : 0;
  return {x: (r.x - dx) * s, y: (r.y - dy) * s, width: (r.width || 0) * s, height: (r.height || 0) * s};
}))JS";

// The binding through which a tap's watch reports the click it saw (ChromiumInput.cpp).
constexpr const char* kTapBinding = "__orviTapSeen";

// The real work the skipping clock waits for: a token held from a request until its answer.
struct WorkToken {
    WorkToken() { RealWork::begin(); }
    ~WorkToken() { RealWork::end(); }
    WorkToken(const WorkToken&) = delete;
    WorkToken& operator=(const WorkToken&) = delete;
};
using Work = std::shared_ptr<WorkToken>;
Work realWork();

double monotonicSeconds();

// ---- The browser --------------------------------------------------------------------------------

// The bounds the process watch holds the browser's group to, read at the browser's start.
struct ProcessBounds {
    double interval = 0.5;
    int64_t rendererCeilingMB = 0, groupCeilingMB = 0;  // 0: none
    int maxRenderers = 0;                               // 0: no cap
    double cpuWindow = 10, cpuCores = 0;                // 0 cores: no bound
    static ProcessBounds current();
};

class Browser {
public:
    using Reply = std::function<void(const Json& message)>;  // the whole reply: "result" or "error"

    static Browser& shared() {
        static Browser* browser = new Browser;  // never destroyed: the reader may still post at exit
        return *browser;
    }

    // The browser's process (ChromiumProcess.cpp), on the main thread: its members are the main
    // loop's, and a start or an end from another thread would race the pipe's dispatch over them.
    // Starts a browser when none runs: its error, or none. After the engine gave up restarting
    // browsers that died on their own, it answers the reason at once (no log line) until a pause
    // has passed; then one start is tried.
    std::optional<std::string> ensureStarted();
    // True when a start must wait its back-off (browsers died on their own within the last minute):
    // `retry` runs on the main loop once it is over. False when ensureStarted may be called now.
    bool postponeStart(std::function<void()> retry);
    bool running() const { return pid_ > 0; }
    uint64_t generation() const { return generation_; }

    void send(std::string_view method, Json params, const std::string& session, Reply reply = nullptr);
    // A cheap script in a page's main frame, whose answer the reader thread notes itself (a main
    // loop running late cannot make a page that answered look hung). Its id, 0 without a browser.
    uint64_t ping(const std::string& session);
    bool answered(uint64_t ping);
    void forgetPing(uint64_t ping);
    // Waits on the main thread for the reply, at most `seconds`. Events keep queueing meanwhile.
    std::optional<Json> sendAndWait(std::string_view method, Json params, const std::string& session,
                                    double seconds);
    // An input event for a page. It is in flight until the browser answers, which it does once the
    // page's renderer has handled it. The browser takes a renderer's input and its scripts on paths
    // of their own, so a script (or typed text) sent while input of the page is in flight waits
    // until that input is handled: a script evaluated after a drag sees the whole drag, as it does
    // on the platform's engine. Input sent while scripts wait goes after them.
    void sendInput(Json params, const std::string& session);
    // Waits on the main thread, at most `seconds`, until no input event of `session` is in flight.
    bool waitForInput(const std::string& session, double seconds);
    // The browser's screens have the engine's pixel scale (ChromiumTunables::pixelScale, taken at
    // each start), so a page's emulated scale is the browser's own and a screenshot need not
    // change it.
    std::string pixelScaleFlag();
    double pixelScale() const { return pixelScale_; }

    void addSession(const std::string& id, const std::shared_ptr<ChromiumPage::State>& page, bool main);
    void removeSession(const std::string& id) {
        sessions_.erase(id);
        dropHeld(id);
    }
    void addPage(const std::shared_ptr<ChromiumPage::State>& page) { pages_.push_back(page); }
    int livePages();
    void stop(const std::string& reason);

    ChromiumStatus status();
    pid_t exitPid() const { return exitPid_; }
    void clearData(std::function<void()> completion);
    void forgetHistory();
    void removeTemporaryFiles();
    // The crash reports of renderers the engine ended itself (they hold the pages' memory).
    void removeCrashReports();

private:
    struct Session {
        std::weak_ptr<ChromiumPage::State> page;
        bool main = false;
    };
    void readerLoop(int fd, uint64_t generation, std::size_t maxFrameBytes);
    void settleInput(const Json& message);
    void dispatch(uint64_t generation, Json message);
    // `byTheApp`: ended by the app (stop), not counted against the restarts.
    void died(uint64_t generation, const std::string& reason, bool byTheApp = false);
    bool writeAll(const std::string& data);
    std::optional<std::string> launch();
    void reap();
    // A browser that died on its own: counted, and past the restarts a minute allows, the engine
    // gives up (one log line with the browser's own last words).
    void noteDeath(const std::string& reason);
    void forgetDeaths();
    void endBackOff();
    bool anyPageBusy();
    // Holds the browser's process group to its bounds of memory, CPU time and renderers (web.bounds).
    void watchProcesses(pid_t group, uint64_t generation, ProcessBounds bounds);
    void tooManyRenderers(int renderers, int cap);  // main loop: the page of the most frames is closed
    void watchPages(uint64_t generation, double interval);
    void checkPages();
    void writeCommand(uint64_t id, std::string_view method, Json params, const std::string& session);
    void writeInput(uint64_t id, Json params, const std::string& session);
    bool inputInFlight(const std::string& session);
    bool inputInFlightLocked(const std::string& session) const;  // syncMu_ held
    // Sends what waits for the session's input, up to the first script behind input still in flight.
    void releaseHeld(const std::string& session);
    // A session that is gone: what waited for it is answered with an error.
    void dropHeld(const std::string& session);

    pid_t pid_ = -1;
    int writeFd_ = -1;
    uint64_t generation_ = 0;
    uint64_t starts_ = 0;
    uint64_t nextId_ = 1;
    double pixelScale_ = 0;
    bool probeAdded_ = false;
    int profileLockFd_ = -1;
    std::string profileBase_;  // the folder whose profile.lock profileLockFd_ holds
    // temporary_: its cache and crash reports under the home; runtime_: its TMPDIR (the singleton's
    // socket), a private folder in the system's temporary folder, short whatever the home.
    std::string profile_, log_, temporary_, runtime_;
    long logOffset_ = 0;  // the log's size when the browser started: what follows is its own

    // The browser's tables (sessions, replies, pages, what waits for input) and its process are the
    // main loop's: the reader and the watches only post to it. Checked where a call from another
    // thread would race the dispatch (always on, whatever the build).
    ThreadAffinity mainThread_{ThreadAffinity::Bind::FirstUse};
    std::deque<double> deaths_;  // when browsers died on their own, within the last minute (real time)
    double gaveUpAt_ = 0;        // when the engine gave up starting browsers (0: it starts them)
    std::string gaveUpWhy_;
    bool onTrial_ = false;  // the one start after a pause: should it die, the engine gives up again
    // Pages waiting out a back-off, and the wait (real work for the skipping clock while it lasts).
    std::vector<std::function<void()>> afterBackOff_;
    uint64_t backOffSeq_ = 0;
    Work backOffWork_;
    std::atomic<uint64_t> watched_{0};  // the browser the memory and page watchers watch; 0: none
    std::atomic<bool> checkQueued_{false};
    // What the last scan of the process group found (ChromiumStatus).
    std::atomic<int> renderers_{0};
    std::atomic<int64_t> groupBytes_{0};
    std::atomic<double> busiestCores_{0};
    // The cap of renderers: a close is asked at most once at a time, and not again for a while after
    // one (its renderers take a moment to end).
    std::atomic<bool> capQueued_{false};
    std::atomic<double> capClosedAt_{0};
    bool capUnblamedSaid_ = false;  // main loop
    std::map<uint64_t, Reply> replies_;
    std::map<std::string, Session> sessions_;
    struct Held {
        uint64_t id = 0;
        std::string method;  // empty: an input event
        Json params;
    };
    std::map<std::string, std::deque<Held>> held_;  // session → what waits for its input, in order
    std::vector<std::weak_ptr<ChromiumPage::State>> pages_;

    std::mutex syncMu_;
    std::condition_variable syncCv_;
    std::map<uint64_t, std::optional<Json>> syncWaits_;
    std::map<uint64_t, std::string> inputsInFlight_;  // command id → session
    std::set<uint64_t> pingsOut_;                     // pings not answered yet
    std::atomic<pid_t> exitPid_{-1};                  // read by the exit handler
};

}  // namespace chromium_detail

// ---- A page -------------------------------------------------------------------------------------

struct ChromiumPage::State : std::enable_shared_from_this<ChromiumPage::State> {
    using Op = std::function<void(const OpStatus& attached)>;
    struct Eval {
        ScriptCompletion done;
        std::unique_ptr<OwnedTimer> timer;
        chromium_detail::Work work;
    };

    PageEvents* events = nullptr;  // the view's; null once the page is closed
    uint64_t generation = 0;
    bool attaching = false, attached = false, closed = false;
    std::string targetId, sessionId;
    Json windowId;  // the page's own window, as the browser names it once the page is set up
    std::vector<Op> waiting;
    std::map<std::string, std::string> contextFrames;  // "session:context id" → frame id
    std::map<std::string, std::string> frameUrls;      // frame id → address
    std::set<std::string> childSessions;
    std::map<std::string, std::string> loaderErrors;  // loader id → network error
    std::string lastRequestReason;
    std::string navLoader;
    uint64_t navId = 0;
    OwnedTimer navTimer;
    std::map<uint64_t, Eval> evals;
    uint64_t nextEval = 1;
    uint64_t frameSeq = 0, shownSeq = 0;
    double lastFrameAt = 0;
    std::atomic<int> framesOutstanding{0};  // screencast frames whose acknowledgement waits
    // The newest screencast frame as the browser sent it (base64 PNG), not decoded yet (0: none).
    std::string encodedFrame;
    uint64_t encodedSeq = 0;
    bool payloadWarned = false;
    bool buttonDown = false;  // between a press and its release
    // The page's scale in its view (the visual viewport's): below 1 for a page without a viewport
    // tag, laid out wider than its view. Input goes to the page in its CSS pixels, a touch at a
    // view's point to what the page draws there (ChromiumInput.cpp); taken from the page's layout
    // at each load.
    double pageScale = 1;
    void notePageScale(double scale) {
        if (scale > 0 && scale < 100) pageScale = scale;
    }
    void refreshPageScale();  // asks the page's layout (ChromiumPage.cpp)
    // Clicks the tap watches saw (ChromiumInput.cpp): token → {"hit": …, "what": …}.
    std::map<std::string, Json> tapsSeen;
    uint64_t nextTapToken = 1;
    std::string language;  // the Accept-Language last set on the page (ChromiumQueries.cpp)
    // The last navigation ran past the time-out (ChromiumNavigation.cpp): its limit and address.
    std::optional<PageLoadTimeout> loadTimedOut;
    std::shared_ptr<Image> image;  // the page's latest frame decoded (ChromiumPictures.cpp)
    // The page's latest frame: the newest screencast frame, decoded now if it is newer than `image`.
    std::shared_ptr<Image> latestImage();
    bool alertOpen = false;  // the page waits for an alert's completion (its scripts answer nothing)
    std::string userScriptSignature;
    std::vector<std::string> userScriptIds;

    // Where its last opening's time went (ChromiumPageStages), from `openedAt`.
    ChromiumPageStages stages;
    double openedAt = 0;
    void noteStage(double ChromiumPageStages::*stage) {
        if (openedAt > 0 && stages.*stage == 0)
            stages.*stage = chromium_detail::monotonicSeconds() - openedAt;
    }

    PageEvents* webView() { return events; }
    bool live() const { return attached && generation == chromium_detail::Browser::shared().generation(); }
    void whenAttached(Op op);
    void attach();
    void setUp(std::function<void()> ready);
    void applyMetrics();
    Json appliedMetrics;  // the view's size applyMetrics last saw
    void applyNewMetrics() {
        if (metrics() != appliedMetrics) applyMetrics();
    }
    void setUpChild(const std::string& child);
    void syncUserScripts();
    // The app's language ("appLanguage") for the page's later loads: the user agent override with
    // its Accept-Language and navigator.language, set again when the language changed.
    Json userAgentOverride();
    void syncLanguage();
    void tapSeen(const Json& params);
    Json metrics();
    void onEvent(const std::string& method, const Json& params, const std::string& session, bool mainSession);
    void mainFrameNavigated(const Json& frame);
    void requestPaused(const Json& params);
    void bindingCalled(const Json& params, const std::string& session, bool mainSession);
    void dialog(const Json& params);
    void screencastFrame(const Json& params);
    void finishEvals(int64_t code, const std::string& why);
    // The page's renderer or browser is gone. `failPending`: its target too (a load the app started
    // goes once more to the next browser when `mayLoadAgain`).
    void terminated(bool failPending, const std::string& why, bool mayLoadAgain = true);
    // Whether the page's renderer still answers (ChromiumWatches.cpp): a ping always out, and a
    // page that has answered nothing for `bound` seconds is ended.
    void checkAnswering(double now, double bound);
    void endUnanswering(double silentFor, double bound, bool navigating);
    void closeUnanswering();
    // Its target is closed (its renderers go with it) and the page terminated; its next load opens
    // a new target.
    void closePage(const std::string& why);
    uint64_t pingId = 0;
    double pingSentAt = 0;
    double endingSince = 0;      // when its renderer was asked to end (0: not)
    double navigatingSince = 0;  // a main-frame navigation under way since (0: none)
    int deciding = 0;            // navigations of the page's own the navigation delegate decides
    bool rendererGone = false;   // crashed or ended, until its next document commits
    void startNavTimer(uint64_t id);
    void startLoad(const Navigation& navigation, int historyDelta, bool byAddress);
    bool willLoadAgain();
    void loadAgain();
    uint64_t loadingAgain = 0;       // the load going once more to the next browser
    std::set<uint64_t> loadedAgain;  // loads that went once more already
    void close();
};

}  // namespace platform
