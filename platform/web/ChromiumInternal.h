// The chromium engine's own parts, shared by its sources and included by nothing else: the browser
// process (`chromium_detail::Browser`, ChromiumBrowser.cpp) and a web view's page in it
// (`ChromiumPage::State`: ChromiumPage.cpp, its navigations ChromiumNavigation.cpp, its input
// ChromiumInput.cpp, its pictures ChromiumPictures.cpp).
#pragma once

#include "platform/core/OwnedTimer.h"
#include "platform/core/SkippingClock.h"
#include "platform/web/ChromiumEngine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

class Browser {
public:
    using Reply = std::function<void(const Json& message)>;  // the whole reply: "result" or "error"

    static Browser& shared() {
        static Browser* browser = new Browser;  // never destroyed: the reader may still post at exit
        return *browser;
    }

    std::optional<std::string> ensureStarted();
    bool running() const { return pid_ > 0; }
    uint64_t generation() const { return generation_; }

    void send(std::string_view method, Json params, const std::string& session, Reply reply = nullptr);
    // Waits on the main thread for the reply, at most `seconds`. Events keep queueing meanwhile.
    std::optional<Json> sendAndWait(std::string_view method, Json params, const std::string& session,
                                    double seconds);
    // An input event for a page. It is in flight until the browser answers, which it does once the
    // page's renderer has handled it.
    void sendInput(Json params, const std::string& session);
    // Waits on the main thread, at most `seconds`, until no input event of `session` is in flight.
    bool waitForInput(const std::string& session, double seconds);

    void addSession(const std::string& id, const std::shared_ptr<ChromiumPage::State>& page, bool main);
    void removeSession(const std::string& id) { sessions_.erase(id); }
    void addPage(const std::shared_ptr<ChromiumPage::State>& page) { pages_.push_back(page); }
    int livePages();
    void stop(const std::string& reason);

    ChromiumStatus status();
    pid_t exitPid() const { return exitPid_; }
    void clearData(std::function<void()> completion);

private:
    struct Session {
        std::weak_ptr<ChromiumPage::State> page;
        bool main = false;
    };
    void readerLoop(int fd, uint64_t generation, std::size_t maxFrameBytes);
    void settleInput(const Json& message);
    void dispatch(uint64_t generation, Json message);
    void died(uint64_t generation, const std::string& reason);
    bool writeAll(const std::string& data);
    void reap();
    bool anyPageBusy();

    pid_t pid_ = -1;
    int writeFd_ = -1;
    uint64_t generation_ = 0;
    uint64_t starts_ = 0;
    uint64_t nextId_ = 1;
    bool probeAdded_ = false;
    int profileLockFd_ = -1;
    std::string profile_, log_;
    std::map<uint64_t, Reply> replies_;
    std::map<std::string, Session> sessions_;
    std::vector<std::weak_ptr<ChromiumPage::State>> pages_;

    std::mutex syncMu_;
    std::condition_variable syncCv_;
    std::map<uint64_t, std::optional<Json>> syncWaits_;
    std::map<uint64_t, std::string> inputsInFlight_;  // command id → session
    std::atomic<pid_t> exitPid_{-1};                  // read by the exit handler
};

}  // namespace chromium_detail

// ---- A page -------------------------------------------------------------------------------------

struct ChromiumPage::State : std::enable_shared_from_this<ChromiumPage::State> {
    using Op = std::function<void(const std::optional<std::string>& error)>;
    struct Eval {
        ScriptCompletion done;
        std::unique_ptr<OwnedTimer> timer;
        chromium_detail::Work work;
    };

    std::weak_ptr<View> view;
    uint64_t generation = 0;
    bool attaching = false, attached = false, closed = false;
    std::string targetId, sessionId;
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
    std::atomic<int> framesOutstanding{0};
    bool payloadWarned = false;
    bool buttonDown = false;  // between a press and its release
    // Clicks the tap watches saw (ChromiumInput.cpp): token → {"hit": …, "what": …}.
    std::map<std::string, Json> tapsSeen;
    uint64_t nextTapToken = 1;
    std::string language;       // the Accept-Language last set on the page (ChromiumQueries.cpp)
    bool loadTimedOut = false;  // the last navigation ran past the time-out (ChromiumNavigation.cpp)
    bool alertOpen = false;     // the page waits for an alert's completion (its scripts answer nothing)
    std::string userScriptSignature;
    std::vector<std::string> userScriptIds;
    uint64_t boundsObserver = 0;

    WebView* webView() {
        auto v = view.lock();
        return v ? static_cast<WebView*>(v.get()) : nullptr;
    }
    bool live() const { return attached && generation == chromium_detail::Browser::shared().generation(); }
    void whenAttached(Op op);
    void attach();
    void setUp(std::function<void()> ready);
    void applyMetrics();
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
    void terminated(bool failPending, const std::string& why);
    void startNavTimer(uint64_t id);
    void close();
};

}  // namespace platform
