// The conductor: starts orvi-loopback and the members as child processes, relays their lines with
// the member's name in front and their cues to every member (on its standard input, "<member>
// <cue>"), starts the teacher once the followers are in the room and the late student on the
// teacher's cue, drops the signalling link once every member has done its part before the outage,
// checks what the service API recorded of the evaluations, and bounds the whole demo in time. Each
// member's log goes to member.log in its own ORVI_HOME. SIGINT or SIGTERM ends the class: every
// member and the services are asked to end and killed a second later, and the conductor says where
// the logs were kept; a child whose conductor dies (even by SIGKILL) is killed with it.
#include "platform/json/Json.h"
#include "tools/orvi-demo/Demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvi::demo {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kRoom = "demo-room";
constexpr int64_t kChapterId = 2048;  // the demo room's chapter in the service API
// How long a child asked to end (SIGTERM) has before it is killed.
constexpr int kGraceTenthsOfSecond = 10;
// How much sooner than the whole demo a member gives up, when the demo's bound is not the default.
constexpr double kMemberMargin = 30;

// The signal that asked the conductor to stop (SIGINT, SIGTERM), or 0.
volatile sig_atomic_t stopSignal = 0;
void requestStop(int signalNumber) {
    stopSignal = signalNumber;
}

struct Child {
    std::string name;
    pid_t pid = -1;
    int out = -1;  // its standard output
    int in = -1;   // its standard input (the loopback's: closing it stops the services; a member's:
                   // the cues of the others)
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
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // No orphan: the child goes with the conductor, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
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

// The demo's steps, in the order run() takes them.
class Conductor {
public:
    explicit Conductor(const ConductorOptions& options)
        : options_(options),
          class_(classMembers(options.students)),
          deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(options.seconds))) {}

    int run() {
        if (!makeWorkFolder()) return 1;
        if (!startLoopback()) return stopSignal ? endOnSignal() : 1;
        for (const auto* m : class_) {
            if (startsFirst(m->role)) startMember(m->name);
        }
        relayMembers();
        if (stopSignal) return endOnSignal();
        if (loopbackDied()) {
            endClassWithoutServices();
            return conclude(false);
        }
        bool ok = judgeMembers();
        printUsage();
        stopLoopback();
        ok = judgeRelay() && ok;
        ok = judgeLogs() && ok;
        ok = judgeEvaluations() && ok;
        return conclude(ok);
    }

private:
    bool makeWorkFolder() {
        if (access(options_.loopback.c_str(), X_OK) != 0) {
            std::cerr << "demo: orvi-loopback not found at " << options_.loopback
                      << " (use --loopback PATH)\n";
            return false;
        }
        std::error_code ec;
        fs::create_directories(options_.output, ec);
        if (ec) {
            std::cerr << "demo: cannot make the output folder " << options_.output << ": " << ec.message()
                      << '\n';
            return false;
        }
        base_ = (fs::temp_directory_path() / "orvi-demo-XXXXXX").string();
        if (mkdtemp(base_.data()) == nullptr) {
            std::cerr << "demo: cannot make a temporary folder\n";
            return false;
        }
        return true;
    }

    // Starts the services (they stop when the conductor closes their input) and reads their
    // "key=value" lines up to "ready".
    bool startLoopback() {
        std::cout << "demo: starting the loopback services" << std::endl;
        std::vector<std::string> argv = {options_.loopback, "--exit-on-eof", "--commands"};
        // A larger class: the demo room's accounts of the further students.
        if (options_.students > kMemberStudents)
            argv.insert(argv.end(), {"--students", std::to_string(options_.students)});
        loopback_ = spawn("loopback", argv, {}, base_ + "/loopback.log", true);
        while (!ports_.contains("ready") && loopback_.out >= 0 && secondsLeft(deadline_) > 0 && !stopSignal) {
            pollfd p{loopback_.out, POLLIN, 0};
            poll(&p, 1, 100);
            for (const auto& line : readLines(loopback_)) {
                auto eq = line.find('=');
                ports_[eq == std::string::npos ? line : line.substr(0, eq)] =
                    eq == std::string::npos ? "" : line.substr(eq + 1);
            }
        }
        if (stopSignal) return false;
        if (!ports_.contains("ready")) {
            std::cerr << "demo: the loopback services did not start (see " << base_ << "/loopback.log)\n";
            kill(loopback_.pid, SIGKILL);
            reap(loopback_, true);
            return false;
        }
        std::cout << "demo: signalling on HTTP " << ports_["http"] << ", TCP " << ports_["tcp"] << ", KCP "
                  << ports_["kcp"] << " (" << ports_["signal_hosts"] << "); API on HTTPS " << ports_["https"]
                  << std::endl;
        // The service freezes on the removal (the class's only 1015): the teacher's call times
        // out while the removal is still delivered afterwards.
        if (options_.holdRemovalSeconds > 0)
            command(fmt::format("hold-rpc 1015 {}", options_.holdRemovalSeconds));
        return true;
    }

    // Each member in its own ORVI_HOME, logging at info level (unless ORVI_LOG_LEVEL says
    // otherwise) into member.log there, and writing the picture of its room view into the output
    // folder.
    void startMember(const std::string& name) {
        const std::string home = base_ + "/" + name;
        fs::create_directories(home);
        std::map<std::string, std::string> env = {{"ORVI_HOME", home},
                                                  {"ORVI_SNAPSHOT_DIR", options_.output}};
        // The member's settings: those orvi-loopback wrote for its services (the service API and
        // its CA, the media servers' control key, IPv4, the ping sampler on the loopback and the log
        // collector).
        std::error_code ec;
        fs::copy_file(ports_["settings"], home + "/orvi.json", ec);
        if (ec)
            std::cout << "demo: cannot copy the member settings for " << name << ": " << ec.message()
                      << std::endl;
        if (std::getenv("ORVI_LOG_LEVEL") == nullptr) env["ORVI_LOG_LEVEL"] = "info";
        std::vector<std::string> argv = {options_.self,
                                         "--member",
                                         name,
                                         "--group",
                                         ports_["group_url"],
                                         "--media",
                                         ports_["media_lookup_url"],
                                         "--room",
                                         kRoom,
                                         "--conducted"};
        if (options_.students > kMemberStudents)
            argv.insert(argv.end(), {"--students", std::to_string(options_.students)});
        // A member gives up somewhat before the whole demo's bound.
        if (options_.seconds != ConductorOptions().seconds)
            argv.insert(argv.end(), {"--seconds", fmt::format("{:g}", options_.seconds - kMemberMargin)});
        members_.push_back(spawn(name, argv, env, home + "/member.log", true));
        // The cues given so far, for a member that comes late.
        for (const auto& cue : cueLog_) tell(members_.back(), cue);
        std::cout << "demo: started " << name << " (ORVI_HOME " << home << ")" << std::endl;
    }

    bool started(const std::string& name) const {
        return std::ranges::any_of(members_, [&](const Child& c) { return c.name == name; });
    }
    // Every member of `names` gave the cue.
    bool allCued(const std::vector<std::string>& names, const std::string& cue) {
        return std::ranges::all_of(names, [&](const std::string& n) { return cues_[n].contains(cue); });
    }

    // True while a member runs, or members are still to come and none has failed (a failed member
    // gives no cue, so the next would never come).
    bool membersRunning() {
        for (auto& m : members_) {
            if (!m.exitCode || m.out >= 0) return true;
        }
        const bool failed = std::ranges::any_of(members_, [](const Child& c) { return c.exitCode != 0; });
        return members_.size() < class_.size() && !failed;
    }

    // Writes one line to a member's standard input; a member that has gone takes nothing.
    static void tell(Child& member, const std::string& line) {
        if (member.in < 0) return;
        const std::string text = line + "\n";
        if (write(member.in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            close(member.in);
            member.in = -1;
        }
    }

    // Tells the loopback services one command.
    void command(const std::string& line) {
        std::cout << "demo: " << line << std::endl;
        const std::string text = line + "\n";
        if (write(loopback_.in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::cout << "demo: the loopback services took no command" << std::endl;
    }

    // Relays the members' lines with their names in front until every member is done or the
    // demo's time is up; the members' cues start the next ones and the link's drop.
    void relayMembers() {
        std::vector<std::string> followers, everyone;
        for (const auto* m : class_) {
            if (startsFirst(m->role)) followers.push_back(m->name);
            everyone.push_back(m->name);
        }
        bool restartDue = false;
        Clock::time_point restartAt{};
        while (membersRunning() && secondsLeft(deadline_) > 0 && !stopSignal) {
            // Without the services no member can finish: the class ends now, not at the deadline.
            if (loopbackDied()) return;
            std::vector<pollfd> fds;
            for (auto& m : members_) {
                if (m.out >= 0) fds.push_back({m.out, POLLIN, 0});
            }
            poll(fds.data(), fds.size(), 100);
            for (auto& m : members_) {
                if (m.out >= 0) {
                    for (const auto& line : readLines(m)) {
                        if (line.starts_with('@')) {
                            cues_[m.name].insert(line);
                            cueLog_.push_back(m.name + " " + line);
                            for (auto& other : members_) tell(other, cueLog_.back());
                        } else {
                            std::cout << "[" << m.name << "] " << line << std::endl;
                        }
                    }
                }
                reap(m, false);
            }
            // After the pass: starting a member may move `members_`.
            // The followers start first; the teacher once they are all in the room, the late
            // student on the teacher's cue.
            const std::string teacher = member(Role::Teacher).name, late = member(Role::LateStudent).name;
            if (!started(teacher) && allCued(followers, kInRoomCue)) startMember(teacher);
            if (!started(late) && allCued({teacher}, kLateJoinerCue)) startMember(late);
            if (!linkDropped_ && started(late) && allCued(everyone, kBeforeOutageCue)) {
                linkDropped_ = true;
                command("kill-signal");
                restartDue = true;
                restartAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(kLinkOutageSeconds));
            }
            if (restartDue && Clock::now() >= restartAt) {
                restartDue = false;
                command("restart-signal");
            }
        }
    }

    // True when every member came, the link dropped, and every member exited 0 in time; stops the
    // others.
    bool judgeMembers() {
        bool ok = members_.size() == class_.size() && linkDropped_;
        for (auto& m : members_) {
            reap(m, false);
            if (!m.exitCode) {
                std::cout << "demo: " << m.name << " did not finish in time: stopped" << std::endl;
                kill(m.pid, SIGKILL);
                reap(m, true);
                ok = false;
            }
            if (m.exitCode != 0) ok = false;
            if (m.out >= 0) close(m.out);
            if (m.in >= 0) close(m.in);
        }
        for (const auto* m : class_) {
            if (!started(m->name)) std::cout << "demo: " << m->name << " was never started" << std::endl;
        }
        if (!linkDropped_) std::cout << "demo: the signalling link was never dropped" << std::endl;
        return ok;
    }

    // True once orvi-loopback has exited while the members still need it.
    bool loopbackDied() {
        reap(loopback_, false);
        return loopback_.exitCode.has_value();
    }

    // The services died mid-class: says so with how they ended, stops every member (asked to end,
    // then killed a second later) and keeps the logs.
    void endClassWithoutServices() {
        const int code = *loopback_.exitCode;
        std::cout << "demo: the loopback services ended mid-class ("
                  << (code > 128 ? "killed by signal " + std::to_string(code - 128)
                                 : "exit status " + std::to_string(code))
                  << "; see " << base_ << "/loopback.log): ending the class" << std::endl;
        stopMembers("the loopback services are gone");
        if (loopback_.in >= 0) close(loopback_.in);
        if (loopback_.out >= 0) close(loopback_.out);
    }

    // Asks every running member (and, with `andServices`, the services) to end, kills what still
    // runs after the grace period, prints what the members had left to say and names each one
    // stopped.
    void stopMembers(const std::string& why, bool andServices = false) {
        std::vector<Child*> children;
        for (auto& m : members_) children.push_back(&m);
        if (andServices && loopback_.pid > 0) children.push_back(&loopback_);
        for (auto* c : children) {
            reap(*c, false);
            if (!c->exitCode) kill(c->pid, SIGTERM);
        }
        auto anyAlive = [&] {
            for (auto* c : children) reap(*c, false);
            return std::ranges::any_of(children, [](const Child* c) { return !c->exitCode; });
        };
        for (int i = 0; i < kGraceTenthsOfSecond && anyAlive(); ++i) usleep(100 * 1000);
        for (auto* c : children) {
            if (!c->exitCode) {
                kill(c->pid, SIGKILL);
                reap(*c, true);
            }
        }
        for (auto& m : members_) {
            if (m.out >= 0) {
                for (const auto& line : readLines(m))
                    if (!line.starts_with('@')) std::cout << "[" << m.name << "] " << line << std::endl;
                close(m.out);
                m.out = -1;
            }
            if (m.in >= 0) close(m.in);
            m.in = -1;
            std::cout << "demo: " << m.name << " stopped: " << why << std::endl;
        }
    }

    // SIGINT or SIGTERM came: ends the class and the services, keeps the logs.
    int endOnSignal() {
        const int signalNumber = stopSignal;
        const std::string name = std::string("SIG") + sigabbrev_np(signalNumber);
        std::cout << "demo: " << name << " received: ending the class" << std::endl;
        stopMembers(name + " received", true);
        if (loopback_.in >= 0) close(loopback_.in);
        if (loopback_.out >= 0) close(loopback_.out);
        std::cout << "demo: stopped — logs kept in " << base_ << std::endl;
        return 128 + signalNumber;
    }

    void stopLoopback() {
        close(loopback_.in);  // the services stop when their input ends
        for (int i = 0; i < 30 && !loopback_.exitCode; ++i) {
            reap(loopback_, false);
            if (!loopback_.exitCode) usleep(100 * 1000);
        }
        if (!loopback_.exitCode) {
            kill(loopback_.pid, SIGKILL);
            reap(loopback_, true);
        }
        // Its last lines: what the media servers relayed.
        for (const auto& line : readLines(loopback_)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) ports_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (loopback_.out >= 0) close(loopback_.out);
    }

    // True when the media servers relayed RTP of H.264 (payload type 127) and Opus (120).
    bool judgeRelay() {
        const std::string relayed = ports_["relayed_rtp"];
        std::cout << "demo: the media servers relayed RTP packets by payload type: "
                  << (relayed.empty() ? "none" : relayed) << std::endl;
        std::map<int, long> counts;
        for (std::size_t at = 0; at < relayed.size();) {
            const auto end = std::min(relayed.find(',', at), relayed.size());
            const auto item = relayed.substr(at, end - at);
            const auto colon = item.find(':');
            if (colon != std::string::npos)
                counts[std::atoi(item.c_str())] = std::atol(item.c_str() + colon + 1);
            at = end + 1;
        }
        const bool ok = counts[127] > 0 && counts[120] > 0;
        if (!ok) std::cout << "demo: no H.264 (127) or no Opus (120) relayed" << std::endl;
        return ok;
    }

    // True when, for every member, the log collector received its records and those together with
    // what stayed in its "General.log" hold the entry record 625 and after it the leave 626. An
    // upload takes what it sent out of the file, so the file holds what came after the uploads.
    bool judgeLogs() {
        std::map<std::string, std::vector<int>> collected;
        const std::string text = ports_["collected_log"];
        for (std::size_t at = 0; at < text.size();) {
            const auto end = std::min(text.find(';', at), text.size());
            const auto item = text.substr(at, end - at);
            const auto colon = item.find(':');
            if (colon != std::string::npos) {
                auto& types = collected[item.substr(0, colon)];
                for (std::size_t t = colon + 1; t < item.size();) {
                    const auto comma = std::min(item.find(',', t), item.size());
                    types.push_back(std::atoi(item.c_str() + t));
                    t = comma + 1;
                }
            }
            at = end + 1;
        }
        bool ok = true;
        for (const auto& m : members_) {
            const std::string userId = findMember(m.name, options_.students)->userId;
            auto types = collected[userId];
            const std::size_t received = types.size();
            std::ifstream file(base_ + "/" + m.name + "/Documents/General.log");
            for (std::string line; std::getline(file, line);) {
                auto record = platform::parseJson(line, {.logErrors = false}).valueOr(platform::Json());
                if (record.is_object() && record.contains("type") && record["type"].is_number_integer())
                    types.push_back(record["type"].get<int>());
            }
            const auto entry = std::find(types.begin(), types.end(), 625);
            const bool bracket = entry != types.end() && std::find(entry, types.end(), 626) != types.end();
            std::cout << "demo: " << m.name << "'s log: " << received << " records collected, "
                      << types.size() - received << " left in General.log; "
                      << (bracket ? "625 … 626 bracket found" : "no 625 … 626 bracket") << std::endl;
            ok = ok && received > 0 && bracket;
        }
        return ok;
    }

    // True when the service API recorded, for each member that leaves through the course
    // evaluation, one evaluation with its comment, five stars, the class's chapter, and the
    // session's device and token: five keys.
    bool judgeEvaluations() {
        const auto recorded = platform::parseJson(ports_["evaluations"]).valueOr(platform::Json());
        if (!recorded.is_array()) {
            std::cout << "demo: the service API's evaluations could not be read" << std::endl;
            return false;
        }
        const std::set<std::string> keys = {"user_device", "user_token", "course_chapter_id", "content",
                                            "score"};
        bool ok = true;
        std::vector<const DemoMember*> evaluating;
        for (const Role role : {Role::StudentA, Role::Assistant, Role::LateStudent})
            evaluating.push_back(&demo::member(role));
        for (int k = kMemberStudents + 1; k <= options_.students; ++k)
            evaluating.push_back(&furtherStudent(k));
        for (const auto* each : evaluating) {
            const auto& member = *each;
            int found = 0;
            bool right = false;
            for (const auto& body : recorded) {
                if (!body.is_object() || body.value("content", std::string()) != evaluationComment(member))
                    continue;
                ++found;
                std::set<std::string> have;
                for (const auto& [key, value] : body.items()) have.insert(key);
                right = have == keys && body["score"] == 5 && body["course_chapter_id"] == kChapterId &&
                        body["user_token"].is_string() && !body["user_token"].get<std::string>().empty();
                // The session token is a secret: shown masked.
                auto shown = body;
                if (shown.contains("user_token")) shown["user_token"] = "***";
                std::cout << "demo: the service API recorded " << member.nickname
                          << "'s evaluation: " << shown.dump() << std::endl;
            }
            if (found != 1 || !right) {
                std::cout << "demo: " << member.nickname << "'s evaluation "
                          << (found ? "is not as sent" : "never came")
                          << (found > 1 ? " (more than one)" : "") << std::endl;
                ok = false;
            }
        }
        return ok;
    }

    // What each member's app process used, as it reported before its leave (kUsageCue), and per role
    // the median and the largest.
    void printUsage() {
        struct Usage {
            double cores, peak, pss, browser;
        };
        std::map<std::string, std::vector<Usage>> byRole;
        std::cout << "demo: the members' app processes (CPU over each one's run; memory: peak RSS, and PSS "
                     "before its leave) and their browsers (PSS before the leave):"
                  << std::endl;
        for (const auto* m : class_) {
            const std::string prefix = std::string(kUsageCue) + "=";
            const auto& given = cues_[m->name];
            const auto cue =
                std::ranges::find_if(given, [&](const std::string& c) { return c.starts_with(prefix); });
            if (cue == given.end()) {
                std::cout << "demo:   " << m->name << ": not reported" << std::endl;
                continue;
            }
            double cpu = 0, wall = 0, peak = 0, pss = 0, browser = 0;
            if (std::sscanf(cue->c_str() + prefix.size(), "%lf,%lf,%lf,%lf,%lf", &cpu, &wall, &peak, &pss,
                            &browser) != 5)
                continue;
            const Usage usage{wall > 0 ? cpu / wall : 0, peak, pss, browser};
            std::cout << fmt::format(
                             "demo:   {} ({}): CPU {:.1f} s over {:.0f} s ({:.2f} of a core), peak RSS "
                             "{:.0f} MB, PSS {:.0f} MB; browser PSS {:.0f} MB",
                             m->name, m->nickname, cpu, wall, usage.cores, peak, pss, browser)
                      << std::endl;
            byRole[roleName(m->role)].push_back(usage);
        }
        for (auto& [role, usages] : byRole) {
            const auto spread = [&](double Usage::*field, const char* format) {
                std::vector<double> values;
                for (const auto& u : usages) values.push_back(u.*field);
                std::ranges::sort(values);
                const double median = values[values.size() / 2];
                return values.size() == 1 ? fmt::format(fmt::runtime(format), median)
                                          : fmt::format(fmt::runtime(format), median) + " median (" +
                                                fmt::format(fmt::runtime(format), values.back()) + " max)";
            };
            std::cout << fmt::format(
                             "demo: {} ({}): CPU {} of a core, peak RSS {} MB, PSS {} MB; browser PSS {} MB",
                             role, usages.size(), spread(&Usage::cores, "{:.2f}"),
                             spread(&Usage::peak, "{:.0f}"), spread(&Usage::pss, "{:.0f}"),
                             spread(&Usage::browser, "{:.0f}"))
                      << std::endl;
        }
    }
    // The role a member has in the room.
    static const char* roleName(Role role) {
        switch (role) {
            case Role::Teacher:
                return "teacher";
            case Role::Assistant:
                return "assistant";
            case Role::Listener:
                return "listener";
            default:
                return "students";
        }
    }

    int conclude(bool ok) {
        if (ok) {
            std::error_code ec;
            fs::remove_all(base_, ec);
            std::cout << "demo: PASS — every member saw what it should; pictures of the room views in "
                      << options_.output << std::endl;
            return 0;
        }
        std::cout << "demo: FAIL — logs kept in " << base_ << std::endl;
        return 1;
    }

    const ConductorOptions& options_;
    const std::vector<const DemoMember*> class_;  // the class's members, in the order they start
    const Clock::time_point deadline_;
    std::string base_;
    Child loopback_;
    std::map<std::string, std::string> ports_;
    std::vector<Child> members_;
    std::map<std::string, std::set<std::string>> cues_;  // member → the cues it gave
    std::vector<std::string> cueLog_;                    // "<member> <cue>", in order
    bool linkDropped_ = false;
};

}  // namespace

int runConductor(const ConductorOptions& options) {
    signal(SIGPIPE, SIG_IGN);
    // Without SA_RESTART: the signal ends the conductor's wait at once.
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return Conductor(options).run();
}

}  // namespace orvi::demo
