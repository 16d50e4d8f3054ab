// The browser's process: where its executable is, its trust store, profile and preferences, its
// launch and its end (reaping, the exit handler), its temporary files and crash reports, and what
// it forgets of the pages' addresses. Main thread, but for the exit handler.
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SkippingClock.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "platform/web/ChromiumInternal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/close_range.h>
#include <mutex>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::chromium_detail {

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

// What a trust store was made of: the digest of the bundle's text, written in the store once every
// certificate of it is in.
std::string trustStamp(const std::string& bundleText) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bundleText.data(), bundleText.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    std::string hex = "sha256 ";
    for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// The CAs of the app's bundle, trusted by the browser through the NSS database of its private home.
// The store is made once per bundle: a later start whose bundle has the same text reuses it, one
// whose bundle changed (or whose store was left half made) makes it anew.
void setUpTrust(const std::filesystem::path& home, int logFd) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path nss = home / ".pki" / "nssdb";
    const fs::path stampFile = nss / "orvi-bundle-digest";
    const std::string bundle = Settings::shared().string("net", "caBundle");
    std::string text;
    if (!bundle.empty()) {
        std::ifstream in(bundle);
        text.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::string stamp = text.empty() ? std::string() : trustStamp(text);
    if (!stamp.empty() && fs::exists(nss / "cert9.db", ec)) {
        std::ifstream in(stampFile);
        std::string made;
        std::getline(in, made);
        if (made == stamp) return;
    }
    fs::remove_all(nss, ec);
    fs::create_directories(nss, ec);
    if (bundle.empty()) return;  // the system's roots only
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
    bool all = true;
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
            all = false;
        }
        fs::remove(pem, ec);
        ++n;
        at = end;
    }
    // Only a store that holds the whole bundle is reused; one that missed a certificate is made
    // again at the next start.
    if (all && !stamp.empty()) std::ofstream(stampFile) << stamp << '\n';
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

// The browser's TMPDIR holds its singleton's socket, whose address may have 107 bytes: it goes in a
// folder of the engine's own in the system's temporary folder, whatever the length of the app's
// home. Named after the process that made it, so a later start knows whether its owner still runs.
constexpr std::string_view kRuntimePrefix = "orvi-web-";

// TMPDIR when the socket fits under it ("<dir>/orvi-web-PID-XXXXXX/.org.chromium.Chromium.XXXXXX/
// SingletonSocket", at most 70 bytes past the folder), else /tmp.
std::filesystem::path systemTemporaryFolder() {
    constexpr std::size_t kSocketAddressBytes = 107, kSocketBelowFolder = 70;
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec || dir.string().size() + kSocketBelowFolder > kSocketAddressBytes) return "/tmp";
    return dir;
}

// A folder of mode 0700 for the browser's TMPDIR, or "".
std::string makeRuntimeFolder() {
    std::string pattern =
        (systemTemporaryFolder() / fmt::format("{}{}-XXXXXX", kRuntimePrefix, getpid())).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();  // mkdtemp makes it 0700
}

// Taken by the start when it locks the profile and by the sweep when it probes that lock, so the
// sweep never holds the lock of this process's own start.
std::mutex& profileLockMutex() {
    static std::mutex mu;
    return mu;
}

// The process a folder of the engine's names: "tmp-PID", "profile-PID" (`prefix`, then only digits),
// or "orvi-web-PID-XXXXXX" (`suffixed`: digits, then a dash); 0 when the name is none of these.
pid_t ownerNamed(std::string_view name, std::string_view prefix, bool suffixed) {
    if (name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    if (suffixed == (dash == std::string_view::npos)) return 0;
    const auto digits = name.substr(0, dash);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

bool processRuns(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// A profile the browser holds: its SingletonLock names "host-PID" of a browser that still runs.
bool browserHolds(const std::filesystem::path& profile) {
    std::error_code ec;
    const std::string lock = std::filesystem::read_symlink(profile / "SingletonLock", ec).string();
    if (ec) return false;
    const auto dash = lock.rfind('-');
    if (dash == std::string::npos) return false;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string digits = lock.substr(dash + 1);
    if (lock.substr(0, dash) != host || digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return processRuns(static_cast<pid_t>(std::stol(digits)));
}

// What browsers of processes that no longer run left in `base` (the home's Library/WebEngine) and
// in the system's temporary folder. A process's PID in a folder's name keeps it while that PID runs
// (a PID used again keeps it longer, never shorter).
std::vector<std::string> sweepLeftovers(const std::filesystem::path& base) {
    namespace fs = std::filesystem;
    const pid_t self = getpid();
    auto gone = [self](pid_t owner) { return owner != 0 && owner != self && !processRuns(owner); };
    std::vector<fs::path> leftovers;
    bool earlierBuilds = false;  // a "tmp" of an earlier build, its profile's holder's
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_symlink(typeEc) || !it->is_directory(typeEc)) continue;
        const std::string name = it->path().filename().string();
        if (name == "tmp") earlierBuilds = true;
        if (gone(ownerNamed(name, "tmp-", false))) leftovers.push_back(it->path());
        if (gone(ownerNamed(name, "profile-", false)) && !browserHolds(it->path()))
            leftovers.push_back(it->path());
    }
    // The engine's own folders in the system's temporary folder: this user's, of processes gone.
    for (fs::directory_iterator it(systemTemporaryFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (gone(ownerNamed(it->path().filename().string(), kRuntimePrefix, true)) &&
            lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            leftovers.push_back(it->path());
    }
    std::vector<std::string> removed;
    for (const auto& path : leftovers) {
        if (fs::remove_all(path, ec) > 0 && !ec) removed.push_back(path.string());
    }
    if (earlierBuilds) {
        // Only while no process holds the profile's lock; removed holding it.
        std::lock_guard lock(profileLockMutex());
        const int fd = open((base / "profile.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && fs::remove_all(base / "tmp", ec) > 0 && !ec)
            removed.push_back((base / "tmp").string());
        if (fd >= 0) close(fd);
    }
    return removed;
}

// The browser's last words: the last line it wrote to its log after `from`, or "".
std::string lastLogLine(const std::string& path, long from) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const long size = static_cast<long>(in.tellg());
    constexpr long kTail = 64 << 10;
    from = std::max(from, size - kTail);
    if (from >= size) return {};
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::string line;
    std::size_t end = text.size();
    while (end > 0 && line.empty()) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) --end;
        const auto start = text.rfind('\n', end == 0 ? 0 : end - 1);
        const std::size_t first = start == std::string::npos ? 0 : start + 1;
        line = text.substr(first, end - first);
        end = first;
    }
    constexpr std::size_t kLine = 300;
    if (line.size() > kLine) line = line.substr(0, kLine) + "…";
    return line;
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

// ---- Browser: start and end -----------------------------------------------------------------------

std::optional<std::string> Browser::ensureStarted() {
    mainThread_.check();
    if (pid_ > 0) return std::nullopt;
    if (gaveUpAt_ > 0) {
        if (monotonicSeconds() - gaveUpAt_ < ChromiumTunables::current().restartPauseSeconds)
            return gaveUpWhy_;
        // A load after a pause: one start, as if nothing had died; should it die too, the engine gives up
        // again at once.
        logInfo(kTag, "the web engine is started once more after a pause");
        gaveUpAt_ = 0;
        deaths_.clear();
        onTrial_ = true;
    }
    auto error = launch();
    if (error) logError(kTag, "{}", *error);
    return error;
}

namespace {
constexpr double kRestartWindowSeconds = 60;
}

bool Browser::postponeStart(std::function<void()> retry) {
    mainThread_.check();
    if (pid_ > 0 || gaveUpAt_ > 0) return false;
    const double now = monotonicSeconds();
    while (!deaths_.empty() && now - deaths_.front() > kRestartWindowSeconds) deaths_.pop_front();
    if (deaths_.size() < 2) return false;  // the first restart is at once
    const auto& tunables = ChromiumTunables::current();
    const double backOff =
        tunables.restartBackOffSeconds * std::ldexp(1.0, static_cast<int>(deaths_.size()) - 2);
    const double left = deaths_.back() + backOff - now;
    if (left <= 0) return false;
    afterBackOff_.push_back(std::move(retry));
    if (backOffWork_) return true;  // a wait is under way
    // Real time, as the deaths are counted; the app's clock waits with it (a load's time-out does
    // not run out while its browser waits to start).
    backOffWork_ = realWork();
    const uint64_t wait = ++backOffSeq_;
    std::thread([this, left, wait] {
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
        RunLoop::main().post([this, wait] {
            if (wait == backOffSeq_) endBackOff();
        });
    }).detach();
    return true;
}

void Browser::endBackOff() {
    ++backOffSeq_;
    backOffWork_.reset();
    auto retries = std::move(afterBackOff_);
    afterBackOff_.clear();
    for (auto& retry : retries) retry();
}

void Browser::noteDeath(const std::string& reason) {
    const double now = monotonicSeconds();
    deaths_.push_back(now);
    while (!deaths_.empty() && now - deaths_.front() > kRestartWindowSeconds) deaths_.pop_front();
    const auto& tunables = ChromiumTunables::current();
    const int restarts = static_cast<int>(deaths_.size());  // each death asks for one
    if (!onTrial_ && restarts <= tunables.maxRestartsPerMinute) return;
    // The pages get what happened; the log, once, also the browser's own words (its last line).
    const std::string said = lastLogLine(log_, logOffset_);
    gaveUpAt_ = now;
    gaveUpWhy_ = fmt::format("the web engine could not be kept running: {}",
                             onTrial_ ? std::string("it stopped again after a pause")
                                      : fmt::format("it stopped {} times within a minute", restarts));
    onTrial_ = false;
    logError(kTag,
             "{} (its last words: \"{}\"); no browser is started for {:g} s, and pages fail until a load "
             "after that (its log: {})",
             gaveUpWhy_, said.empty() ? reason : said, tunables.restartPauseSeconds, log_);
}

void Browser::forgetDeaths() {
    deaths_.clear();
    gaveUpAt_ = 0;
    onTrial_ = false;
    // Pages waiting out a back-off start now, from the main loop.
    if (backOffWork_) {
        RunLoop::main().post([this, wait = backOffSeq_] {
            if (wait == backOffSeq_) endBackOff();
        });
    }
}

std::optional<std::string> Browser::launch() {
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
    // of its own (the browser locks its profile), which a later start removes once it has ended.
    if (profileLockFd_ < 0 || profileBase_ != base.string()) {
        std::lock_guard lock(profileLockMutex());
        if (profileLockFd_ >= 0) close(profileLockFd_);
        profileBase_ = base.string();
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
    // Its HTTP cache and crash reports in a folder of its own under the home, its TMPDIR (the
    // singleton's socket) in a short one in the system's temporary folder; both made now and removed
    // when it ends.
    temporary_ = (base / fmt::format("tmp-{}", getpid())).string();
    fs::remove_all(temporary_, ec);
    fs::create_directories(temporary_, ec);
    chmod(temporary_.c_str(), 0700);
    runtime_ = makeRuntimeFolder();
    if (runtime_.empty()) {
        const int err = errno;
        removeTemporaryFiles();
        return fmt::format("the web engine could not make its temporary folder in {}: {}",
                           systemTemporaryFolder().string(), strerror(err));
    }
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
    envStore.push_back("TMPDIR=" + runtime_);
    // Crash reports of its processes (they hold a page's memory) go with its temporary files.
    envStore.push_back("BREAKPAD_DUMP_LOCATION=" + (fs::path(temporary_) / "crashes").string());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    // What was made for a browser that does not start goes again.
    auto failed = [this](std::string why) {
        removeTemporaryFiles();
        return std::optional<std::string>(std::move(why));
    };
    int toBrowser[2], fromBrowser[2], status[2];
    if (pipe2(toBrowser, O_CLOEXEC) != 0)
        return failed(fmt::format("the web engine could not start: {}", strerror(errno)));
    if (pipe2(fromBrowser, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0) {
        return failed(fmt::format("the web engine could not start: {}", strerror(errno)));
    }
    logOffset_ = logFd >= 0 ? static_cast<long>(lseek(logFd, 0, SEEK_END)) : 0;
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
        return failed(fmt::format("the web engine could not start: {}", strerror(errno)));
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
        return failed(fmt::format("the web engine \"{}\" could not start: {}", exe, strerror(err)));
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
void Browser::reap() {
    mainThread_.check();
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

// Also the exit handler's, on the thread that ends the app.
void Browser::removeTemporaryFiles() {
    std::error_code ec;
    if (!temporary_.empty()) std::filesystem::remove_all(temporary_, ec);
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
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
    mainThread_.check();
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
    mainThread_.check();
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

void sweepChromiumLeftovers(std::function<void(std::vector<std::string> removed)> done) {
    const std::filesystem::path base = std::filesystem::path(libraryDirectory()) / "WebEngine";
    DispatchQueue::global()->async([base, done = std::move(done)] {
        auto removed = chromium_detail::sweepLeftovers(base);
        std::string list;
        for (const auto& path : removed) list += (list.empty() ? "" : ", ") + path;
        if (!list.empty())
            logInfo(chromium_detail::kTag, "removed what browsers of ended processes left: {}", list);
        if (done)
            RunLoop::main().post(
                [done, removed = std::move(removed)]() mutable { done(std::move(removed)); });
    });
}

}  // namespace platform
