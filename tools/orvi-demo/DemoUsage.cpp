// What a member's app process used, reported before it leaves: its CPU time over its run, its peak
// resident memory and its proportional share of memory then.
#include "platform/web/ChromiumEngine.h"
#include "tools/orvi-demo/DemoMember.h"

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sys/resource.h>

namespace orvi::demo {

namespace {

const auto processStart = std::chrono::steady_clock::now();

// A "Key:   N kB" line of a /proc file, in MB; 0 when it is not there.
double procMegabytes(const char* path, const std::string& key) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (line.starts_with(key + ":")) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0;
}

}  // namespace

// The member's browser's proportional memory by process type, in words for its usage line, and its
// total in MB; nothing while the member has no browser (its pages played by the member itself).
std::optional<std::pair<std::string, double>> browserMemory() {
    const auto memory = platform::chromiumMemory();
    if (memory.total.processes == 0) return std::nullopt;
    std::string words =
        fmt::format("PSS {} MB in {} processes (", memory.total.megabytes(), memory.total.processes);
    const std::pair<const char*, const platform::ChromiumMemory::Kind*> kinds[] = {
        {"browser", &memory.browser},     {"GPU", &memory.gpu},         {"network", &memory.network},
        {"utilities", &memory.utilities}, {"zygotes", &memory.zygotes}, {"renderers", &memory.renderers},
        {"other", &memory.other}};
    bool first = true;
    for (const auto& [name, kind] : kinds) {
        if (kind->processes == 0) continue;
        words += fmt::format("{}{} {} MB", first ? "" : ", ", name, kind->megabytes());
        if (kind->processes > 1) words += fmt::format(" in {}", kind->processes);
        first = false;
    }
    return std::pair{words + ")", double(memory.total.megabytes())};
}

void Member::reportUsage() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = seconds(self.ru_utime) + seconds(self.ru_stime);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
    const double peak = procMegabytes("/proc/self/status", "VmHWM");
    const double pss = procMegabytes("/proc/self/smaps_rollup", "Pss");
    const auto browser = browserMemory();
    say(
        fmt::format("its app process used {:.1f} s of CPU over {:.0f} s ({:.2f} of a core); memory: peak RSS "
                    "{:.0f} MB, PSS {:.0f} MB{}",
                    cpu, wall, wall > 0 ? cpu / wall : 0.0, peak, pss,
                    browser ? "; its browser: " + browser->first : std::string()));
    cue(fmt::format("{}={:.1f},{:.1f},{:.0f},{:.0f},{:.0f}", kUsageCue, cpu, wall, peak, pss,
                    browser ? browser->second : 0.0));
}

}  // namespace orvi::demo
