// The conductor: starts orvi-loopback and the members as child processes, relays their lines with
// the member's name in front, starts the late student on the teacher's cue, and bounds the whole
// demo in time. Each member's log goes to member.log in its own ORVI_HOME.
#include "tools/orvi-demo/Demo.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvi::demo {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kRoom = "demo-room";

struct Child {
    std::string name;
    pid_t pid = -1;
    int out = -1;  // its standard output
    int in = -1;   // its standard input (the loopback's: closing it stops the services)
    std::string pending;
    std::optional<int> exitCode;
};

// Starts `argv` with its standard output on a pipe (and its input on one when `withInput`);
// `env` adds variables; `errPath` receives its standard error (or the conductor's when empty).
Child spawn(const std::string& name, const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& env, const std::string& errPath, bool withInput) {
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || (withInput && pipe2(in, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (withInput) {
            dup2(in[0], STDIN_FILENO);
        } else {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
        }
        if (!errPath.empty()) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) dup2(err, STDERR_FILENO);
        }
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::perror("exec");
        _exit(127);
    }
    close(out[1]);
    if (withInput) close(in[0]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    return Child{name, pid, out[0], in[1], {}, std::nullopt};
}

double secondsLeft(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Reads what is there; the complete lines, in order. Marks the pipe closed at its end.
std::vector<std::string> readLines(Child& c) {
    std::vector<std::string> lines;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(c.out, buffer, sizeof buffer);
        if (n > 0) {
            c.pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            if (!c.pending.empty()) c.pending += '\n';
            close(c.out);
            c.out = -1;
        }
        break;
    }
    for (std::size_t at; (at = c.pending.find('\n')) != std::string::npos;) {
        lines.push_back(c.pending.substr(0, at));
        c.pending.erase(0, at + 1);
    }
    return lines;
}

void reap(Child& c, bool block) {
    if (c.pid <= 0 || c.exitCode) return;
    int status = 0;
    if (waitpid(c.pid, &status, block ? 0 : WNOHANG) == c.pid) {
        c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

}  // namespace

int runConductor(const ConductorOptions& options) {
    signal(SIGPIPE, SIG_IGN);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options.seconds));
    if (access(options.loopback.c_str(), X_OK) != 0) {
        std::cerr << "demo: orvi-loopback not found at " << options.loopback << " (use --loopback PATH)\n";
        return 1;
    }
    std::string base = (fs::temp_directory_path() / "orvi-demo-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) {
        std::cerr << "demo: cannot make a temporary folder\n";
        return 1;
    }

    std::cout << "demo: starting the loopback services" << std::endl;
    Child loopback = spawn("loopback", {options.loopback}, {}, base + "/loopback.log", true);
    std::map<std::string, std::string> ports;
    while (!ports.contains("ready") && loopback.out >= 0 && secondsLeft(deadline) > 0) {
        pollfd p{loopback.out, POLLIN, 0};
        poll(&p, 1, 100);
        for (const auto& line : readLines(loopback)) {
            auto eq = line.find('=');
            ports[eq == std::string::npos ? line : line.substr(0, eq)] =
                eq == std::string::npos ? "" : line.substr(eq + 1);
        }
    }
    if (!ports.contains("ready")) {
        std::cerr << "demo: the loopback services did not start (see " << base << "/loopback.log)\n";
        kill(loopback.pid, SIGKILL);
        reap(loopback, true);
        return 1;
    }
    std::cout << "demo: signalling on HTTP " << ports["http"] << ", TCP " << ports["tcp"] << ", KCP "
              << ports["kcp"] << " (" << ports["signal_hosts"] << "); API on HTTPS " << ports["https"]
              << std::endl;

    std::vector<Child> members;
    auto startMember = [&](const std::string& name) {
        const std::string home = base + "/" + name;
        fs::create_directories(home);
        members.push_back(
            spawn(name, {options.self, "--member", name, "--group", ports["group_url"], "--room", kRoom},
                  {{"ORVI_HOME", home}}, home + "/member.log", false));
        std::cout << "demo: started " << name << " (ORVI_HOME " << home << ")" << std::endl;
    };
    startMember("teacher");
    startMember("student");

    bool lateStarted = false;
    auto running = [&] {
        for (auto& m : members) {
            if (!m.exitCode || m.out >= 0) return true;
        }
        return !lateStarted;
    };
    while (running() && secondsLeft(deadline) > 0) {
        std::vector<pollfd> fds;
        for (auto& m : members) {
            if (m.out >= 0) fds.push_back({m.out, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), 100);
        bool cued = false;
        for (auto& m : members) {
            if (m.out >= 0) {
                for (const auto& line : readLines(m)) {
                    if (line == kLateJoinerCue) {
                        cued = true;
                    } else {
                        std::cout << "[" << m.name << "] " << line << std::endl;
                    }
                }
            }
            reap(m, false);
        }
        // After the pass: starting a member may move `members`.
        if (cued && !lateStarted) {
            lateStarted = true;
            startMember("late");
        }
    }

    bool ok = lateStarted;
    for (auto& m : members) {
        reap(m, false);
        if (!m.exitCode) {
            std::cout << "demo: " << m.name << " did not finish in time: stopped" << std::endl;
            kill(m.pid, SIGKILL);
            reap(m, true);
            ok = false;
        }
        if (m.exitCode != 0) ok = false;
        if (m.out >= 0) close(m.out);
    }
    if (!lateStarted) std::cout << "demo: the teacher never let the late student in" << std::endl;

    close(loopback.in);  // the services stop when their input closes
    for (int i = 0; i < 30 && !loopback.exitCode; ++i) {
        reap(loopback, false);
        if (!loopback.exitCode) usleep(100 * 1000);
    }
    if (!loopback.exitCode) {
        kill(loopback.pid, SIGKILL);
        reap(loopback, true);
    }
    if (loopback.out >= 0) close(loopback.out);

    if (ok) {
        std::error_code ec;
        fs::remove_all(base, ec);
        std::cout << "demo: PASS — every member saw what it should" << std::endl;
        return 0;
    }
    std::cout << "demo: FAIL — logs kept in " << base << std::endl;
    return 1;
}

}  // namespace orvi::demo
