#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SequenceChecker.h"
#include "platform/core/Thread.h"
#include "platform/net/Settings.h"
#include "platform/storage/FileManager.h"
#include "platform/web/ChromiumInternal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

// The engine's watches over the browser it runs: its processes' memory, CPU time and number (a
// thread of its own reading /proc) and whether each page still answers (a thread that has the main
// loop ask every live page).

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
    mainThread_.check();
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

// One process of the browser's group as one scan of /proc saw it.
struct Process {
    pid_t pid = 0;
    uint64_t startTicks = 0;  // when it started (a pid used again is another process)
    uint64_t cpuTicks = 0;    // user and system time so far
    bool renderer = false;
    std::string type;      // its --type= argument ("renderer", "gpu-process", "utility", …); "" the browser
    std::string utility;   // a utility's --utility-sub-type= (its service)
    int64_t resident = 0;  // VmRSS, bytes
    int64_t proportional = 0;  // Pss, bytes: each page shared by n processes counts 1/n in each
};

Result<std::string> readProc(pid_t pid, const char* file) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
    // Read with the system's calls: a process that ends between the open and the read makes the
    // read fail (ESRCH), which a stream would throw.
    return FileManager::readFile(path, kProcFileBytes);
}

// The "Key:   N kB" line of a /proc file, in bytes.
int64_t kilobytesField(const std::string& text, std::string_view key) {
    const auto at = text.find(key);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return 0;
    return std::strtoll(text.c_str() + at + key.size(), nullptr, 10) * 1024;
}

// A process of the process group `group`, or none.
std::optional<Process> groupProcess(pid_t pid, pid_t group) {
    const auto stat = readProc(pid, "stat");
    if (!stat) return std::nullopt;
    // "pid (name) state ppid pgrp … utime stime … starttime …": the name may hold spaces and
    // parentheses; utime and stime are fields 14 and 15, starttime 22.
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    char state = 0;
    int ppid = 0, pgrp = 0;
    unsigned long long utime = 0, stime = 0, start = 0;
    if (sscanf(stat->c_str() + close + 1,
               " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %llu", &state,
               &ppid, &pgrp, &utime, &stime, &start) != 6 ||
        pgrp != group || state == 'Z')
        return std::nullopt;
    Process p;
    p.pid = pid;
    p.startTicks = start;
    p.cpuTicks = utime + stime;
    const auto args = readProc(pid, "cmdline");
    if (!args) return std::nullopt;
    // Its arguments, NUL-separated or (as a renderer rewrites its title) one line.
    constexpr std::string_view kRenderer = "--type=renderer";
    if (const auto at = args->find(kRenderer); at != std::string::npos) {
        const auto next = at + kRenderer.size();
        p.renderer = next >= args->size() || (*args)[next] == ' ' || (*args)[next] == '\0';
    }
    auto argument = [&](std::string_view key) {
        const auto at = args->find(key);
        if (at == std::string::npos) return std::string();
        const auto from = at + key.size();
        return args->substr(from, args->find_first_of(std::string_view(" \0", 2), from) - from);
    };
    p.type = argument("--type=");
    p.utility = argument("--utility-sub-type=");
    const auto status = readProc(pid, "status");
    if (!status) return std::nullopt;
    p.resident = kilobytesField(*status, "VmRSS:");
    // The kernel sums the proportional size over the process's mappings in one read.
    if (const auto rollup = readProc(pid, "smaps_rollup")) p.proportional = kilobytesField(*rollup, "Pss:");
    return p;
}

std::vector<Process> scanGroup(pid_t group) {
    std::vector<Process> found;
    // Processes come and go during the scan: every step of it takes its error as a value.
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto p = groupProcess(static_cast<pid_t>(std::stol(name)), group)) found.push_back(*p);
    }
    return found;
}

// A renderer's CPU time over the last `window` seconds, kept as samples of one scan each.
struct CpuHistory {
    std::deque<std::pair<double, uint64_t>> samples;  // (monotonic seconds, CPU ticks)
    // The cores it used on average over the window, once the samples span it.
    std::optional<double> add(double now, uint64_t ticks, double window, double ticksPerSecond) {
        samples.emplace_back(now, ticks);
        while (samples.size() > 2 && now - samples[1].first >= window) samples.pop_front();
        const auto& [then, before] = samples.front();
        if (now - then < window || now <= then) return std::nullopt;
        return static_cast<double>(ticks - before) / ticksPerSecond / (now - then);
    }
};

}  // namespace

// Every `memoryCheckSeconds`, the browser's whole process group is read from /proc and held to its
// bounds: a renderer past its own ceiling of resident memory, or past its share of CPU time over a
// window, is ended; while the group together holds more than its ceiling of proportional memory,
// its largest renderers are ended; and past the cap of renderers, the page whose frames of other
// sites hold the most is closed (on the main loop, which knows the pages). A renderer ended so
// takes its pages with it: the browser reports each as crashed and they get the terminate call;
// the app, the browser and the other pages go on. The bounds are those of the browser's start.
ProcessBounds ProcessBounds::current() {
    const auto tunables = ChromiumTunables::current();
    ProcessBounds b;
    b.interval = tunables.memoryCheckSeconds;
    b.rendererCeilingMB = Settings::shared().integer("web", "rendererMemoryMB", 768);
    b.groupCeilingMB = Settings::shared().integer("web", "browserMemoryMB", 3072);
    b.maxRenderers = tunables.maxRenderers;
    b.cpuWindow = tunables.rendererCpuWindowSeconds;
    b.cpuCores = tunables.rendererCpuCores;
    return b;
}

void Browser::watchProcesses(pid_t group, uint64_t generation, ProcessBounds bounds) {
    setCurrentThreadName("web.bounds");
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const int64_t rendererCeilingMB = bounds.rendererCeilingMB, groupCeilingMB = bounds.groupCeilingMB;
    std::map<std::pair<pid_t, uint64_t>, CpuHistory> cpu;
    std::set<std::pair<pid_t, uint64_t>> ended;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::duration<double>(bounds.interval));
        if (watched_ != generation) break;
        const double now = monotonicSeconds();
        auto processes = scanGroup(group);
        const auto end = [&](const Process& p) {
            if (kill(p.pid, SIGKILL) != 0) return false;
            ended.insert({p.pid, p.startTicks});
            return true;
        };
        std::set<std::pair<pid_t, uint64_t>> seen;
        std::vector<Process> alive;  // not ended already
        double busiest = 0;
        for (const auto& p : processes) {
            const auto key = std::make_pair(p.pid, p.startTicks);
            seen.insert(key);
            if (ended.count(key)) continue;
            if (p.renderer && rendererCeilingMB > 0 && p.resident > (rendererCeilingMB << 20) && end(p)) {
                logWarn(kTag,
                        "a page's renderer (pid {}) held {} MB, past the ceiling of {} MB "
                        "(\"web\".\"rendererMemoryMB\"); ended",
                        p.pid, p.resident >> 20, rendererCeilingMB);
                continue;
            }
            if (p.renderer) {
                const auto cores = cpu[key].add(now, p.cpuTicks, bounds.cpuWindow, ticksPerSecond);
                if (cores) busiest = std::max(busiest, *cores);
                if (cores && bounds.cpuCores > 0 && *cores > bounds.cpuCores && end(p)) {
                    logWarn(kTag,
                            "a page's renderer (pid {}) used {:.2f} cores over {:.0f} s, past the bound of "
                            "{:.2f} (\"rendererCpuCores\"); ended",
                            p.pid, *cores, bounds.cpuWindow, bounds.cpuCores);
                    continue;
                }
            }
            alive.push_back(p);
        }
        std::erase_if(cpu, [&](const auto& entry) { return !seen.count(entry.first); });
        std::erase_if(ended, [&](const auto& key) { return !seen.count(key); });

        // The group together: its largest renderers go until what is left is under the ceiling.
        int64_t total = 0;
        for (const auto& p : alive) total += p.proportional;
        if (groupCeilingMB > 0 && total > (groupCeilingMB << 20)) {
            std::sort(alive.begin(), alive.end(),
                      [](const Process& a, const Process& b) { return a.proportional > b.proportional; });
            for (auto it = alive.begin(); it != alive.end() && total > (groupCeilingMB << 20);) {
                if (!it->renderer || !end(*it)) {
                    ++it;
                    continue;
                }
                logWarn(kTag,
                        "the browser's processes held {} MB together, past the ceiling of {} MB "
                        "(\"web\".\"browserMemoryMB\"); its largest renderer (pid {}, {} MB) is ended",
                        total >> 20, groupCeilingMB, it->pid, it->proportional >> 20);
                total -= it->proportional;
                it = alive.erase(it);
            }
            if (total > (groupCeilingMB << 20)) {
                // No renderer is left to end: the browser's own processes hold it.
                logError(kTag,
                         "the browser's processes held {} MB together without a renderer to end, past the "
                         "ceiling of {} MB (\"web\".\"browserMemoryMB\"); the browser is ended",
                         total >> 20, groupCeilingMB);
                kill(-group, SIGKILL);
                break;
            }
        }
        const int renderers = static_cast<int>(
            std::count_if(alive.begin(), alive.end(), [](const Process& p) { return p.renderer; }));
        renderers_ = renderers;
        groupBytes_ = total;
        busiestCores_ = busiest;

        // Past the cap of renderers: the page that made them goes, once the last page closed so has
        // had time to end its renderers.
        const int cap = bounds.maxRenderers;
        if (cap > 0 && renderers > cap && now >= capClosedAt_ + std::max(2.0, 4 * bounds.interval) &&
            !capQueued_.exchange(true)) {
            RunLoop::main().post([this, generation, renderers, cap] {
                capQueued_ = false;
                if (generation == generation_ && pid_ > 0) tooManyRenderers(renderers, cap);
            });
        }
    }
}

// On the main loop: the page whose frames of other sites hold the most renderers (the newest of
// equals) is closed. A sub-frame of another site runs in a renderer of its own (site isolation),
// so that page is the one that made the renderers past the cap; ending the newest renderer
// instead would as often end a page the app has just opened, and a page whose frame's renderer
// went may make it again.
void Browser::tooManyRenderers(int renderers, int cap) {
    mainThread_.check();
    std::shared_ptr<ChromiumPage::State> most;
    for (const auto& weak : pages_) {
        auto page = weak.lock();
        if (!page || page->closed || !page->live() || page->childSessions.empty()) continue;
        if (!most || page->childSessions.size() >= most->childSessions.size()) most = page;
    }
    if (!most) {
        // Its frames may not be attached yet: asked again at the next scan, said once per browser.
        if (!capUnblamedSaid_) {
            logWarn(kTag,
                    "the browser ran {} renderers, past the cap of {} (\"maxRenderers\"), with no page of "
                    "frames of other sites to close",
                    renderers, cap);
        }
        capUnblamedSaid_ = true;
        return;
    }
    auto* v = most->webView();
    logWarn(
        kTag,
        "the browser ran {} renderers, past the cap of {} (\"maxRenderers\"); the page {}, with {} frames "
        "of other sites, is closed",
        renderers, cap, v && v->committedUrl() ? *v->committedUrl() : std::string("about:blank"),
        most->childSessions.size());
    capClosedAt_ = monotonicSeconds();
    most->closePage("the page's frames ran too many renderers");
}

}  // namespace platform::chromium_detail

namespace platform {

ChromiumMemory chromiumMemory() {
    ChromiumMemory m;
    const pid_t group = chromium_detail::Browser::shared().exitPid();
    if (group <= 0) return m;
    for (const auto& p : chromium_detail::scanGroup(group)) {
        const int64_t mb = p.proportional;
        ChromiumMemory::Kind* kind = &m.other;
        if (p.type.empty())
            kind = &m.browser;
        else if (p.type == "renderer")
            kind = &m.renderers;
        else if (p.type == "gpu-process")
            kind = &m.gpu;
        else if (p.type == "utility")
            kind = p.utility.find("NetworkService") != std::string::npos ? &m.network : &m.utilities;
        else if (p.type == "zygote")
            kind = &m.zygotes;
        kind->processes += 1;
        kind->bytes += mb;
        m.total.processes += 1;
        m.total.bytes += mb;
    }
    return m;
}

}  // namespace platform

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
            v && v->committedUrl() ? *v->committedUrl() : std::string("about:blank"), silentFor, bound,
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
    closePage("the page stopped answering");
}

void ChromiumPage::State::closePage(const std::string& why) {
    if (!live()) return;
    auto& browser = chromium_detail::Browser::shared();
    browser.send("Target.closeTarget", {{"targetId", targetId}}, "");
    browser.removeSession(sessionId);
    terminated(true, why, false);
}

}  // namespace platform
