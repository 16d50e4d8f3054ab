/*
 * Shows web pages in a WebView by driving one headless Chromium process over a pair of pipes with
 * the DevTools protocol. The shared Browser starts the process, numbers commands and routes
 * answers and events; a State per page opens a target in it, queues operations until that target
 * is set up, and turns events into calls on the view. A reader thread parses the pipe and posts to
 * the main loop, where the page state lives; what both threads touch is atomic or under syncMu_. A
 * generation number ties ids, sessions and late callbacks to the process they came from. Callbacks
 * hold pages weakly and look them up again when they run.
 */
#include "platform/web/ChromiumEngine.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/OwnedTimer.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SkippingClock.h"
#include "platform/core/Thread.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/web/DevToolsPipe.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/close_range.h>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <poll.h>
#include <set>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr std::string_view kTag = "WebView";
// The script in kShim spells this name out, so the two must be changed together.
constexpr const char* kBridge = "__orviBridge";

// window.webkit.messageHandlers.NAME.postMessage(body) in every frame, through the binding, which
// the page cannot reach itself once this has run (it is taken off the global object). A page
// cannot open windows.
constexpr const char* kShim = R"JS((() => {
  const bridge = globalThis.__orviBridge;
  if (typeof bridge !== 'function') return;
  try { delete globalThis.__orviBridge; } catch (e) {}
  const poster = (name) => Object.freeze({ postMessage(body) {
    const text = JSON.stringify(body === undefined ? null : body);
    bridge(JSON.stringify([name, text === undefined ? 'null' : text]));
  }});
  const handlers = new Proxy({}, { get: (_, name) => typeof name === 'string' ? poster(name) : undefined });
  try {
    Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: handlers }),
                                              configurable: false, writable: false });
  } catch (e) {}
  window.open = () => null;
})();)JS";

// The real work the skipping clock waits for: a token held from a request until its answer.
struct WorkToken {
    WorkToken() { RealWork::begin(); }
    ~WorkToken() { RealWork::end(); }
    // A copy would call end twice for one begin; sharing goes through the Work pointer instead.
    WorkToken(const WorkToken&) = delete;
    WorkToken& operator=(const WorkToken&) = delete;
};
using Work = std::shared_ptr<WorkToken>;
// Copies of the pointer share one token, so the work ends when the last copy goes, also when a
// callback that captured it is destroyed without having run.
Work realWork() {
    return std::make_shared<WorkToken>();
}

// The steady clock does not jump when the wall clock is set, so deadlines computed from it stay
// right.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// EVP_DecodeBlock yields 3 bytes for every 4 characters and counts the padding as bytes, so the
// padding is taken off afterwards: "TQ==" decodes to 3 bytes, 2 of them padding, which leaves the
// single byte "M". Empty text, a length that is not a multiple of 4 and invalid characters all
// give an empty string.
std::string base64Decode(std::string_view text) {
    std::string out((text.size() + 3) / 4 * 3, '\0');
    if (text.empty() || text.size() % 4 != 0) return {};
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad =
        text.size() >= 2 && text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// The JSON form brings its own quotes and escapes, so the text can be pasted into a script as a
// literal whatever it contains.
std::string jsString(const std::string& text) {
    return dumpJson(Json(text));
}

// A name with a slash is tested as it stands and not searched for. Otherwise the first executable
// match along PATH wins, with a fixed list when PATH is unset or empty. The result is empty when
// nothing is found.
std::string findExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry would mean the current directory to a shell; it is passed over here.
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Runs a tool to its end with its output to `logFd`; its exit status, or -1.
int runTool(const std::vector<std::string>& args, int logFd) {
    std::string exe = findExecutable(args[0]);
    if (exe.empty()) return -1;
    // The arguments are laid out before the fork, because the child of a threaded process may not
    // allocate. The pointers lead into args, which outlives the exec.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        // dup2 gives a descriptor without the close-on-exec flag, so the tool keeps 0, 1 and 2
        // while the originals close by themselves.
        if (devNull >= 0) dup2(devNull, 0);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        execv(exe.c_str(), argv.data());
        // _exit skips the exit handlers inherited from the app, which would otherwise run in the
        // child, killOnExit among them.
        _exit(127);
    }
    if (devNull >= 0) close(devNull);
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit status and counts as -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The CAs of the app's bundle, trusted by the browser through the NSS database of its private home.
void setUpTrust(const std::filesystem::path& home, int logFd) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path nss = home / ".pki" / "nssdb";
    // The database is built anew at each start of the browser, so a certificate taken out of the
    // bundle does not stay trusted.
    fs::remove_all(nss, ec);
    fs::create_directories(nss, ec);
    const std::string bundle = Settings::shared().string("net", "caBundle");
    if (bundle.empty()) return;  // the system's roots only
    std::ifstream in(bundle);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) {
        logError(kTag, "the CA bundle {} cannot be read; pages of its servers are not trusted", bundle);
        return;
    }
    const std::string db = "sql:" + nss.string();
    if (runTool({"certutil", "-N", "-d", db, "--empty-password"}, logFd) != 0) {
        logError(kTag,
                 "certutil (Debian package libnss3-tools) could not make the browser's certificate "
                 "database; pages of the CA bundle's servers are not trusted");
        return;
    }
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
    size_t at = 0;
    int n = 0;
    // Walks the bundle block by block; text between blocks is ignored and a block without its end
    // marker stops the walk. One certificate that cannot be added is logged and the rest are still
    // tried.
    while ((at = text.find(kBegin, at)) != std::string::npos) {
        auto end = text.find(kEnd, at);
        if (end == std::string::npos) break;
        end += kEnd.size();
        const fs::path pem = home / fmt::format("ca-{}.pem", n);
        std::ofstream(pem) << text.substr(at, end - at) << '\n';
        // In "C,," the first field makes the certificate a trusted authority for TLS servers; the
        // empty second and third fields give it no trust for mail or code signing.
        if (runTool({"certutil", "-A", "-d", db, "-n", fmt::format("orvi-ca-{}", n), "-t", "C,,", "-i",
                     pem.string()},
                    logFd) != 0) {
            logError(kTag, "certutil could not add certificate {} of {}", n, bundle);
        }
        fs::remove(pem, ec);
        // The number goes into both the file name and the nickname, so certificates of one bundle
        // do not replace one another in the database.
        ++n;
        at = end;
    }
}

// Network errors of the engine, as the platform's URL error codes.
int64_t urlErrorCode(std::string_view netError) {
    struct Row {
        std::string_view prefix;
        int64_t code;
    };
    // The first matching prefix wins, so a specific row must stand above a general one.
    // "net::ERR_CERT_DATE_INVALID" stops at its own row, while "net::ERR_CERT_AUTHORITY_INVALID"
    // runs on to "net::ERR_CERT_" and counts as untrusted.
    static constexpr Row rows[] = {
        {"net::ERR_ABORTED", kURLErrorCancelled},
        {"net::ERR_BLOCKED_BY_CLIENT", kURLErrorCancelled},
        {"net::ERR_CONNECTION_TIMED_OUT", kURLErrorTimedOut},
        {"net::ERR_TIMED_OUT", kURLErrorTimedOut},
        {"net::ERR_INVALID_URL", kURLErrorBadURL},
        {"net::ERR_UNKNOWN_URL_SCHEME", kURLErrorUnsupportedURL},
        {"net::ERR_DISALLOWED_URL_SCHEME", kURLErrorUnsupportedURL},
        {"net::ERR_NAME_NOT_RESOLVED", kURLErrorCannotFindHost},
        {"net::ERR_NAME_RESOLUTION_FAILED", kURLErrorCannotFindHost},
        {"net::ERR_CONNECTION_REFUSED", kURLErrorCannotConnectToHost},
        {"net::ERR_CONNECTION_FAILED", kURLErrorCannotConnectToHost},
        {"net::ERR_ADDRESS_UNREACHABLE", kURLErrorCannotConnectToHost},
        {"net::ERR_CONNECTION_CLOSED", kURLErrorNetworkConnectionLost},
        {"net::ERR_CONNECTION_RESET", kURLErrorNetworkConnectionLost},
        {"net::ERR_EMPTY_RESPONSE", kURLErrorNetworkConnectionLost},
        {"net::ERR_INTERNET_DISCONNECTED", kURLErrorNotConnectedToInternet},
        {"net::ERR_FILE_NOT_FOUND", kURLErrorFileDoesNotExist},
        {"net::ERR_CERT_DATE_INVALID", kURLErrorServerCertificateHasBadDate},
        {"net::ERR_CERT_", kURLErrorServerCertificateUntrusted},
        {"net::ERR_SSL_", kURLErrorSecureConnectionFailed},
    };
    for (const auto& r : rows) {
        if (netError.substr(0, r.prefix.size()) == r.prefix) return r.code;
    }
    return kURLErrorUnknown;
}

// The message of a protocol error reply.
std::string replyError(const Json& reply) {
    const Json error = reply.value("error", Json::object());
    // Calling value on something that is not an object would throw, hence the test. A reply
    // without an error gives an empty string.
    return error.is_object() ? error.value("message", "") : std::string();
}

// An empty error text matches no row of the table, so it becomes kURLErrorUnknown with a general
// sentence in place of the engine's text.
WebError navigationError(const std::string& netError, const std::string& url) {
    return WebError::url(urlErrorCode(netError), netError.empty() ? "the page could not be loaded" : netError,
                         url);
}

}  // namespace

// ---- The browser --------------------------------------------------------------------------------

namespace {

// Apart from exitPid_ and the members used under syncMu_, the state belongs to the main thread.
// The process lives from ensureStarted, which sets pid_, to reap, which puts it back to -1, and a
// positive pid_ is the test for a running browser throughout.
class Browser {
public:
    using Reply = std::function<void(const Json& message)>;  // the whole reply: "result" or "error"

    static Browser& shared() {
        static Browser* browser = new Browser;  // never destroyed: the reader may still post at exit
        return *browser;
    }

    // Gives nothing on success, also when the browser already runs, and otherwise a text fit to
    // show to the user.
    std::optional<std::string> ensureStarted();
    bool running() const { return pid_ > 0; }
    uint64_t generation() const { return generation_; }

    // The reply runs on the main loop. It is also called, with an "error" object, when no browser
    // runs or when the browser dies first, so it must look for "result" before using it.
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
    // The page is held weakly, so the table does not keep a dropped page alive; `main` tells the
    // page's own session from those of its out-of-process frames.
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
    // Raised at each start and again at each death, so a number noted while a browser ran matches
    // no later one.
    uint64_t generation_ = 0;
    uint64_t starts_ = 0;
    // Counts on across restarts. It starts at 1, which leaves 0 free for dispatch to use as an id
    // that matches nothing.
    uint64_t nextId_ = 1;
    bool probeAdded_ = false;
    // Stays open for as long as the app runs, since closing it would give up the lock on the
    // shared profile.
    int profileLockFd_ = -1;
    std::string profile_, log_;
    std::map<uint64_t, Reply> replies_;
    std::map<std::string, Session> sessions_;
    std::vector<std::weak_ptr<ChromiumPage::State>> pages_;

    std::mutex syncMu_;
    std::condition_variable syncCv_;
    // An entry means that sendAndWait is waiting for this id; its value stays empty until the
    // reader puts the answer in.
    std::map<uint64_t, std::optional<Json>> syncWaits_;
    std::map<uint64_t, std::string> inputsInFlight_;  // command id → session
    std::atomic<pid_t> exitPid_{-1};                  // read by the exit handler
};

}  // namespace

// ---- A page -------------------------------------------------------------------------------------

struct ChromiumPage::State : std::enable_shared_from_this<ChromiumPage::State> {
    using Op = std::function<void(const std::optional<std::string>& error)>;
    // A running script. The answer, the timeout and finishEvals compete for the entry: whoever
    // takes it out of `evals` calls `done`, and the others then find nothing. Dropping the entry
    // also releases its hold on the skipping clock.
    struct Eval {
        ScriptCompletion done;
        std::unique_ptr<OwnedTimer> timer;
        Work work;
    };

    std::weak_ptr<View> view;
    // The browser that the ids below belong to. Once it differs from the browser's own number,
    // they are meaningless.
    uint64_t generation = 0;
    // `attaching` holds from attach until the last set-up answer, `attached` from then on;
    // `closed` is final.
    bool attaching = false, attached = false, closed = false;
    // The event handlers also use targetId as the id of the page's main frame, which is how a page
    // target names it.
    std::string targetId, sessionId;
    std::vector<Op> waiting;
    // The session is part of the key because different sessions can use the same context id.
    std::map<std::string, std::string> contextFrames;  // "session:context id" → frame id
    std::map<std::string, std::string> frameUrls;      // frame id → address
    std::set<std::string> childSessions;
    std::map<std::string, std::string> loaderErrors;  // loader id → network error
    // Noted when the page asks for a navigation and used up by the paused request that follows it.
    std::string lastRequestReason;
    // The loader of the navigation the view is waiting for, empty until the engine names it.
    // Events of another loader belong to an earlier document and are ignored.
    std::string navLoader;
    uint64_t navId = 0;
    OwnedTimer navTimer;
    std::map<uint64_t, Eval> evals;
    uint64_t nextEval = 1;
    // Frames are numbered on arrival but decoded in parallel, so they can finish out of order;
    // shownSeq keeps an older picture from replacing a newer one.
    uint64_t frameSeq = 0, shownSeq = 0;
    double lastFrameAt = 0;
    // Frames received and not yet back on the main loop; while there are some, anyPageBusy reports
    // real work.
    std::atomic<int> framesOutstanding{0};
    bool payloadWarned = false;
    bool buttonDown = false;  // between a press and its release
    // The script set last sent to the browser, compared so that an unchanged set is not sent again
    // before each navigation.
    std::string userScriptSignature;
    std::vector<std::string> userScriptIds;
    uint64_t boundsObserver = 0;

    WebView* webView() {
        auto v = view.lock();
        return v ? static_cast<WebView*>(v.get()) : nullptr;
    }
    // Comparing generations makes a page of a dead browser count as not live even before it has
    // been told of the death.
    bool live() const { return attached && generation == Browser::shared().generation(); }
    void whenAttached(Op op);
    void attach();
    void setUp(std::function<void()> ready);
    void applyMetrics();
    void setUpChild(const std::string& child);
    void syncUserScripts();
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

// ---- Browser: start, pipe, death ------------------------------------------------------------------

namespace {

void killOnExit() {
    // The exit handler: the browser and everything it started go with the app.
    const pid_t pid = Browser::shared().exitPid();
    // The negative number addresses the whole process group, so the renderers and helpers go too.
    // The pid is atomic because exit can be called from any thread.
    if (pid > 0) kill(-pid, SIGKILL);
}

}  // namespace

std::optional<std::string> Browser::ensureStarted() {
    if (pid_ > 0) return std::nullopt;
    namespace fs = std::filesystem;
    const auto tunables = ChromiumTunables::current();
    const std::string exe = findExecutable(tunables.executable);
    if (exe.empty()) {
        return fmt::format("the web engine \"{}\" is not installed (install the Debian package chromium)",
                           tunables.executable);
    }
    std::error_code ec;
    const fs::path base = fs::path(libraryDirectory()) / "WebEngine";
    fs::create_directories(base, ec);
    // Directory creation follows the umask, so the mode is set explicitly: cookies and page data
    // under here are for the user alone.
    chmod(base.c_str(), 0700);
    // The profile keeps the pages' data between runs; a second process of the same home gets one
    // of its own (the browser locks its profile).
    if (profileLockFd_ < 0) {
        profileLockFd_ = open((base / "profile.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The lock is tried without waiting. The first process of this home gets the shared
        // profile; another one with pid 4242 would use "profile-4242". Either way the descriptor
        // stays open, so the choice is made once and holds for later restarts.
        if (profileLockFd_ >= 0 && flock(profileLockFd_, LOCK_EX | LOCK_NB) == 0) {
            profile_ = (base / "profile").string();
        } else {
            profile_ = (base / fmt::format("profile-{}", getpid())).string();
        }
    }
    fs::create_directories(profile_, ec);
    chmod(profile_.c_str(), 0700);
    const fs::path home = base / "home";
    fs::create_directories(home, ec);
    chmod(home.c_str(), 0700);
    log_ = (base / "browser.log").string();
    int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Must come before the launch, since the browser looks for the database below the HOME it is
    // given.
    setUpTrust(home, logFd);

    // The pipe switch makes the browser read commands on descriptor 3 and write on 4, which is
    // what the child sets up below. With "--site-per-process" frames of other sites become targets
    // of their own, and setUpChild exists for those.
    std::vector<std::string> args = {exe,
                                     "--headless",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + profile_,
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-default-apps",
                                     "--disable-extensions",
                                     "--disable-breakpad",
                                     "--disable-domain-reliability",
                                     "--disable-client-side-phishing-detection",
                                     "--no-pings",
                                     "--metrics-recording-only",
                                     "--password-store=basic",
                                     "--deny-permission-prompts",
                                     "--disable-features=Translate,MediaRouter,OptimizationHints,"
                                     "AutofillServerCommunication,BackForwardCache",
                                     "--disable-renderer-backgrounding",
                                     "--disable-background-timer-throttling",
                                     "--disable-backgrounding-occluded-windows",
                                     "--site-per-process",
                                     "--hide-scrollbars",
                                     "--mute-audio"};
    // D17: the sandbox refuses to run as root; a browser run by any other user keeps it.
    if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    args.push_back("about:blank");
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so the vector must not change from here to the
    // exec.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        // The inherited HOME is left out so that the private one added below is the sole entry of
        // that name.
        if (std::string_view(*e).substr(0, 5) != "HOME=") envStore.emplace_back(*e);
    }
    envStore.push_back("HOME=" + home.string());
    // Built once envStore is complete, because growing that vector would move its strings and
    // leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The third pipe reports a failed exec. Its ends close on exec, so the parent reads
    // end-of-file when the browser has really started and an errno when it has not.
    int toBrowser[2], fromBrowser[2], status[2];
    if (pipe2(toBrowser, O_CLOEXEC) != 0)
        return fmt::format("the web engine could not start: {}", strerror(errno));
    if (pipe2(fromBrowser, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
        return fmt::format("the web engine could not start: {}", strerror(errno));
    }
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Noted before the fork for the child to compare with: had the app died before prctl took
    // effect, no death signal would come, and the changed parent pid shows it.
    const pid_t parent = getpid();
    const std::string cwd = profile_;
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on. The browser gets a process group of its own,
        // dies with the app, and has fds 0–2 and its pipe on 3 and 4, nothing else.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        // The pipe ends are first copied to 10 or above. Were the write end itself descriptor 3,
        // putting the read end there would close it before it had been copied to 4.
        int in = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
        int out = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(logFd >= 0 ? logFd : devNull, 2);
        dup2(in, 3);
        dup2(out, 4);
        fcntl(3, F_SETFD, 0);
        fcntl(4, F_SETFD, 0);
        // Marks everything from 5 up to close on exec instead of closing it now, so the status
        // pipe can still carry the error if execve fails.
        syscall(SYS_close_range, 5U, ~0U, CLOSE_RANGE_CLOEXEC);
        if (chdir(cwd.c_str()) != 0) _exit(1);
        execve(argv[0], argv.data(), envp.data());
        // Saved at once, since the calls that follow may overwrite errno.
        int err = errno;
        (void)!write(status[1], &err, sizeof err);
        _exit(127);
    }
    // The parent must let go of the browser's ends. While it held the write end of fromBrowser
    // itself, the reader would see no end-of-file when the browser dies.
    close(toBrowser[0]);
    close(fromBrowser[1]);
    close(status[1]);
    if (devNull >= 0) close(devNull);
    if (logFd >= 0) close(logFd);
    if (pid < 0) {
        close(toBrowser[1]);
        close(fromBrowser[0]);
        close(status[0]);
        return fmt::format("the web engine could not start: {}", strerror(errno));
    }
    setpgid(pid, pid);  // also from here, so a kill of the group cannot come before the child's own call
    int err = 0;
    ssize_t n;
    // Blocks until the child has either replaced itself or failed, so the start is known to have
    // worked before any command is written.
    while ((n = read(status[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(status[0]);
    // A full int means that execve failed, and its child is then collected. A child that left
    // through _exit(1) sends nothing; the reader notices it as a closed pipe.
    if (n == sizeof err) {
        waitpid(pid, nullptr, 0);
        close(toBrowser[1]);
        close(fromBrowser[0]);
        return fmt::format("the web engine \"{}\" could not start: {}", exe, strerror(err));
    }
    writeFd_ = toBrowser[1];
    // Non-blocking, so a browser that stops reading makes writeAll wait with a deadline instead of
    // hanging the main thread.
    fcntl(writeFd_, F_SETFL, fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    exitPid_ = pid;
    // Raised before the reader starts, because the reader is given this number and its messages
    // are checked against it.
    ++generation_;
    ++starts_;
    // A function-local static is initialised once, so restarts do not register the handler again.
    static bool exitHandler = (std::atexit(killOnExit), true);
    (void)exitHandler;
    // A command written to a browser that has just died must fail with EPIPE (the browser is then
    // ended as any dead one), not end the app with SIGPIPE.
    struct sigaction current {};
    // Just the default action is replaced; a handler the app has installed itself is left in
    // place.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    if (!probeAdded_) {
        probeAdded_ = true;
        RealWork::addProbe([] { return Browser::shared().anyPageBusy(); });
    }
    // The detached thread owns the reading end and closes it when it is done. It needs no join:
    // killing the browser ends the pipe and so the loop.
    std::thread(&Browser::readerLoop, this, fromBrowser[0], generation_, tunables.maxFrameBytes).detach();
    logInfo(kTag, "web engine started: {} (pid {}), profile {}", exe, pid, profile_);
    send("Browser.setDownloadBehavior", {{"behavior", "deny"}}, "");
    // Without discovery no Target.targetCreated events arrive, and dispatch could not close
    // windows that pages open.
    send("Target.setDiscoverTargets", {{"discover", true}}, "");
    return std::nullopt;
}

void Browser::readerLoop(int fd, uint64_t generation, std::size_t maxFrameBytes) {
    setCurrentThreadName("web.engine");
    // Keeps an unfinished message between reads, so a large one may arrive in many pieces; pending
    // tells at the end of the pipe whether one was cut off.
    DevToolsFrameReader reader(maxFrameBytes);
    std::vector<Json> messages;
    std::string reason;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = reader.pending() ? "the browser's pipe ended inside a message"
                                      : "the browser closed its pipe";
            break;
        }
        messages.clear();
        // One read can complete several messages or none. Those already in `messages` are
        // delivered before the status is looked at, so what came ahead of a bad frame still
        // counts.
        auto status = reader.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), messages);
        for (auto& m : messages) {
            settleInput(m);
            if (auto id = m.find("id"); id != m.end() && id->is_number_unsigned()) {
                std::lock_guard lock(syncMu_);
                auto wait = syncWaits_.find(id->get<uint64_t>());
                if (wait != syncWaits_.end()) {
                    // The main thread is blocked in sendAndWait, so a posted message could not run
                    // until the wait was over; the answer is handed over directly.
                    wait->second = std::move(m);
                    syncCv_.notify_all();
                    continue;
                }
            }
            RunLoop::main().post(
                [this, generation, m = std::move(m)]() mutable { dispatch(generation, std::move(m)); });
        }
        if (status != DevToolsFrameReader::Status::Ok) {
            reason = status == DevToolsFrameReader::Status::Malformed
                         ? "the browser wrote a malformed message"
                         : "the browser wrote an oversized message";
            // A bad frame is treated like a lost browser: the loop ends and died kills the
            // process.
            break;
        }
    }
    close(fd);
    {
        std::lock_guard lock(syncMu_);
        syncCv_.notify_all();
    }
    // Posted because died works on tables that have no lock and calls back into pages.
    RunLoop::main().post([this, generation, reason] { died(generation, reason); });
}

bool Browser::writeAll(const std::string& data) {
    // One deadline for the whole message, so a browser that takes a few bytes now and then cannot
    // stretch the wait. The main thread is blocked meanwhile.
    const double deadline = monotonicSeconds() + ChromiumTunables::current().writeTimeoutSeconds;
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(writeFd_, data.data() + off, data.size() - off);
        if (n > 0) {
            // A write may take just a part. With 100000 bytes to send and room for 65536, the
            // first call moves `off` to 65536 and the remaining 34464 go out in later rounds.
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const double left = deadline - monotonicSeconds();
            if (left <= 0) return false;
            pollfd p{writeFd_, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(left * 1000) + 1);
            continue;
        }
        // Other errors, such as EPIPE from a browser that has gone, are final. Part of the message
        // may be in the pipe by then, so send and sendInput end the browser on a false result.
        return false;
    }
    return true;
}

void Browser::send(std::string_view method, Json params, const std::string& session, Reply reply) {
    if (pid_ <= 0) {
        if (reply) {
            RunLoop::main().post([reply] {
                reply(Json{{"error", {{"code", -32000}, {"message", "the web engine is not running"}}}});
            });
        }
        return;
    }
    const uint64_t id = nextId_++;
    Json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    // Stored before the write, so that after a failed write died still finds the reply and answers
    // it with the error.
    if (reply) replies_[id] = std::move(reply);
    // The text needs its zero byte as end mark; it is built as a string of length 1 because the
    // literal "\0" would convert to an empty string.
    if (!writeAll(dumpJson(message) + std::string(1, '\0'))) {
        const uint64_t generation = generation_;
        RunLoop::main().post(
            [generation] { Browser::shared().died(generation, "the browser takes no commands"); });
    }
}

std::optional<Json> Browser::sendAndWait(std::string_view method, Json params, const std::string& session,
                                         double seconds) {
    // Nothing comes back in three cases: no browser, a failed write, and no answer in time. An
    // answer may still hold a protocol error, which is for the caller to check.
    if (pid_ <= 0) return std::nullopt;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        // Must be there before the command is written, or a quick answer would find no waiter and
        // be posted to the main loop.
        syncWaits_[id] = std::nullopt;
    }
    Json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    std::optional<Json> answer;
    if (writeAll(dumpJson(message) + std::string(1, '\0'))) {
        std::unique_lock lock(syncMu_);
        // Waiters for answers and for input share one condition variable, so a wake-up may be for
        // another id; the predicate checks this one.
        syncCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return syncWaits_[id].has_value(); });
        answer = std::move(syncWaits_[id]);
    }
    std::lock_guard lock(syncMu_);
    // An answer that comes after the timeout finds no entry here, goes to dispatch, and is dropped
    // there for want of a reply.
    syncWaits_.erase(id);
    return answer;
}

void Browser::sendInput(Json params, const std::string& session) {
    if (pid_ <= 0) return;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        // Entered before the write because the reader may settle the event before writeAll has
        // returned.
        inputsInFlight_[id] = session;
    }
    // What the event makes the page do (a click's message) comes before the answer.
    replies_[id] = [work = realWork()](const Json&) {};
    Json message = {{"id", id},
                    {"method", "Input.dispatchMouseEvent"},
                    {"params", std::move(params)},
                    {"sessionId", session}};
    if (!writeAll(dumpJson(message) + std::string(1, '\0'))) {
        {
            std::lock_guard lock(syncMu_);
            // An event that could not be written gets no answer, so it must not keep waitForInput
            // waiting.
            inputsInFlight_.erase(id);
        }
        const uint64_t generation = generation_;
        RunLoop::main().post(
            [generation] { Browser::shared().died(generation, "the browser takes no commands"); });
    }
}

bool Browser::waitForInput(const std::string& session, double seconds) {
    std::unique_lock lock(syncMu_);
    // The condition is tested before sleeping, so with nothing in flight for this session the call
    // returns true at once; events of other sessions do not count. False means the time ran out.
    return syncCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        for (const auto& [id, s] : inputsInFlight_)
            if (s == session) return false;
        return true;
    });
}

// On the reader thread: the answer to an input event settles it.
void Browser::settleInput(const Json& message) {
    std::lock_guard lock(syncMu_);
    // Most messages come while no input is in flight, and this spares them the lookup.
    if (inputsInFlight_.empty()) return;
    if (auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
        // The message is not consumed: it still travels to dispatch, where the reply stored by
        // sendInput is dropped and its work token with it.
        if (inputsInFlight_.erase(id->get<uint64_t>())) syncCv_.notify_all();
    }
}

void Browser::addSession(const std::string& id, const std::shared_ptr<ChromiumPage::State>& page, bool main) {
    sessions_[id] = Session{page, main};
}

int Browser::livePages() {
    int n = 0;
    // Counting also clears out pages that are closed or gone, so the list does not grow with each
    // view ever opened.
    for (auto it = pages_.begin(); it != pages_.end();) {
        auto page = it->lock();
        if (!page || page->closed) {
            it = pages_.erase(it);
            continue;
        }
        // A page still attaching takes a place too, or several opened at the same moment could
        // pass the limit together. Pages of an earlier browser do not count.
        if ((page->attached || page->attaching) && page->generation == generation_) ++n;
        ++it;
    }
    return n;
}

bool Browser::anyPageBusy() {
    for (const auto& weak : pages_) {
        auto page = weak.lock();
        if (!page || page->closed) continue;
        if (page->framesOutstanding > 0 || page->attaching) return true;
        if (auto* v = page->webView(); v && v->isLoading()) return true;
    }
    return false;
}

void Browser::dispatch(uint64_t generation, Json message) {
    // Messages posted by a reader whose browser has since died or been replaced stop here.
    if (generation != generation_) return;
    if (auto id = message.find("id"); id != message.end()) {
        auto it = replies_.find(id->is_number_unsigned() ? id->get<uint64_t>() : 0);
        if (it == replies_.end()) return;
        // Moved out and erased first, since the callback may send commands and add to the map it
        // came from.
        auto reply = std::move(it->second);
        replies_.erase(it);
        reply(message);
        return;
    }
    const std::string method = message.value("method", "");
    // With an empty object as fallback, the lookups with defaults below work even on an event
    // without parameters.
    const Json params =
        message.contains("params") && message["params"].is_object() ? message["params"] : Json::object();
    const std::string session = message.contains("sessionId") && message["sessionId"].is_string()
                                    ? message["sessionId"].get<std::string>()
                                    : std::string();
    if (session.empty()) {
        // Windows a page opens are closed at once.
        if (method == "Target.targetCreated") {
            const Json info = params.value("targetInfo", Json::object());
            const std::string opener = info.value("openerId", "");
            // The opener is what marks a window as made by a page. A target without one is left
            // alone.
            if (!opener.empty() && info.value("type", "") == "page") {
                logWarn(kTag, "a page tried to open a window; closed");
                send("Target.closeTarget", {{"targetId", info.value("targetId", "")}}, "");
            }
        }
        return;
    }
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    auto page = it->second.page.lock();
    // The page went away without its session being removed, so the entry is cleaned up at the
    // first event that still arrives for it.
    if (!page) {
        sessions_.erase(it);
        return;
    }
    page->onEvent(method, params, session, it->second.main);
}

void Browser::reap() {
    if (pid_ <= 0) return;
    // Kills the whole group, as killOnExit does; SIGKILL cannot be ignored, so the wait below is
    // short.
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // Cleared once the process has been collected, because the system may give the pid to a
    // stranger that the exit handler would then kill.
    exitPid_ = -1;
    if (writeFd_ >= 0) close(writeFd_);
    writeFd_ = -1;
}

void Browser::died(uint64_t generation, const std::string& reason) {
    // The closed pipe and a failed write can both report one death. The first report changes the
    // generation, which turns the second away.
    if (generation != generation_ || pid_ <= 0) return;
    logError(kTag, "the web engine stopped: {} (its log: {})", reason, log_);
    reap();
    ++generation_;  // what the old browser still had queued is dropped
    {
        std::lock_guard lock(syncMu_);
        inputsInFlight_.clear();
    }
    // Emptied before the callbacks run, so a callback that sends or attaches again works on fresh
    // tables.
    auto replies = std::move(replies_);
    replies_.clear();
    sessions_.clear();
    const Json gone = {{"error", {{"code", -32000}, {"message", "the web engine stopped: " + reason}}}};
    // Replies are failed before the pages are told, so a navigation or script with an unanswered
    // command hears of it from its own callback, and terminated deals with what is left.
    for (auto& [id, reply] : replies) reply(gone);
    // A copy, because what the pages call from here may start or count pages and so change the
    // list being walked.
    auto pages = pages_;
    for (const auto& weak : pages) {
        if (auto page = weak.lock(); page && !page->closed)
            page->terminated(true, "the web engine stopped: " + reason);
    }
}

void Browser::stop(const std::string& reason) {
    if (pid_ > 0) died(generation_, reason);
}

ChromiumStatus Browser::status() {
    ChromiumStatus s;
    s.pid = exitPid_;
    // Other threads get the pid alone: the remaining fields have no lock, and livePages even
    // changes the list.
    if (!RunLoop::isMainThread()) return s;
    s.running = pid_ > 0;
    s.starts = starts_;
    s.livePages = livePages();
    s.profilePath = profile_;
    s.logPath = log_;
    return s;
}

// Cookies and caches go browser-wide; the storage of every origin a page has shown goes origin by
// origin. A browser that is not running has its profile's data removed from disk.
void Browser::clearData(std::function<void()> completion) {
    auto done = [completion] {
        if (completion) completion();
    };
    std::shared_ptr<ChromiumPage::State> any;
    std::set<std::string> origins;
    for (const auto& weak : pages_) {
        auto page = weak.lock();
        if (!page || page->closed || !page->live()) continue;
        // The network commands below need a page's session, though their effect is browser-wide;
        // whichever live page came last serves.
        any = page;
        for (const auto& [frame, url] : page->frameUrls) {
            auto scheme = url.find("://");
            if (scheme == std::string::npos || url.compare(0, 4, "http") != 0) continue;
            // The search for the path starts after the "://". In an https address with an
            // 11-character host that mark is at 5, the search starts at 8 and finds the slash at
            // 19, so the first 19 characters are the origin. Without a slash the whole address is
            // taken.
            auto end = url.find('/', scheme + 3);
            origins.insert(url.substr(0, end));
        }
    }
    if (pid_ <= 0 || !any) {
        if (!profile_.empty() && pid_ <= 0) {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(profile_) / "Default", ec);
        }
        // Posted, so the completion runs after clearData has returned, as it does when the browser
        // answers.
        RunLoop::main().post(done);
        return;
    }
    send("Network.clearBrowserCookies", Json::object(), any->sessionId);
    send("Network.clearBrowserCache", Json::object(), any->sessionId);
    for (const auto& origin : origins) {
        send("Storage.clearDataForOrigin", {{"origin", origin}, {"storageTypes", "all"}}, "");
    }
    // Replies come in order: the last one answers for all.
    send("Runtime.evaluate", {{"expression", "0"}}, any->sessionId, [done](const Json&) { done(); });
}

ChromiumStatus chromiumStatus() {
    return Browser::shared().status();
}

void stopChromium() {
    Browser::shared().stop("stopped by the app");
}

// ---- A page: set-up --------------------------------------------------------------------------------

void ChromiumPage::State::whenAttached(Op op) {
    // The operation runs before this returns when the page is closed or live, and otherwise later,
    // so callers must be ready for both. It runs with an error text or with nothing, which means
    // the session can be used.
    if (closed) {
        op(std::string("the web view is closed"));
        return;
    }
    if (live()) {
        op(std::nullopt);
        return;
    }
    waiting.push_back(std::move(op));
    // One attach serves all who wait. A new one is begun if none is under way, or if the one under
    // way belonged to a browser that is gone.
    if (!attaching || generation != Browser::shared().generation()) attach();
}

Json ChromiumPage::State::metrics() {
    auto v = view.lock();
    Size size = v ? v->bounds().size : Size{};
    // The browser needs a size of at least one pixel each way: bounds of 320.4 by 0 become 320 by
    // 1, and a view that is gone becomes 1 by 1.
    const int w = std::max(1, static_cast<int>(std::lround(size.width)));
    const int h = std::max(1, static_cast<int>(std::lround(size.height)));
    return {{"width", w}, {"height", h}, {"deviceScaleFactor", Screen::main().scale()}, {"mobile", true}};
}

void ChromiumPage::State::attach() {
    // Ends the attempt and tells everyone who waits. The list is moved out first because an
    // operation may ask to be attached again. It uses `this`, so the callbacks below call it after
    // their weak pointer has been locked.
    auto fail = [this](const std::string& why) {
        attaching = false;
        attached = false;
        auto ops = std::move(waiting);
        waiting.clear();
        for (auto& op : ops) op(why);
    };
    auto& browser = Browser::shared();
    if (!browser.running() || generation != browser.generation()) {
        attached = false;
        // The page itself is not among the live ones yet, so at the limit there is no room for it.
        // The test is repeated after ensureStarted, which may have brought up another browser.
        if (browser.running() && browser.livePages() >= ChromiumTunables::current().maxPages) {
            fail(fmt::format("too many web pages are open (at most {}); close one first",
                             ChromiumTunables::current().maxPages));
            return;
        }
    }
    if (auto error = browser.ensureStarted()) {
        logError(kTag, "{}", *error);
        fail(*error);
        return;
    }
    if (browser.livePages() >= ChromiumTunables::current().maxPages) {
        fail(fmt::format("too many web pages are open (at most {}); close one first",
                         ChromiumTunables::current().maxPages));
        return;
    }
    attaching = true;
    attached = false;
    // From here the page belongs to this browser. Frames, contexts and script ids of an earlier
    // one mean nothing to it and are cleared, and the empty signature makes syncUserScripts send
    // everything again.
    generation = browser.generation();
    contextFrames.clear();
    frameUrls.clear();
    childSessions.clear();
    userScriptSignature.clear();
    userScriptIds.clear();
    buttonDown = false;
    std::weak_ptr<State> weak = shared_from_this();
    // A window of its own per page: a page that shares a window with others is hidden behind
    // them and does not paint.
    const Json m = metrics();
    browser.send(
        "Target.createTarget",
        {{"url", "about:blank"}, {"newWindow", true}, {"width", m["width"]}, {"height", m["height"]}}, "",
        [weak, fail](const Json& reply) {
            auto self = weak.lock();
            if (!self || self->closed) return;
            if (!reply.contains("result")) {
                fail("the web engine could not open a page: " + replyError(reply));
                return;
            }
            // Set before the attach command goes out, because the event handlers compare frame ids
            // with it.
            self->targetId = reply["result"].value("targetId", "");
            Browser::shared().send(
                "Target.attachToTarget", {{"targetId", self->targetId}, {"flatten", true}}, "",
                [weak, fail](const Json& reply) {
                    auto self = weak.lock();
                    if (!self || self->closed) return;
                    if (!reply.contains("result")) {
                        fail("the web engine could not attach to its page: " + replyError(reply));
                        return;
                    }
                    self->sessionId = reply["result"].value("sessionId", "");
                    // Registered before set-up, since enabling the domains makes the browser send
                    // events at once, and dispatch drops those of unknown sessions.
                    Browser::shared().addSession(self->sessionId, self, true);
                    // The page is ready once every domain has answered: a navigation sent
                    // earlier could commit before the page's events are on.
                    self->setUp([weak] {
                        auto self = weak.lock();
                        // If `attaching` has been cleared meanwhile, the attempt has already been
                        // failed and the waiting operations have had their answer.
                        if (!self || self->closed || !self->attaching) return;
                        self->attaching = false;
                        self->attached = true;
                        // The flags are set first, so an operation that calls whenAttached again
                        // finds the page live and runs straight away.
                        auto ops = std::move(self->waiting);
                        self->waiting.clear();
                        for (auto& op : ops) op(std::nullopt);
                    });
                });
        });
}

void ChromiumPage::State::setUp(std::function<void()> ready) {
    auto& b = Browser::shared();
    const auto tunables = ChromiumTunables::current();
    // Every command counts; `ready` runs when the last answer is in.
    auto left = std::make_shared<int>(1);
    // The count starts at 1 so it cannot reach 0 while commands are still being sent. The 12 sends
    // below bring it to 13, the call at the end takes off the first, and the 12 answers the rest.
    // An error answer counts like any other.
    auto counted = [left, ready = std::move(ready)](const Json&) {
        if (--*left == 0) ready();
    };
    auto send = [&](std::string_view method, Json params) {
        ++*left;
        b.send(method, std::move(params), sessionId, counted);
    };
    send("Page.enable", Json::object());
    send("Page.setLifecycleEventsEnabled", {{"enabled", true}});
    send("Runtime.enable", Json::object());
    send("Network.enable", Json::object());
    send("Inspector.enable", Json::object());
    applyMetrics();
    send("Emulation.setUserAgentOverride", {{"userAgent", tunables.userAgent}});
    send("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
    // The binding has to exist before the shim runs, as the shim gives up when it does not find
    // it.
    send("Runtime.addBinding", {{"name", kBridge}});
    send("Page.addScriptToEvaluateOnNewDocument", {{"source", kShim}});
    // The script registered above reaches new documents alone; this runs it in the empty document
    // that is already there.
    send("Runtime.evaluate", {{"expression", kShim}});
    syncUserScripts();
    // Document requests stop before they are sent and appear in requestPaused. Each one stays
    // stopped until it is continued or failed there.
    send("Fetch.enable",
         {{"patterns",
           Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}});
    // New sub-targets are held at their start until told to run, which gives setUpChild time to
    // put its scripts in before the frame's own.
    send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
    // Gives back the count taken at the start, now that all commands are out.
    counted(Json::object());
}

// The page's size in points at the screen's scale; the screencast follows at that pixel size.
void ChromiumPage::State::applyMetrics() {
    auto& b = Browser::shared();
    Json m = metrics();
    const double scale = m["deviceScaleFactor"].get<double>();
    b.send("Emulation.setDeviceMetricsOverride", m, sessionId);
    // The picture limits are fixed when a screencast starts, so it is stopped and started again:
    // 320 by 480 points at scale 2 give frames of up to 640 by 960 pixels.
    b.send("Page.stopScreencast", Json::object(), sessionId);
    b.send("Page.startScreencast",
           {{"format", "png"},
            {"maxWidth", static_cast<int>(m["width"].get<int>() * scale)},
            {"maxHeight", static_cast<int>(m["height"].get<int>() * scale)},
            {"everyNthFrame", 1}},
           sessionId);
}

// An out-of-process sub-frame: the bridge and the user scripts not kept to the main frame.
void ChromiumPage::State::setUpChild(const std::string& child) {
    // Nothing here waits for answers. The browser handles a session's commands in order, so it is
    // enough that the command letting the frame run comes last.
    auto& b = Browser::shared();
    b.send("Page.enable", Json::object(), child);
    b.send("Runtime.enable", Json::object(), child);
    b.send("Runtime.addBinding", {{"name", kBridge}}, child);
    b.send("Page.addScriptToEvaluateOnNewDocument", {{"source", kShim}}, child);
    auto* v = webView();
    if (v) {
        for (const auto& s : v->configuration()->userContentController->userScripts()) {
            if (s.forMainFrameOnly) continue;
            // Called in this form, eval works in the global scope, so top-level declarations of
            // the script become globals of the frame instead of locals of a wrapper.
            std::string src = fmt::format("(0, eval)({});", jsString(s.source));
            if (s.injectionTime == UserScriptInjectionTime::AtDocumentEnd) {
                src = fmt::format(
                    "(() => {{ const run = () => {{ {} }}; if (document.readyState === 'loading') "
                    "document.addEventListener('DOMContentLoaded', run, {{once: true}}); else run(); }})();",
                    src);
            }
            b.send("Page.addScriptToEvaluateOnNewDocument", {{"source", src}}, child);
        }
    }
    b.send("Target.setAutoAttach",
           {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, child);
    // Sent even when the view is gone, because the frame would otherwise stay stopped at its
    // start.
    b.send("Runtime.runIfWaitingForDebugger", Json::object(), child);
}

// User scripts run in the order added; one at document end runs once the document is parsed
// (DOMContentLoaded). Each runs at the top level of its frame, as its own script would.
void ChromiumPage::State::syncUserScripts() {
    auto* v = webView();
    if (!v) return;
    const auto& scripts = v->configuration()->userContentController->userScripts();
    // Injection time, frame choice and source in order; a change in any of these, or in the order
    // of the scripts, gives another signature.
    std::string signature;
    for (const auto& s : scripts) {
        signature +=
            fmt::format("{}:{}:{}\n", static_cast<int>(s.injectionTime), s.forMainFrameOnly, s.source);
    }
    if (signature == userScriptSignature) return;
    userScriptSignature = signature;
    auto& b = Browser::shared();
    // Registered scripts stay with the target for all later documents, so the old set has to be
    // taken off or both would run.
    for (const auto& id : userScriptIds)
        b.send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}}, sessionId);
    userScriptIds.clear();
    auto ids = std::make_shared<std::vector<std::string>>();
    std::weak_ptr<State> weak = shared_from_this();
    for (const auto& s : scripts) {
        std::string src = fmt::format("(0, eval)({});", jsString(s.source));
        // By the time this runs the document may already be parsed and the event past, so the
        // ready state decides between waiting and running at once.
        if (s.injectionTime == UserScriptInjectionTime::AtDocumentEnd) {
            src = fmt::format(
                "(() => {{ const run = () => {{ {} }}; if (document.readyState === 'loading') "
                "document.addEventListener('DOMContentLoaded', run, {{once: true}}); else run(); }})();",
                src);
        }
        // The script is registered for every frame of this session, so the choice of the main
        // frame is made inside the script.
        if (s.forMainFrameOnly) src = "if (window === window.top) { " + src + " }";
        b.send("Page.addScriptToEvaluateOnNewDocument", {{"source", src}}, sessionId,
               [weak](const Json& reply) {
                   auto self = weak.lock();
                   // The identifiers come with the answers and are kept for the removal when the
                   // set next changes.
                   if (self && reply.contains("result"))
                       self->userScriptIds.push_back(reply["result"].value("identifier", ""));
               });
    }
}

// ---- A page: events ----------------------------------------------------------------------------------

void ChromiumPage::State::onEvent(const std::string& method, const Json& params, const std::string& session,
                                  bool mainSession) {
    auto* v = webView();
    if (!v || closed) return;
    if (method == "Runtime.executionContextCreated") {
        const Json ctx = params.value("context", Json::object());
        const Json aux = ctx.value("auxData", Json::object());
        // Binding calls name just their context; this table leads from it to the frame, whose
        // address the message handler is told.
        contextFrames[fmt::format("{}:{}", session, ctx.value("id", 0))] = aux.value("frameId", "");
    } else if (method == "Runtime.bindingCalled") {
        bindingCalled(params, session, mainSession);
    } else if (method == "Page.frameNavigated") {
        const Json frame = params.value("frame", Json::object());
        // The protocol gives the fragment apart from the address, so the two are joined again.
        frameUrls[frame.value("id", "")] = frame.value("url", "") + frame.value("urlFragment", "");
        if (mainSession && !frame.contains("parentId")) mainFrameNavigated(frame);
    } else if (method == "Page.navigatedWithinDocument") {
        // A fragment change or a history call of a script: the document stays, so the address
        // changes without a load being reported.
        if (mainSession && params.value("frameId", "") == targetId) {
            v->url_ = params.value("url", "");
            frameUrls[targetId] = *v->url_;
        }
    } else if (method == "Page.frameRequestedNavigation") {
        if (mainSession && params.value("frameId", "") == targetId)
            lastRequestReason = params.value("reason", "");
    } else if (method == "Fetch.requestPaused") {
        requestPaused(params);
    } else if (method == "Page.frameStartedNavigating") {
        // Learned at the start, so a failure that arrives before the answer to Page.navigate can
        // already be matched to the navigation.
        if (mainSession && params.value("frameId", "") == targetId && v->pending_ && !v->pending_->committed)
            navLoader = params.value("loaderId", "");
    } else if (method == "Network.loadingFailed") {
        // For a document the request id is also the loader id, so the error can be matched with
        // navLoader here and looked up later for the error page.
        if (params.value("type", "") == "Document") {
            const std::string loader = params.value("requestId", "");
            loaderErrors[loader] = params.value("errorText", "");
            // The main frame's navigation failed before it committed.
            if (loader == navLoader && v->pending_ && !v->pending_->committed && v->isLoading()) {
                navTimer.stop();
                v->failPendingProvisional(navigationError(loaderErrors[loader], v->pending_->navigation.url));
            }
        }
    } else if (method == "Page.lifecycleEvent") {
        if (!mainSession || params.value("frameId", "") != targetId) return;
        const std::string name = params.value("name", "");
        // The loader must match as well, or a late event of the previous document would finish the
        // new load too soon.
        const bool ours = v->pending_ && v->pending_->committed && params.value("loaderId", "") == navLoader;
        if (name == "DOMContentLoaded" && ours) {
            // The larger value is taken so that progress does not run backwards.
            v->setProgress(std::max(v->estimatedProgress_.get(), 0.8));
        } else if (name == "load" && ours) {
            // The title is fetched before the load is finished, so whoever is told of the end can
            // already read it. The id is remembered because another navigation may have replaced
            // this one when the answer comes.
            const uint64_t id = v->pending_->navigation.id;
            std::weak_ptr<State> weak = shared_from_this();
            Browser::shared().send(
                "Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}}, sessionId,
                [weak, id](const Json& reply) {
                    auto self = weak.lock();
                    auto* v = self ? self->webView() : nullptr;
                    if (!v || !v->pending_ || v->pending_->navigation.id != id) return;
                    const Json value = reply.contains("result")
                                           ? reply["result"].value("result", Json::object())
                                           : Json::object();
                    // A failed title query still goes on to finish the load below; the title is
                    // then left as it was.
                    if (value.contains("value") && value["value"].is_string()) {
                        v->setTitle(value["value"].get<std::string>());
                    }
                    self->navTimer.stop();
                    v->finishPending();
                });
        }
    } else if (method == "Page.javascriptDialogOpening") {
        dialog(params);
    } else if (method == "Page.screencastFrame") {
        if (mainSession) screencastFrame(params);
    } else if (method == "Inspector.targetCrashed") {
        // Only the renderer is gone, not the target, so operations that wait for the page are not
        // failed. A crash in a sub-frame's session does not touch the page.
        if (mainSession) terminated(false, "the page's renderer crashed");
    } else if (method == "Target.attachedToTarget") {
        const std::string child = params.value("sessionId", "");
        const Json info = params.value("targetInfo", Json::object());
        if (info.value("type", "") == "iframe") {
            childSessions.insert(child);
            Browser::shared().addSession(child, shared_from_this(), false);
            setUpChild(child);
        } else {
            // Workers and other targets are held at their start as well and need no set-up, so
            // they are released at once.
            Browser::shared().send("Runtime.runIfWaitingForDebugger", Json::object(), child);
        }
    } else if (method == "Target.detachedFromTarget") {
        const std::string child = params.value("sessionId", "");
        if (childSessions.erase(child)) Browser::shared().removeSession(child);
    }
}

void ChromiumPage::State::mainFrameNavigated(const Json& frame) {
    auto* v = webView();
    const std::string url = frame.value("url", "") + frame.value("urlFragment", "");
    if (frame.contains("unreachableUrl")) {  // the engine's error page: the navigation failed
        // Reported here when its error is known, else by the failed request or the navigate answer.
        const std::string loader = frame.value("loaderId", "");
        // Both the loader and its error must be known. If the error page comes first, the
        // navigation stays pending and the event or answer that brings the error fails it.
        if (v->pending_ && !v->pending_->committed && loader == navLoader && loaderErrors.count(loader)) {
            navTimer.stop();
            v->failPendingProvisional(navigationError(loaderErrors[frame.value("loaderId", "")],
                                                      frame.value("unreachableUrl", "")));
        }
        // The error page is not a document of the app's, so it is not committed.
        return;
    }
    if (url == "about:blank" && !v->pending_) return;  // the page's first, empty document
    if (!v->pending_ || v->pending_->committed) {
        // A navigation no request of which was seen (history, the cache, about:blank): it has
        // happened, so it is reported without asking.
        v->pageNavigation(url, NavigationType::Other, nullptr);
    }
    navLoader = frame.value("loaderId", "");
    // A load begun by navigate already has its timer, and that time includes the start of the
    // browser; it is not begun afresh at the commit.
    if (!navTimer.isRunning()) startNavTimer(v->pending_->navigation.id);
    v->commitPending(std::nullopt, url);
}

void ChromiumPage::State::requestPaused(const Json& params) {
    const std::string requestId = params.value("requestId", "");
    const std::string url = params.value("request", Json::object()).value("url", "");
    auto* v = webView();
    // Captures ids and not the page, because the decision may come after the page is gone and the
    // request must still be answered.
    auto proceed = [requestId, session = sessionId](bool allowed) {
        if (allowed) {
            Browser::shared().send("Fetch.continueRequest", {{"requestId", requestId}}, session);
        } else {
            Browser::shared().send("Fetch.failRequest",
                                   {{"requestId", requestId}, {"errorReason", "Aborted"}}, session);
        }
    };
    // The delegate is asked about the main frame alone; requests of sub-frames pass.
    if (!v || params.value("frameId", "") != targetId) {
        proceed(true);
        return;
    }
    // The view's own navigation (or a redirect of one under way) goes on; a new one of the page's
    // asks the delegate first.
    if (v->pending_ && !v->pending_->committed && v->isLoading()) {
        proceed(true);
        return;
    }
    NavigationType type = NavigationType::Other;
    if (lastRequestReason == "anchorClick") type = NavigationType::LinkActivated;
    // A prefix test, as the engine has separate reasons for forms sent with GET and with POST.
    if (lastRequestReason.rfind("formSubmission", 0) == 0) type = NavigationType::FormSubmitted;
    if (lastRequestReason == "reload") type = NavigationType::Reload;
    // Used up here, so that a later navigation without a reason of its own does not inherit this
    // one.
    lastRequestReason.clear();
    std::weak_ptr<State> weak = shared_from_this();
    // The request stays paused until the decision is given, which may be after this function has
    // returned.
    v->pageNavigation(url, type, [weak, proceed](bool allowed) {
        proceed(allowed);
        auto self = weak.lock();
        if (allowed && self) {
            // The timer starts with the permission, so the time a delegate takes to decide is not
            // charged to the load.
            if (auto* v = self->webView(); v && v->pending_) self->startNavTimer(v->pending_->navigation.id);
        }
    });
}

void ChromiumPage::State::bindingCalled(const Json& params, const std::string& session, bool mainSession) {
    if (params.value("name", "") != kBridge) return;
    auto* v = webView();
    const std::string payload = params.value("payload", "");
    const auto cap = ChromiumTunables::current().maxPayloadBytes;
    // A cheap refusal before anything is parsed. The extra 4096 bytes leave room for the handler's
    // name and the wrapping; the limit itself is applied to the body further down.
    if (payload.size() > cap + 4096) {
        if (!payloadWarned) logError(kTag, "a page message over {} bytes was refused", cap);
        payloadWarned = true;
        return;
    }
    auto parsed = parseJson(payload, JsonParseOptions{.allowFragments = false, .logErrors = false});
    // The shim sends a pair of strings, the handler's name and the body as JSON text. Anything of
    // another form is dropped without a word.
    if (!parsed || !parsed.value().is_array() || parsed.value().size() != 2 ||
        !parsed.value()[0].is_string() || !parsed.value()[1].is_string()) {
        return;
    }
    const std::string name = parsed.value()[0].get<std::string>();
    // A reference into `parsed`, which therefore has to stay alive until the body has been parsed.
    const std::string& bodyText = parsed.value()[1].get_ref<const std::string&>();
    if (bodyText.size() > cap) {
        if (!payloadWarned) logError(kTag, "a page message to \"{}\" over {} bytes was refused", name, cap);
        payloadWarned = true;
        return;
    }
    // Fragments are allowed because a page may post a bare number or string, such as
    // postMessage(5).
    auto body = parseJson(bodyText, JsonParseOptions{.allowFragments = true, .logErrors = false});
    if (!body) return;
    const std::string frameId =
        contextFrames[fmt::format("{}:{}", session, params.value("executionContextId", 0))];
    FrameInfo frame;
    // Both tests are needed: a frame in the same process shares the main session but has a frame
    // id of its own.
    frame.mainFrame = mainSession && frameId == targetId;
    auto url = frameUrls.find(frameId);
    frame.url = url != frameUrls.end() ? url->second : (frame.mainFrame ? v->url_.value_or("") : "");
    v->deliverNow(name, body.value(), frame);
}

void ChromiumPage::State::dialog(const Json& params) {
    auto* v = webView();
    const std::string type = params.value("type", "");
    const std::string session = sessionId;
    auto answer = [session](bool accept) {
        Browser::shared().send("Page.handleJavaScriptDialog", {{"accept", accept}}, session);
    };
    if (type != "alert") {
        // The page's script stands still until a dialog is answered. Accepting "beforeunload" lets
        // the page be left; confirm yields false and prompt null.
        answer(type == "beforeunload");  // confirm and prompt: no panel of the app answers them
        return;
    }
    const uint64_t generation = this->generation;
    v->runAlert(params.value("message", ""), FrameInfo{true, params.value("url", v->url_.value_or(""))},
                [generation, session] {
                    // The alert may be closed long after it was shown; by then the session id may
                    // belong to a browser that no longer runs.
                    if (Browser::shared().generation() != generation) return;
                    Browser::shared().send("Page.handleJavaScriptDialog", {{"accept", true}}, session);
                });
}

// A new paint of the page: decoded on the global pool, swapped in on the main loop. The frame is
// acknowledged (so the next one comes) no sooner than the frame interval after the last.
void ChromiumPage::State::screencastFrame(const Json& params) {
    // In this event "sessionId" is a number that the acknowledgement must repeat, not the protocol
    // session held in the member of that name.
    const int ackId = params.value("sessionId", 0);
    std::string data = params.value("data", "");
    const uint64_t seq = ++frameSeq;
    const double interval = ChromiumTunables::current().frameIntervalSeconds;
    // With an interval of 0.1 s, a last frame at 10.00 and the time now 10.03, the wait is 0.07 s
    // and lastFrameAt becomes 10.10. The first frame, with lastFrameAt at 0, does not wait.
    const double wait = std::max(0.0, lastFrameAt + interval - monotonicSeconds());
    lastFrameAt = monotonicSeconds() + wait;
    const double scale = Screen::main().scale();
    std::weak_ptr<State> weak = shared_from_this();
    ++framesOutstanding;
    const uint64_t generation = this->generation;
    const std::string session = sessionId;
    DispatchQueue::global()->async(
        [weak, data = std::move(data), seq, wait, scale, ackId, generation, session] {
            auto image = Image::fromData(base64Decode(data), scale);
            // Slept on the pool's thread, so the main loop keeps running; the picture and the
            // acknowledgement are both delayed by it.
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            RunLoop::main().post([weak, image, seq, ackId, generation, session] {
                auto self = weak.lock();
                if (!self) return;
                // Counted down before the tests that return early, or a frame of a dead browser
                // would leave the page busy for good.
                --self->framesOutstanding;
                if (self->closed || Browser::shared().generation() != generation) return;
                if (image && seq > self->shownSeq) {
                    self->shownSeq = seq;
                    if (auto* v = self->webView()) v->setPageImage(image);
                }
                // Sent even if the picture could not be decoded, since the browser holds back
                // further frames until earlier ones are acknowledged.
                Browser::shared().send("Page.screencastFrameAck", {{"sessionId", ackId}}, session);
            });
        });
}

void ChromiumPage::State::finishEvals(int64_t code, const std::string& why) {
    // The entries are moved out first, because a completion may start another script and so add to
    // `evals`.
    auto evalsNow = std::move(evals);
    evals.clear();
    for (auto& [id, e] : evalsNow) {
        if (e.done)
            e.done(std::nullopt, WebError{kWKErrorDomain, code, Json{{kNSLocalizedDescriptionKey, why}}});
    }
}

void ChromiumPage::State::terminated(bool failPending, const std::string& why) {
    auto* v = webView();
    // Read before the flag is cleared below; it decides whether the view is told that a page it
    // had is gone.
    const bool hadPage = attached;
    navTimer.stop();
    // After a crash of the renderer an attached page keeps its target and session, so the next
    // navigation can use them. A dead browser, or a page not yet attached, loses everything and
    // starts over.
    if (failPending || !attached) {
        attached = false;
        attaching = false;
        for (const auto& c : childSessions) Browser::shared().removeSession(c);
        childSessions.clear();
        auto ops = std::move(waiting);
        waiting.clear();
        for (auto& op : ops) op(why);
    }
    finishEvals(kWKErrorWebContentProcessTerminated, why);
    if (!v) return;
    // A load that has not committed is failed here; for one that has, the view learns of the end
    // through contentProcessTerminated.
    if (v->pending_ && !v->pending_->committed && v->isLoading()) {
        v->failPendingProvisional(WebError::url(kURLErrorUnknown, why, v->pending_->navigation.url));
    }
    if (hadPage) v->contentProcessTerminated();
}

void ChromiumPage::State::startNavTimer(uint64_t id) {
    std::weak_ptr<State> weak = shared_from_this();
    navTimer.startOneShot(ChromiumTunables::current().navigationTimeoutSeconds, [weak, id] {
        auto self = weak.lock();
        auto* v = self ? self->webView() : nullptr;
        // The id ties the timer to its navigation, so one that fires late cannot end a newer load.
        if (!v || !v->pending_ || v->pending_->navigation.id != id) return;
        Browser::shared().send("Page.stopLoading", Json::object(), self->sessionId);
        const WebError timedOut =
            WebError::url(kURLErrorTimedOut, "The request timed out.", v->pending_->navigation.url);
        // A committed load has a document on show and is reported as a failed load, an uncommitted
        // one as a failed provisional load.
        if (v->pending_->committed) {
            v->failPending(timedOut);
        } else {
            v->failPendingProvisional(timedOut);
        }
    });
}

void ChromiumPage::State::close() {
    if (closed) return;
    // Set before the callbacks below run, so one that turns to this page again is refused by
    // whenAttached.
    closed = true;
    navTimer.stop();
    auto& b = Browser::shared();
    // Must be tested before `attached` is cleared, since live depends on it.
    if (live()) {
        b.send("Target.closeTarget", {{"targetId", targetId}}, "");
        b.removeSession(sessionId);
        for (const auto& c : childSessions) b.removeSession(c);
    }
    attached = false;
    finishEvals(kWKErrorUnknown, "the web view is gone");
}

// ---- ChromiumPage ----------------------------------------------------------------------------------

ChromiumPage::ChromiumPage(WebView& view) : state_(std::make_shared<State>()) {
    // The view must already be owned by a shared pointer here; otherwise this weak pointer is
    // empty and the page has no view.
    state_->view = view.weak_from_this();
    Browser::shared().addPage(state_);
    std::weak_ptr<State> weak = state_;
    state_->boundsObserver = view.observeBounds([weak](const Rect& before, const Rect& after) {
        // Moving the view does not concern the page. Skipping it avoids a restart of the
        // screencast at each step of a scroll.
        if (before.size.width == after.size.width && before.size.height == after.size.height) return;
        RunLoop::main().post([weak] {
            if (auto s = weak.lock(); s && s->live()) s->applyMetrics();
        });
    });
}

ChromiumPage::~ChromiumPage() {
    // Callbacks may still lock the state for a moment after this, so it is marked closed and not
    // merely released.
    state_->close();
}

void ChromiumPage::navigate(const Navigation& navigation, int historyDelta) {
    std::weak_ptr<State> weak = state_;
    state_->startNavTimer(navigation.id);  // a browser that never answers counts too
    state_->navLoader.clear();             // what the last one still reports is not this one's
    state_->whenAttached([weak, navigation, historyDelta](const std::optional<std::string>& error) {
        auto self = weak.lock();
        auto* v = self ? self->webView() : nullptr;
        // The start may take a while; if the view has moved on to another navigation or dropped
        // this one, nothing is sent.
        if (!v || !v->pending_ || v->pending_->navigation.id != navigation.id) return;
        if (error) {
            v->failPendingProvisional(WebError::url(kURLErrorUnknown, *error, navigation.url));
            return;
        }
        // Sent ahead of the navigation, so the new document is created with the current scripts.
        self->syncUserScripts();
        auto& b = Browser::shared();
        // The answer settles failures and supplies the loader id. Success is not taken from it but
        // from the events that follow.
        auto onReply = [weak, id = navigation.id, url = navigation.url](const Json& reply) {
            auto self = weak.lock();
            auto* v = self ? self->webView() : nullptr;
            if (!v || !v->pending_ || v->pending_->navigation.id != id || v->pending_->committed) return;
            std::string error;
            if (!reply.contains("result")) {
                error = reply.value("error", Json::object()).value("message", "net::ERR_FAILED");
            } else {
                error = reply["result"].value("errorText", "");
                // A navigation within the same document has no loader id; navLoader is then left
                // as it is.
                if (error.empty() && reply["result"].contains("loaderId")) {
                    self->navLoader = reply["result"].value("loaderId", "");
                }
            }
            if (!error.empty()) {
                self->navTimer.stop();
                v->failPendingProvisional(navigationError(error, url));
            }
        };
        if (navigation.type == NavigationType::Reload) {
            b.send("Page.reload", Json::object(), self->sessionId);
        } else if (navigation.type == NavigationType::BackForward) {
            b.send("Page.getNavigationHistory", Json::object(), self->sessionId,
                   [weak, historyDelta](const Json& reply) {
                       auto self = weak.lock();
                       if (!self || !reply.contains("result")) return;
                       const Json& r = reply["result"];
                       // The history is the browser's own: at index 3 a delta of -1 leads to entry
                       // 2. A position outside the list sends nothing.
                       const int64_t at = r.value("currentIndex", 0) + historyDelta;
                       const Json entries = r.value("entries", Json::array());
                       if (at < 0 || at >= static_cast<int64_t>(entries.size())) return;
                       Browser::shared().send("Page.navigateToHistoryEntry",
                                              {{"entryId", entries[at].value("id", 0)}}, self->sessionId);
                   });
        } else {
            b.send("Page.navigate", {{"url", navigation.url}, {"transitionType", "typed"}}, self->sessionId,
                   onReply);
        }
    });
}

void ChromiumPage::stop() {
    state_->navTimer.stop();
    if (state_->live()) Browser::shared().send("Page.stopLoading", Json::object(), state_->sessionId);
}

void ChromiumPage::evaluate(const std::string& script, ScriptCompletion completion) {
    std::weak_ptr<State> weak = state_;
    const uint64_t evalId = state_->nextEval++;
    auto& entry = state_->evals[evalId];
    entry.done = std::move(completion);
    entry.work = realWork();
    entry.timer = std::make_unique<OwnedTimer>();
    // Started before the page is attached, so the limit also covers the time in which the browser
    // starts.
    entry.timer->startOneShot(ChromiumTunables::current().evaluateTimeoutSeconds, [weak, evalId] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->evals.find(evalId);
        if (it == self->evals.end()) return;
        auto done = std::move(it->second.done);
        self->evals.erase(it);
        logWarn(kTag, "a script ran past {} s and was stopped",
                ChromiumTunables::current().evaluateTimeoutSeconds);
        // Stops a script that may loop without end and would keep the renderer from anything else.
        if (self->live())
            Browser::shared().send("Runtime.terminateExecution", Json::object(), self->sessionId);
        if (done) {
            done(std::nullopt,
                 WebError{kWKErrorDomain, kWKErrorUnknown,
                          Json{{kNSLocalizedDescriptionKey, "JavaScript execution timed out"}}});
        }
    });
    state_->whenAttached([weak, evalId, script](const std::optional<std::string>& error) {
        auto self = weak.lock();
        if (!self) return;
        // Looks the entry up again at each call, so an answer that comes after the timeout or
        // after finishEvals has no effect.
        auto complete = [weak, evalId](const std::optional<Json>& result,
                                       const std::optional<WebError>& err) {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->evals.find(evalId);
            if (it == self->evals.end()) return;
            auto done = std::move(it->second.done);
            self->evals.erase(it);
            if (done) done(result, err);
        };
        if (error) {
            // whenAttached can report a failure while evaluate is still running; posting keeps the
            // completion from being called inside evaluate.
            RunLoop::main().post([complete, e = *error] {
                complete(std::nullopt, WebError{kWKErrorDomain, kWKErrorWebContentProcessTerminated,
                                                Json{{kNSLocalizedDescriptionKey, e}}});
            });
            return;
        }
        Browser::shared().send(
            "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}, {"userGesture", true}},
            self->sessionId, [complete](const Json& reply) {
                if (!reply.contains("result")) {
                    complete(
                        std::nullopt,
                        WebError{kWKErrorDomain, kWKErrorWebContentProcessTerminated,
                                 Json{{kNSLocalizedDescriptionKey,
                                       reply.value("error", Json::object()).value("message", "no page")}}});
                    return;
                }
                const Json& r = reply["result"];
                if (r.contains("exceptionDetails")) {
                    const Json d = r["exceptionDetails"];
                    std::string message = d.value("text", "");
                    const Json exception = d.value("exception", Json::object());
                    if (exception.contains("description") && exception["description"].is_string()) {
                        std::string desc = exception["description"].get<std::string>();
                        // The description of an Error goes on with its stack, so the first line is
                        // kept: "Error: x" without the frames below it.
                        message = desc.substr(0, desc.find('\n'));
                    } else if (exception.contains("value")) {
                        // A script can throw any value; throw 5 gives the message "5".
                        message = exception["value"].is_string() ? exception["value"].get<std::string>()
                                                                 : dumpJson(exception["value"]);
                    }
                    // The protocol counts lines and columns from 0, while the error counts from 1,
                    // so 0 becomes 1.
                    complete(std::nullopt, WebError::javaScriptException(
                                               message, d.value("lineNumber", 0) + 1, d.value("url", ""),
                                               d.value("columnNumber", 0) + 1));
                    return;
                }
                const Json value = r.value("result", Json::object());
                const std::string type = value.value("type", "");
                if (type == "undefined") {
                    // Undefined is success without a result. A null value takes the path below and
                    // arrives as a JSON null.
                    complete(std::nullopt, std::nullopt);
                    return;
                }
                const auto unsupported = [&](const std::string& why) {
                    complete(std::nullopt, WebError{kWKErrorDomain, kWKErrorJavaScriptResultTypeIsUnsupported,
                                                    Json{{kNSLocalizedDescriptionKey, why}}});
                };
                // NaN, the infinities, negative zero and big integers come as
                // "unserializableValue", because JSON has no form for them.
                if (value.contains("unserializableValue") || type == "function" || type == "symbol" ||
                    !value.contains("value")) {
                    unsupported("JavaScript execution returned a result of an unsupported type");
                    return;
                }
                const Json& result = value["value"];
                if (dumpJson(result).size() > ChromiumTunables::current().maxPayloadBytes) {
                    logError(kTag, "a script result over {} bytes was refused",
                             ChromiumTunables::current().maxPayloadBytes);
                    unsupported("JavaScript execution returned a result over the size limit");
                    return;
                }
                if (!isJsonRepresentable(result)) {
                    unsupported("JavaScript execution returned a result of an unsupported type");
                    return;
                }
                complete(result, std::nullopt);
            });
    });
}

void ChromiumPage::postMessage(const std::string& name, const Json& body, std::function<void(bool)> done) {
    // The page's own path: its script calls the handler's postMessage.
    const std::string script = fmt::format("window.webkit.messageHandlers[{}].postMessage({}); true",
                                           jsString(name), dumpJson(body));
    evaluate(script, [done](const std::optional<Json>& result, const std::optional<WebError>& error) {
        if (done) done(result && !error);
    });
}

bool ChromiumPage::takeFreshFrame(double seconds) {
    if (!state_->live()) return false;
    auto& b = Browser::shared();
    // The browser takes the screenshot at the screen's pixel size by scaling the page's emulated
    // screen for the moment; an input event the renderer handles meanwhile lands at its point
    // divided by that scale. So what was sent lands first.
    const double deadline = monotonicSeconds() + seconds;
    if (!b.waitForInput(state_->sessionId, seconds)) {
        logWarn(kTag, "a tap or drag in the page was not handled within {} s; no fresh frame taken", seconds);
        return false;
    }
    auto reply = b.sendAndWait("Page.captureScreenshot", {{"format", "png"}, {"fromSurface", true}},
                               state_->sessionId, std::max(0.0, deadline - monotonicSeconds()));
    if (!reply || !reply->contains("result")) return false;
    auto image = Image::fromData(base64Decode((*reply)["result"].value("data", "")), Screen::main().scale());
    if (!image) return false;
    // Takes a number above all frames received so far, so a screencast frame still being decoded
    // cannot replace this newer picture.
    state_->shownSeq = ++state_->frameSeq;
    if (auto* v = state_->webView()) v->setPageImage(image);
    return true;
}

void ChromiumPage::mouse(const std::string& type, Point at) {
    if (!state_->live()) return;
    // Updated before the event is built: a press already reports the button as down and its
    // release as up, and moves in between carry it as held, which makes them a drag.
    if (type == "mousePressed") state_->buttonDown = true;
    if (type == "mouseReleased") state_->buttonDown = false;
    Browser::shared().sendInput({{"type", type},
                                 {"x", at.x},
                                 {"y", at.y},
                                 {"button", type == "mouseMoved" ? "none" : "left"},
                                 {"buttons", state_->buttonDown ? 1 : 0},
                                 {"clickCount", 1}},
                                state_->sessionId);
}

void ChromiumPage::insertText(const std::string& text, std::function<void(bool)> done) {
    if (!state_->live()) {
        // Posted, so `done` runs after this function has returned, as it does with the browser's
        // answer.
        RunLoop::main().post([done] { done(false); });
        return;
    }
    // The browser answers once the renderer has taken the text in, so what comes after the answer
    // (a tap on the page's button, an evaluate) sees it in the field.
    Browser::shared().send("Input.insertText", {{"text", text}}, state_->sessionId,
                           [done](const Json& reply) { done(!reply.contains("error")); });
}

void ChromiumPage::resize() {
    if (state_->live()) state_->applyMetrics();
}

void clearChromiumData(std::function<void()> completion) {
    Browser::shared().clearData(std::move(completion));
}

}  // namespace platform
