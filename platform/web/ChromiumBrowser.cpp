#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SkippingClock.h"
#include "platform/core/Thread.h"
#include "platform/net/Settings.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"
#include "platform/web/ChromiumInternal.h"
#include "platform/web/DevToolsPipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::chromium_detail {

Work realWork() {
    return std::make_shared<WorkToken>();
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

std::string findExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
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
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        if (devNull >= 0) dup2(devNull, 0);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (devNull >= 0) close(devNull);
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The CAs of the app's bundle, trusted by the browser through the NSS database of its private home.
void setUpTrust(const std::filesystem::path& home, int logFd) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path nss = home / ".pki" / "nssdb";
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
    while ((at = text.find(kBegin, at)) != std::string::npos) {
        auto end = text.find(kEnd, at);
        if (end == std::string::npos) break;
        end += kEnd.size();
        const fs::path pem = home / fmt::format("ca-{}.pem", n);
        std::ofstream(pem) << text.substr(at, end - at) << '\n';
        if (runTool({"certutil", "-A", "-d", db, "-n", fmt::format("orvi-ca-{}", n), "-t", "C,,", "-i",
                     pem.string()},
                    logFd) != 0) {
            logError(kTag, "certutil could not add certificate {} of {}", n, bundle);
        }
        fs::remove(pem, ec);
        ++n;
        at = end;
    }
}

// The profile's files keyed by the pages' addresses (an address may carry a session's token): the
// history and what is made of it, the sessions, and the HTTP cache. The browser is told to keep no
// history and runs its cache in its temporary folder; these go at each start and at sign-out all the
// same, for a profile an older build or a killed browser left behind.
constexpr std::string_view kAddressKeyedFiles[] = {
    "History",
    "History-journal",
    "Top Sites",
    "Top Sites-journal",
    "Visited Links",
    "Favicons",
    "Favicons-journal",
    "Network Action Predictor",
    "Network Action Predictor-journal",
    "Shortcuts",
    "Shortcuts-journal",
    "Current Session",
    "Current Tabs",
    "Last Session",
    "Last Tabs",
    "Sessions",
    "Sessions_Encrypted",
    "Cache",
    "Code Cache",
    "GPUCache",
};

// The browser writes its sessions into these folders; a file in their place leaves it none to
// write into (it goes on without them).
constexpr std::string_view kBlockedFolders[] = {"Sessions", "Sessions_Encrypted"};

void forgetAddresses(const std::filesystem::path& profile) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path user = profile / "Default";
    for (auto name : kAddressKeyedFiles) fs::remove_all(user / name, ec);
    fs::remove_all(profile / "segmentation_platform", ec);
    if (!fs::is_directory(user, ec)) return;
    for (auto name : kBlockedFolders) std::ofstream(user / name).flush();
}

// The profile's preferences, before the browser reads them: no history is saved.
void writePreferences(const std::filesystem::path& profile) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path user = profile / "Default";
    fs::create_directories(user, ec);
    Json prefs = Json::object();
    if (std::ifstream in(user / "Preferences"); in) {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (auto parsed = parseJson(text); parsed && parsed->is_object()) prefs = std::move(*parsed);
    }
    if (!prefs["history"].is_object()) prefs["history"] = Json::object();
    prefs["history"]["saving_disabled"] = true;
    std::ofstream(user / "Preferences", std::ios::trunc) << dumpJson(prefs);
}

void killOnExit() {
    // The exit handler: the browser and everything it started go with the app, and so do its
    // temporary files.
    auto& browser = Browser::shared();
    const pid_t pid = browser.exitPid();
    if (pid > 0) kill(-pid, SIGKILL);
    browser.removeTemporaryFiles();
}

}  // namespace

// ---- Browser: start, pipe, death ------------------------------------------------------------------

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
    chmod(base.c_str(), 0700);
    // The profile keeps the pages' data between runs; a second process of the same home gets one
    // of its own (the browser locks its profile).
    if (profileLockFd_ < 0) {
        profileLockFd_ = open((base / "profile.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (profileLockFd_ >= 0 && flock(profileLockFd_, LOCK_EX | LOCK_NB) == 0) {
            profile_ = (base / "profile").string();
        } else {
            profile_ = (base / fmt::format("profile-{}", getpid())).string();
        }
    }
    fs::create_directories(profile_, ec);
    chmod(profile_.c_str(), 0700);
    writePreferences(profile_);
    forgetAddresses(profile_);
    // Its temporary files (the singleton's socket, the HTTP cache) in a folder of its own, emptied
    // now and removed when it ends.
    temporary_ = (base / (profile_ == (base / "profile").string() ? std::string("tmp")
                                                                  : fmt::format("tmp-{}", getpid())))
                     .string();
    fs::remove_all(temporary_, ec);
    fs::create_directories(temporary_, ec);
    chmod(temporary_.c_str(), 0700);
    const fs::path home = base / "home";
    fs::create_directories(home, ec);
    chmod(home.c_str(), 0700);
    log_ = (base / "browser.log").string();
    int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    setUpTrust(home, logFd);

    std::vector<std::string> args = {exe,
                                     "--headless",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + profile_,
                                     "--disk-cache-dir=" + (fs::path(temporary_) / "cache").string(),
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
                                     "AutofillServerCommunication,BackForwardCache,SegmentationPlatform",
                                     "--disable-renderer-backgrounding",
                                     "--disable-background-timer-throttling",
                                     "--disable-backgrounding-occluded-windows",
                                     "--site-per-process",
                                     "--hide-scrollbars",
                                     "--mute-audio"};
    // D17: the sandbox refuses to run as root; a browser run by any other user keeps it.
    if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    args.push_back(pixelScaleFlag());
    args.push_back("about:blank");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        // Its home, temporary folder, crash reports and the XDG folders (config, cache) are the ones
        // under the app's home.
        const std::string_view entry(*e);
        const bool ownFolder =
            entry.substr(0, 5) == "HOME=" || entry.substr(0, 7) == "TMPDIR=" ||
            entry.substr(0, 23) == "BREAKPAD_DUMP_LOCATION=" || entry.substr(0, 16) == "XDG_CONFIG_HOME=" ||
            entry.substr(0, 15) == "XDG_CACHE_HOME=" || entry.substr(0, 14) == "XDG_DATA_HOME=" ||
            entry.substr(0, 15) == "XDG_STATE_HOME=";
        if (!ownFolder) envStore.emplace_back(*e);
    }
    envStore.push_back("HOME=" + home.string());
    envStore.push_back("TMPDIR=" + temporary_);
    // Crash reports of its processes (they hold a page's memory) go with its temporary files.
    envStore.push_back("BREAKPAD_DUMP_LOCATION=" + (fs::path(temporary_) / "crashes").string());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int toBrowser[2], fromBrowser[2], status[2];
    if (pipe2(toBrowser, O_CLOEXEC) != 0)
        return fmt::format("the web engine could not start: {}", strerror(errno));
    if (pipe2(fromBrowser, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
        return fmt::format("the web engine could not start: {}", strerror(errno));
    }
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    const std::string cwd = profile_;
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on. The browser gets a process group of its own,
        // dies with the app, and has fds 0–2 and its pipe on 3 and 4, nothing else.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        int in = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
        int out = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(logFd >= 0 ? logFd : devNull, 2);
        dup2(in, 3);
        dup2(out, 4);
        fcntl(3, F_SETFD, 0);
        fcntl(4, F_SETFD, 0);
        syscall(SYS_close_range, 5U, ~0U, CLOSE_RANGE_CLOEXEC);
        if (chdir(cwd.c_str()) != 0) _exit(1);
        execve(argv[0], argv.data(), envp.data());
        int err = errno;
        (void)!write(status[1], &err, sizeof err);
        _exit(127);
    }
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
    while ((n = read(status[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(status[0]);
    if (n == sizeof err) {
        waitpid(pid, nullptr, 0);
        close(toBrowser[1]);
        close(fromBrowser[0]);
        return fmt::format("the web engine \"{}\" could not start: {}", exe, strerror(err));
    }
    writeFd_ = toBrowser[1];
    fcntl(writeFd_, F_SETFL, fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    exitPid_ = pid;
    ++generation_;
    ++starts_;
    static bool exitHandler = (std::atexit(killOnExit), true);
    (void)exitHandler;
    // A command written to a browser that has just died must fail with EPIPE (the browser is then
    // ended as any dead one), not end the app with SIGPIPE.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    if (!probeAdded_) {
        probeAdded_ = true;
        RealWork::addProbe([] { return Browser::shared().anyPageBusy(); });
    }
    std::thread(&Browser::readerLoop, this, fromBrowser[0], generation_, tunables.maxFrameBytes).detach();
    watched_ = generation_;
    std::thread(&Browser::watchProcesses, this, pid, generation_, ProcessBounds::current()).detach();
    if (tunables.pageHangSeconds > 0) {
        std::thread(&Browser::watchPages, this, generation_,
                    std::clamp(tunables.pageHangSeconds / 5, 0.05, 2.0))
            .detach();
    }
    logInfo(kTag, "web engine started: {} (pid {}), profile {}", exe, pid, profile_);
    send("Browser.setDownloadBehavior", {{"behavior", "deny"}}, "");
    send("Target.setDiscoverTargets", {{"discover", true}}, "");
    return std::nullopt;
}

void Browser::readerLoop(int fd, uint64_t generation, std::size_t maxFrameBytes) {
    setCurrentThreadName("web.engine");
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
        auto status = reader.feed(std::string_view(buffer.data(), static_cast<size_t>(n)), messages);
        for (auto& m : messages) {
            settleInput(m);
            if (auto id = m.find("id"); id != m.end() && id->is_number_unsigned()) {
                std::lock_guard lock(syncMu_);
                if (pingsOut_.erase(id->get<uint64_t>())) continue;  // the page answers
                auto wait = syncWaits_.find(id->get<uint64_t>());
                if (wait != syncWaits_.end()) {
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
            break;
        }
    }
    close(fd);
    {
        std::lock_guard lock(syncMu_);
        syncCv_.notify_all();
    }
    RunLoop::main().post([this, generation, reason] { died(generation, reason); });
}

bool Browser::writeAll(const std::string& data) {
    const double deadline = monotonicSeconds() + ChromiumTunables::current().writeTimeoutSeconds;
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(writeFd_, data.data() + off, data.size() - off);
        if (n > 0) {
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
    if (reply) replies_[id] = std::move(reply);
    const bool ordered =
        method == "Runtime.evaluate" || method == "Runtime.callFunctionOn" || method == "Input.insertText";
    if (ordered && !session.empty() && (held_.count(session) || inputInFlight(session))) {
        held_[session].push_back({id, std::string(method), std::move(params)});
        return;
    }
    writeCommand(id, method, std::move(params), session);
}

void Browser::writeCommand(uint64_t id, std::string_view method, Json params, const std::string& session) {
    Json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    if (!writeAll(dumpJson(message) + std::string(1, '\0'))) {
        const uint64_t generation = generation_;
        RunLoop::main().post(
            [generation] { Browser::shared().died(generation, "the browser takes no commands"); });
    }
}

uint64_t Browser::ping(const std::string& session) {
    if (pid_ <= 0) return 0;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        pingsOut_.insert(id);
    }
    writeCommand(id, "Runtime.evaluate", {{"expression", "0"}, {"silent", true}}, session);
    return id;
}

bool Browser::answered(uint64_t ping) {
    std::lock_guard lock(syncMu_);
    return pingsOut_.count(ping) == 0;
}

void Browser::forgetPing(uint64_t ping) {
    std::lock_guard lock(syncMu_);
    pingsOut_.erase(ping);
}

std::optional<Json> Browser::sendAndWait(std::string_view method, Json params, const std::string& session,
                                         double seconds) {
    if (pid_ <= 0) return std::nullopt;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        syncWaits_[id] = std::nullopt;
    }
    Json message = {{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    std::optional<Json> answer;
    if (writeAll(dumpJson(message) + std::string(1, '\0'))) {
        std::unique_lock lock(syncMu_);
        syncCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return syncWaits_[id].has_value(); });
        answer = std::move(syncWaits_[id]);
    }
    std::lock_guard lock(syncMu_);
    syncWaits_.erase(id);
    return answer;
}

void Browser::addSession(const std::string& id, const std::shared_ptr<ChromiumPage::State>& page, bool main) {
    sessions_[id] = Session{page, main};
}

int Browser::livePages() {
    int n = 0;
    for (auto it = pages_.begin(); it != pages_.end();) {
        auto page = it->lock();
        if (!page || page->closed) {
            it = pages_.erase(it);
            continue;
        }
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
    if (generation != generation_) return;
    if (auto id = message.find("id"); id != message.end()) {
        auto it = replies_.find(id->is_number_unsigned() ? id->get<uint64_t>() : 0);
        if (it == replies_.end()) return;
        auto reply = std::move(it->second);
        replies_.erase(it);
        reply(message);
        return;
    }
    const std::string method = message.value("method", "");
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
    if (!page) {
        sessions_.erase(it);
        return;
    }
    page->onEvent(method, params, session, it->second.main);
}

void Browser::reap() {
    if (pid_ <= 0) return;
    watched_ = 0;
    renderers_ = 0;
    groupBytes_ = 0;
    busiestCores_ = 0;
    capClosedAt_ = 0;
    capUnblamedSaid_ = false;
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    exitPid_ = -1;
    if (writeFd_ >= 0) close(writeFd_);
    writeFd_ = -1;
    removeTemporaryFiles();
}

void Browser::removeTemporaryFiles() {
    if (temporary_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(temporary_, ec);
}

void Browser::removeCrashReports() {
    namespace fs = std::filesystem;
    if (temporary_.empty()) return;
    std::error_code ec;
    for (const char* folder : {"new", "pending", "completed", "attachments"}) {
        const fs::path reports = fs::path(temporary_) / "crashes" / folder;
        for (const auto& entry : fs::directory_iterator(reports, ec)) fs::remove_all(entry.path(), ec);
    }
}

void Browser::died(uint64_t generation, const std::string& reason) {
    if (generation != generation_ || pid_ <= 0) return;
    if (reason == kStoppedByTheApp)
        logInfo(kTag, "the web engine stopped: {}", reason);
    else
        logError(kTag, "the web engine stopped: {} (its log: {})", reason, log_);
    reap();
    ++generation_;  // what the old browser still had queued is dropped
    {
        std::lock_guard lock(syncMu_);
        inputsInFlight_.clear();
        pingsOut_.clear();
    }
    auto replies = std::move(replies_);
    replies_.clear();
    sessions_.clear();
    held_.clear();
    // The pages first, so a load in flight is theirs to end or to start once more, whatever command
    // of it was still unanswered.
    auto pages = pages_;
    for (const auto& weak : pages) {
        if (auto page = weak.lock(); page && !page->closed)
            page->terminated(true, "the web engine stopped: " + reason);
    }
    const Json gone = {{"error", {{"code", -32000}, {"message", "the web engine stopped: " + reason}}}};
    for (auto& [id, reply] : replies) reply(gone);
}

void Browser::stop(const std::string& reason) {
    if (pid_ > 0) died(generation_, reason);
}

ChromiumStatus Browser::status() {
    ChromiumStatus s;
    s.pid = exitPid_;
    if (!RunLoop::isMainThread()) return s;
    s.running = pid_ > 0;
    s.starts = starts_;
    s.livePages = livePages();
    s.profilePath = profile_;
    s.logPath = log_;
    s.renderers = renderers_;
    s.groupMemoryMB = groupBytes_ >> 20;
    s.busiestRendererCores = busiestCores_;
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
        any = page;
        for (const auto& [frame, url] : page->frameUrls) {
            auto scheme = url.find("://");
            if (scheme == std::string::npos || url.compare(0, 4, "http") != 0) continue;
            auto end = url.find('/', scheme + 3);
            origins.insert(url.substr(0, end));
        }
    }
    if (pid_ <= 0 || !any) {
        if (!profile_.empty() && pid_ <= 0) {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(profile_) / "Default", ec);
        }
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

// Sign-out: a running browser clears its cache (it keeps no history); one that is not running has
// its profile's address-keyed files removed.
void Browser::forgetHistory() {
    if (pid_ <= 0) {
        if (!profile_.empty()) forgetAddresses(profile_);
        return;
    }
    for (const auto& weak : pages_) {
        auto page = weak.lock();
        if (!page || page->closed || !page->live()) continue;
        send("Network.clearBrowserCache", Json::object(), page->sessionId);
        return;
    }
    // No page to clear it through: the cache goes with its browser.
    stop("its cache is forgotten");
}

}  // namespace platform::chromium_detail

namespace platform {

ChromiumStatus chromiumStatus() {
    return chromium_detail::Browser::shared().status();
}

void stopChromium() {
    chromium_detail::Browser::shared().stop(chromium_detail::kStoppedByTheApp);
}

void forgetChromiumHistory() {
    chromium_detail::Browser::shared().forgetHistory();
}

void clearChromiumData(std::function<void()> completion) {
    chromium_detail::Browser::shared().clearData(std::move(completion));
}

}  // namespace platform
