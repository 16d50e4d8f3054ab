// No browser outlives its app: a child process (this test executable again) opens a page, is
// killed, and no process is left that works in its browser's profile. The machine is shared, so
// processes are told apart by that profile path, never by their name.
#include "platform/core/RunLoop.h"
#include "platform/storage/Sandbox.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

using namespace platform;
using orvi::loopback::runUntil;

namespace {

// Processes whose working folder is `folder` (the browser and everything it started).
std::vector<pid_t> processesIn(const std::string& folder) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ec);
        if (!ec && cwd.string() == folder) out.push_back(std::stoi(name));
    }
    return out;
}

// This test executable again, as a child running `test` with the environment `env` added: its pid
// and what it wrote to stdout up to its line "READY …".
std::pair<pid_t, std::string> startChild(const std::string& test,
                                         const std::vector<std::pair<std::string, std::string>>& env) {
    int out[2];
    if (pipe(out) != 0) return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execl("/proc/self/exe", "child", ("--gtest_filter=ChromiumProcessTest." + test).c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while (text.find('\n', text.find("READY ")) == std::string::npos &&
           (n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    return {child, text};
}

// The engine's folders in the system's temporary folder that process `pid` made.
std::vector<std::filesystem::path> engineFoldersOf(pid_t pid) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    const std::string prefix = "orvi-web-" + std::to_string(pid) + "-";
    const std::vector<fs::path> dirs = {fs::temp_directory_path(), "/tmp"};  // the one the engine took
    for (const auto& dir : dirs) {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end && found.empty(); it.increment(ec))
            if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
    }
    return found;
}

TEST(ChromiumProcessTest, NoBrowserOutlivesItsAppKilledOrEnded) {
    if (std::getenv("ORVI_WEB_CHILD")) {
        // The child: a page open, its profile on stdout, then it waits to be killed or told to end.
        setWebEngine(WebEngineKind::Chromium);
        const auto page =
            std::filesystem::temp_directory_path() / ("orvi-child-" + std::to_string(getpid()) + ".html");
        std::ofstream(page) << "<title>child</title><p>child";
        allowWebFileFolder(page.parent_path().string());
        auto web = WebView::create(Rect{0, 0, 200, 100});
        auto nav = std::make_shared<NavEvents>();
        web->setNavigationDelegate(nav);
        UrlRequest r;
        r.url = "file://" + page.string();
        web->loadRequest(r);
        ASSERT_TRUE(runUntil([&] { return nav->has("finish"); }, 30));
        std::filesystem::remove(page);
        std::cout << "READY " << chromiumStatus().profilePath << std::endl;
        if (std::string(std::getenv("ORVI_WEB_CHILD")) == "exit") std::exit(0);
        RunLoop::main().runFor(60);
        return;
    }
    for (const std::string how : {"SIGKILL", "SIGTERM", "exit"}) {
        SCOPED_TRACE(how);
        const auto [child, text] = startChild("NoBrowserOutlivesItsAppKilledOrEnded",
                                              {{"ORVI_WEB_CHILD", how == "exit" ? "exit" : "wait"}});
        auto at = text.find("READY ");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string profile = text.substr(at + 6, text.find('\n', at) - at - 6);
        if (how != "exit") {
            EXPECT_FALSE(processesIn(profile).empty()) << profile;
            kill(child, how == "SIGKILL" ? SIGKILL : SIGTERM);
        }
        waitpid(child, nullptr, 0);
        std::vector<pid_t> left;
        for (int i = 0; i < 50 && !(left = processesIn(profile)).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(left.empty()) << left.size() << " processes left in " << profile;
        for (pid_t p : left) kill(p, SIGKILL);
        // The child's own home (…/Library/WebEngine/profile) and its browser's folder in the system's
        // temporary folder, which a killed child leaves behind.
        const auto home = std::filesystem::path(profile).parent_path().parent_path().parent_path();
        std::error_code ec;
        if (home.filename().string().rfind("orvi-test-", 0) == 0) std::filesystem::remove_all(home, ec);
        if (how == "exit") {
            EXPECT_TRUE(engineFoldersOf(child).empty());  // the exit handler removed it
        }
        for (const auto& folder : engineFoldersOf(child)) std::filesystem::remove_all(folder, ec);
    }
}

// What a killed app's browser left (its temporary folders in the home and in the system's
// temporary folder, a second process's profile) goes at a later start, and nothing of a process that
// still runs does. Two children (this test executable again) share this test's home, each with a
// browser of the tests' own that answers.
TEST(ChromiumProcessTest, AStartRemovesWhatKilledAppsLeftAndNothingOfOneThatRuns) {
    if (std::getenv("ORVI_SWEEP_CHILD")) {
        std::cout << "HOME " << std::getenv("ORVI_HOME") << std::endl;  // the child's own, left if killed
        setenv("ORVI_HOME", std::getenv("ORVI_SWEEP_CHILD"), 1);
        setWebEngine(WebEngineKind::Chromium);
        ChromiumTunables tunables;
        tunables.executable =
            std::string(std::getenv("ORVI_SOURCE_DIR")) + "/platform/tests/webengine/fake-browser.py";
        ChromiumTunables::set(tunables);
        auto web = WebView::create(Rect{0, 0, 200, 100});
        UrlRequest r;
        r.url = "https://127.0.0.1:9/page";
        web->loadRequest(r);
        ASSERT_TRUE(runUntil([] { return chromiumStatus().livePages == 1; }, 30));
        std::cout << "READY " << getpid() << std::endl;
        RunLoop::main().runFor(120);
        return;
    }
    namespace fs = std::filesystem;
    const fs::path base = fs::path(homeDirectory()) / "Library" / "WebEngine";
    struct Child {
        pid_t pid = -1;
        std::string home;
    };
    auto start = [&] {
        Child c;
        std::string text;
        std::tie(c.pid, text) =
            startChild("AStartRemovesWhatKilledAppsLeftAndNothingOfOneThatRuns",
                       {{"ORVI_SWEEP_CHILD", homeDirectory()}, {"FAKE_BROWSER_MODE", "answering"}});
        EXPECT_NE(text.find("READY "), std::string::npos) << text;
        const auto at = text.find("HOME ");
        if (at != std::string::npos) c.home = text.substr(at + 5, text.find('\n', at) - at - 5);
        return c;
    };
    auto kill9 = [](Child& c) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        std::error_code ec;
        fs::remove_all(c.home, ec);
    };
    auto sweep = [] {
        std::optional<std::vector<std::string>> removed;
        sweepChromiumLeftovers([&](std::vector<std::string> r) { removed = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return removed.has_value(); }, 30));
        return removed.value_or(std::vector<std::string>{});
    };

    Child first = start();                           // holds the home's profile
    Child second = start();                          // a profile of its own
    fs::create_directories(base / "tmp" / "cache");  // an earlier build's, of the profile's holder
    const auto tmp1 = base / ("tmp-" + std::to_string(first.pid));
    const auto tmp2 = base / ("tmp-" + std::to_string(second.pid));
    const auto profile2 = base / ("profile-" + std::to_string(second.pid));
    for (const auto& path : {tmp1, tmp2, profile2, base / "profile"})
        EXPECT_TRUE(fs::is_directory(path)) << path;
    ASSERT_EQ(engineFoldersOf(first.pid).size(), 1u);
    ASSERT_EQ(engineFoldersOf(second.pid).size(), 1u);
    const auto own1 = engineFoldersOf(first.pid)[0], own2 = engineFoldersOf(second.pid)[0];

    kill9(second);
    for (const auto& path : {tmp2, profile2, own2}) EXPECT_TRUE(fs::exists(path)) << path;  // left
    const auto removed = sweep();
    for (const auto& path : {tmp2, profile2, own2}) {
        EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_NE(std::find(removed.begin(), removed.end(), path.string()), removed.end()) << path;
    }
    // The first still runs: all of it is kept, and the profile's folder of the earlier build too.
    for (const auto& path : {tmp1, own1, base / "profile", base / "tmp"})
        EXPECT_TRUE(fs::exists(path)) << path;

    kill9(first);
    sweep();
    for (const auto& path : {tmp1, own1, base / "tmp"}) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_directory(base / "profile"));  // the home's profile is kept between runs
}

}  // namespace
