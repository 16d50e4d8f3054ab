// No browser outlives its app: a child process (this test executable again) opens a page, is
// killed, and no process is left that works in its browser's profile. The machine is shared, so
// processes are told apart by that profile path, never by their name.
#include "platform/core/RunLoop.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            setenv("ORVI_WEB_CHILD", how == "exit" ? "exit" : "wait", 1);
            execl("/proc/self/exe", "child",
                  "--gtest_filter=ChromiumProcessTest.NoBrowserOutlivesItsAppKilledOrEnded", nullptr);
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
        // The child's own home (…/Library/WebEngine/profile), which a killed child leaves behind.
        const auto home = std::filesystem::path(profile).parent_path().parent_path().parent_path();
        if (home.filename().string().rfind("orvi-test-", 0) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        }
    }
}

}  // namespace
