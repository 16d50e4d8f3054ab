#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Thread.h"
#include "platform/storage/FileManager.h"
#include "platform/web/ChromiumInternal.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

// The engine's watches over the browser it runs: the renderers' memory (a thread of its own reading
// /proc) and whether each page still answers (a thread that has the main loop ask every live page).

namespace platform::chromium_detail {

// Every few moments, on the main loop: each live page is asked a cheap script and one that has
// answered nothing for `pageHangSeconds` is ended (below). The time is real time,
// whatever clock the app's timers keep.
void Browser::watchPages(uint64_t generation, double interval) {
    setCurrentThreadName("web.answer");
    while (watched_ == generation) {
        std::this_thread::sleep_for(std::chrono::duration<double>(interval));
        if (watched_ != generation) break;
        if (checkQueued_.exchange(true)) continue;  // the last check has not run yet
        RunLoop::main().post([this, generation] {
            checkQueued_ = false;
            if (generation == generation_ && pid_ > 0) checkPages();
        });
    }
}

void Browser::checkPages() {
    const double bound = ChromiumTunables::current().pageHangSeconds;
    if (bound <= 0) return;
    const double now = monotonicSeconds();
    const auto pages = pages_;  // ending one calls the app, which may open or close pages
    for (const auto& weak : pages) {
        if (auto page = weak.lock(); page && !page->closed) page->checkAnswering(now, bound);
    }
}

namespace {

constexpr std::size_t kProcFileBytes = 1u << 20;

// A process's resident memory in bytes, when it is a renderer of the process group `group`.
std::optional<int64_t> rendererMemory(pid_t pid, pid_t group) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    // Read with the system's calls: a process that ends between the open and the read makes the
    // read fail (ESRCH), which a stream would throw.
    const auto stat = FileManager::readFile(path, kProcFileBytes);
    if (!stat) return std::nullopt;
    // "pid (name) state ppid pgrp …": the name may hold spaces and parentheses.
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (sscanf(stat->c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 || pgrp != group)
        return std::nullopt;
    snprintf(path, sizeof path, "/proc/%d/cmdline", pid);
    const auto args = FileManager::readFile(path, kProcFileBytes);
    if (!args) return std::nullopt;
    // Its arguments, NUL-separated or (as a renderer rewrites its title) one line.
    constexpr std::string_view kRenderer = "--type=renderer";
    const auto at = args->find(kRenderer);
    if (at == std::string::npos) return std::nullopt;
    if (const auto next = at + kRenderer.size();
        next < args->size() && (*args)[next] != ' ' && (*args)[next] != '\0')
        return std::nullopt;
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    const auto status = FileManager::readFile(path, kProcFileBytes);
    if (!status) return std::nullopt;
    const auto rss = status->find("\nVmRSS:");
    if (rss == std::string::npos) return std::nullopt;
    return std::strtoll(status->c_str() + rss + 7, nullptr, 10) * 1024;
}

}  // namespace

// A renderer whose resident memory passes the ceiling is ended; the browser then reports each page
// it served as crashed, and those pages get the terminate call. Other pages and the app go on.
void Browser::watchRenderers(pid_t group, uint64_t generation, int64_t ceilingMB, double interval) {
    setCurrentThreadName("web.memory");
    if (ceilingMB <= 0) return;
    const int64_t ceiling = ceilingMB << 20;
    std::set<pid_t> ended;
    while (watched_ == generation) {
        std::this_thread::sleep_for(std::chrono::duration<double>(interval));
        if (watched_ != generation) break;
        // Processes come and go during the scan: every step of it takes its error as a value.
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (pid == group || ended.count(pid)) continue;
            auto resident = rendererMemory(pid, group);
            if (!resident || *resident <= ceiling) continue;
            if (kill(pid, SIGKILL) != 0) continue;
            ended.insert(pid);
            logWarn(kTag,
                    "a page's renderer (pid {}) held {} MB, past the ceiling of {} MB "
                    "(\"web\".\"rendererMemoryMB\"); ended",
                    pid, *resident >> 20, ceilingMB);
        }
    }
}

}  // namespace platform::chromium_detail

// Whether a page's renderer still answers. A page whose script spins (at load, or in a timer each
// time it fires), or that is held some other way (a synchronous request that never ends), takes
// its renderer's main thread and answers nothing. Such a page is ended as a renderer past its
// memory ceiling is: the renderer goes, each page it served gets the terminate call the screens
// handle (a whiteboard reloads), and the app and other pages go on. A page whose document comes
// slowly is not judged before it commits (or the navigation time-out stops it), one waiting on its
// other resources still answers (its renderer waits idle), and one busy for less than the bound is
// kept.

namespace platform {

void ChromiumPage::State::checkAnswering(double now, double bound) {
    auto& browser = chromium_detail::Browser::shared();
    auto forget = [&] {
        if (pingId) browser.forgetPing(pingId);
        pingId = 0;
    };
    if (!live() || rendererGone) {
        forget();
        return;
    }
    if (endingSince > 0) {
        if (now - endingSince >= bound) closeUnanswering();
        return;
    }
    // An alert holds the page for the app, and so does a navigation the app is deciding on; an
    // evaluate of the app's has its own stop, which also stops a script of the page that holds the
    // evaluate up.
    if (alertOpen || deciding > 0 || !evals.empty()) {
        forget();
        return;
    }
    // The browser holds every command to a page while its main frame navigates, until the new
    // document commits or the navigation stops; a slow server holds it that long too. A
    // navigation that has not stopped a bound past the navigation time-out (at which the engine
    // stops it) is held by a renderer that answers nothing.
    if (navigatingSince > 0) {
        forget();
        const double held = now - navigatingSince;
        if (held >= ChromiumTunables::current().navigationTimeoutSeconds + bound)
            endUnanswering(held, bound, true);
        return;
    }
    if (pingId && browser.answered(pingId)) pingId = 0;
    if (!pingId) {
        pingId = browser.ping(sessionId);
        pingSentAt = chromium_detail::monotonicSeconds();
        return;
    }
    if (now - pingSentAt >= bound) endUnanswering(now - pingSentAt, bound, false);
}

// The renderer is ended from the browser's side of the pipe (`Page.crash` is handled on the
// renderer's IO thread, so a main thread that runs a script forever is no obstacle). A page whose
// navigation is under way cannot be reached so: it is closed instead (closeUnanswering).
void ChromiumPage::State::endUnanswering(double silentFor, double bound, bool navigating) {
    auto* v = webView();
    logWarn(chromium_detail::kTag,
            "the page {} answered nothing for {:.1f} s (\"pageHangSeconds\" {} s{}); {}",
            v && v->url_ ? *v->url_ : std::string("about:blank"), silentFor, bound,
            navigating ? ", a navigation held past its time-out" : "",
            navigating ? "it is closed" : "its renderer is ended");
    if (navigating) {
        closeUnanswering();
        return;
    }
    auto& browser = chromium_detail::Browser::shared();
    browser.forgetPing(pingId);
    pingId = 0;
    endingSince = chromium_detail::monotonicSeconds();
    std::weak_ptr<State> weak = shared_from_this();
    const uint64_t generation = this->generation;
    browser.send("Page.crash", Json::object(), sessionId, [weak, generation](const Json& reply) {
        auto self = weak.lock();
        if (!self || reply.contains("result") || self->endingSince == 0 || self->generation != generation)
            return;
        self->closeUnanswering();  // refused
    });
}

// A page whose renderer could not be ended: its target is closed and the page terminated here;
// its next load opens a new target.
void ChromiumPage::State::closeUnanswering() {
    endingSince = 0;
    if (!live()) return;
    auto& browser = chromium_detail::Browser::shared();
    browser.send("Target.closeTarget", {{"targetId", targetId}}, "");
    browser.removeSession(sessionId);
    terminated(true, "the page stopped answering", false);
}

}  // namespace platform
