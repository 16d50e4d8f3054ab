// Signalling latency at a fixed offered load. Five members share one room of the loopback
// signalling service: two SDK clients, each in its own process as the demo runs them (a sender
// and a receiver), and three members driven from inside the service. One sender offers messages
// at a fixed rate over each path:
//   push  the service pushes a chat (102) to every member of the room;
//   chat  the sending client's broadcast chat (its HTTP request, then the service's pushes);
//   rpc   the sending client's socket RPC (package 84) to the receiving client;
//   pkg   the sending client's socket package (package 86) to the receiving client.
// Measured per path and rate: sender call → listener callback on the receiver's main loop (p50,
// p99, p99.9), the delivered rate and the messages lost; then the saturation rate (the sender
// unpaced) of the push and socket paths. The floor comes in the same run: a plain loopback TCP
// socket echo of frames of the same size at the same rates (round trip). Clocks are the system's
// monotonic clock, which both processes share.
//
// Usage: signal_latency [--seconds S] [--rates 1000,5000,20000] [--paths push,chat,rpc,pkg]
//                       [--transports tcp,kcp]
#include "platform/core/CommandLine.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "testing/loopback/SignalService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr const char* kRoom = "latency";
constexpr std::size_t kMessageLength = 64;  // the text each message carries

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
        .count();
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

std::string loadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    char line[128] = {};
    if (f) {
        if (!std::fgets(line, sizeof line, f)) line[0] = 0;
        std::fclose(f);
    }
    auto parts = split(line, ' ');
    return parts.size() >= 3 ? fmt::format("{} {} {}", parts[0], parts[1], parts[2]) : "?";
}

// "RUN SEQ NS " padded to kMessageLength: the run tells late messages of an earlier run apart.
std::string stamp(int run, int64_t seq) {
    std::string text = fmt::format("{} {} {} ", run, seq, nowNs());
    text.resize(std::max(text.size(), kMessageLength), 'x');
    return text;
}

// Sends `send(i)` for i = 0, 1, … at `rate` per second (0: as fast as it goes) for `seconds`;
// answers the number sent. Late wake-ups send what is due at once, so the average rate holds.
int64_t paced(double rate, double seconds, const std::function<void(int64_t)>& send) {
    prctl(PR_SET_TIMERSLACK, 1UL);
    const auto start = SteadyClock::now();
    const auto end =
        start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    int64_t i = 0;
    for (;; ++i) {
        auto now = SteadyClock::now();
        if (now >= end) break;
        if (rate > 0) {
            auto due = start + std::chrono::duration_cast<SteadyClock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(i) / rate));
            if (due >= end) break;
            if (due > now) std::this_thread::sleep_until(due);
        }
        send(i);
    }
    return i;
}

// Latencies of one run as the receiver reports them.
struct Tally {
    int64_t count = 0;
    int64_t p50 = 0, p99 = 0, p999 = 0;  // nanoseconds
    int64_t firstSent = 0, lastReceived = 0;
};

Tally tally(std::vector<int64_t> latencies, int64_t firstSent, int64_t lastReceived) {
    Tally t;
    t.count = static_cast<int64_t>(latencies.size());
    t.firstSent = firstSent;
    t.lastReceived = lastReceived;
    if (latencies.empty()) return t;
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double p) {
        return latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))];
    };
    t.p50 = at(0.5);
    t.p99 = at(0.99);
    t.p999 = at(0.999);
    return t;
}

// ---- the SDK member processes ------------------------------------------------------------------

// Hears chats, RPCs and packages on the main loop; records the latency of the current run's.
struct Receiver : ChatDelegate, RpcDelegate, PkgDelegate {
    int run = -1;
    std::vector<int64_t> latencies;
    int64_t firstSent = 0, lastReceived = 0;

    void hear(const std::string& text) {
        const int64_t now = nowNs();
        int r = 0;
        long long seq = 0, sent = 0;
        if (std::sscanf(text.c_str(), "%d %lld %lld", &r, &seq, &sent) != 3 || r != run) return;
        latencies.push_back(now - sent);
        if (firstSent == 0 || sent < firstSent) firstSent = sent;
        lastReceived = now;
    }
    void onChatReceive(const Chat& c) override { hear(c.message); }
    void onRpcReceive(const Rpc& r) override { hear(r.message); }
    void onPkgReceive(const Pkg& p) override { hear(p.body); }
};

void reply(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A member: connects, joins the room, prints "ready SESSION", then obeys its standard input:
//   reset RUN                  forget what was heard; hear run RUN from now on → "ok"
//   report                     → "report COUNT P50 P99 P999 FIRST_SENT LAST_RECEIVED"
//   send PATH RATE SECONDS RUN TO  send over PATH to session TO → "sent N FAILED" (failed so far)
//   quit
int memberMain(const std::string& groupUrl, bool kcp, const std::string& name) {
    platform::HostResolver::setLoopbackOnly(true);
    platform::Log::shared().setConsoleLevel(platform::LogLevel::Error);
    OrviSDK::udp(kcp);
    OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
    OrviSDK::setSingalServerGroupUrl(groupUrl);
    auto users = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
    auto chat = OrviSDKManager::getChatManager();
    auto rpc = OrviSDKManager::getRpcManager();
    auto pkg = OrviSDKManager::getPkgManager();
    auto receiver = std::make_shared<Receiver>();
    chat->addDelegate(receiver);
    rpc->addDelegate(receiver);
    pkg->addDelegate(receiver);

    std::atomic<int> step{0};
    auto stop = [&](const std::string& e) {
        std::cerr << name << ": " << e << '\n';
        step = -1000;
    };
    auto& loop = platform::RunLoop::main();
    OrviSDKManager::getConnectManager()->connect(name, "", Receipt<>::init([&] { ++step; }, stop));
    if (!loop.runUntil([&] { return step != 0; }, 10) || step != 1) return 1;
    users->login(kRoom, fmt::format(R"({{"role":2,"user_id":"{}"}})", name),
                 Receipt<Room>::init([&](const Room&) { ++step; }, stop));
    if (!loop.runUntil([&] { return step != 1; }, 10) || step != 2) return 1;
    reply("ready " + OrviSDKManager::getConnectManager()->getSession()->session_id);

    std::thread sender;
    std::thread input([&] {
        for (std::string line; std::getline(std::cin, line);) {
            auto words = split(line, ' ');
            if (words.empty()) continue;
            if (words[0] == "quit") break;
            if (words[0] == "send" && words.size() == 6) {
                if (sender.joinable()) sender.join();
                sender = std::thread([=] {
                    const std::string path = words[1];
                    const double rate = std::stod(words[2]), seconds = std::stod(words[3]);
                    const int run = std::stoi(words[4]);
                    const std::string to = words[5];
                    // Sends that complete with an error (a refused or timed-out request).
                    auto failed = std::make_shared<std::atomic<int64_t>>(0);
                    auto receipt = Receipt<>::init([] {},
                                                   [failed](const std::string& e) {
                                                       if (failed->fetch_add(1) == 0)
                                                           std::cerr << "sender: first failure: " << e
                                                                     << '\n';
                                                   });
                    const int64_t n = paced(rate, seconds, [&](int64_t i) {
                        if (path == "chat") {
                            chat->sendBroadcastChat(stamp(run, i), receipt);
                        } else if (path == "rpc") {
                            rpc->sendUnicastRpcWithSocket(stamp(run, i), 9001, 0, to, receipt);
                        } else {
                            pkg->sendUnicastPkgWithSocket(stamp(run, i), to, receipt);
                        }
                    });
                    reply(fmt::format("sent {} {}", n, failed->load()));
                });
                continue;
            }
            loop.post([receiver, words] {
                if (words[0] == "reset" && words.size() == 2) {
                    receiver->run = std::stoi(words[1]);
                    receiver->latencies.clear();
                    receiver->firstSent = receiver->lastReceived = 0;
                    reply("ok");
                } else if (words[0] == "report") {
                    auto t = tally(receiver->latencies, receiver->firstSent, receiver->lastReceived);
                    reply(fmt::format("report {} {} {} {} {} {}", t.count, t.p50, t.p99, t.p999, t.firstSent,
                                      t.lastReceived));
                }
            });
        }
        loop.stop();
    });
    loop.run();
    input.join();
    if (sender.joinable()) sender.join();
    users->logout();
    OrviSDKManager::getConnectManager()->disconnect();
    OrviSDkPluginSignal::sharedInstance().resetForTesting();
    return 0;
}

// ---- the conductor ---------------------------------------------------------------------------

// A member process with its standard input and output on pipes.
struct Member {
    pid_t pid = -1;
    std::FILE* in = nullptr;   // its standard input
    std::FILE* out = nullptr;  // its standard output
    std::string session;

    static std::optional<Member> start(const std::vector<std::string>& argv) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return std::nullopt;
        pid_t pid = fork();
        if (pid < 0) return std::nullopt;
        if (pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv("/proc/self/exe", args.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        Member m;
        m.pid = pid;
        m.in = fdopen(toChild[1], "w");
        m.out = fdopen(fromChild[0], "r");
        auto ready = m.read();
        if (!ready || ready->rfind("ready ", 0) != 0) {
            m.stop();
            return std::nullopt;
        }
        m.session = ready->substr(6);
        return m;
    }
    void say(const std::string& line) {
        std::fputs((line + "\n").c_str(), in);
        std::fflush(in);
    }
    std::optional<std::string> read() {
        char* line = nullptr;
        std::size_t size = 0;
        ssize_t n = getline(&line, &size, out);
        std::optional<std::string> text;
        if (n > 0) text = std::string(line, static_cast<std::size_t>(n) - (line[n - 1] == '\n' ? 1 : 0));
        std::free(line);
        return text;
    }
    std::optional<std::string> ask(const std::string& line) {
        say(line);
        return read();
    }
    std::optional<Tally> report() {
        auto line = ask("report");
        Tally t;
        if (!line || std::sscanf(line->c_str(), "report %ld %ld %ld %ld %ld %ld", &t.count, &t.p50, &t.p99,
                                 &t.p999, &t.firstSent, &t.lastReceived) != 6)
            return std::nullopt;
        return t;
    }
    void stop() {
        if (in) {
            say("quit");
            std::fclose(in);
        }
        if (out) std::fclose(out);
        if (pid > 0) waitpid(pid, nullptr, 0);
        in = out = nullptr;
        pid = -1;
    }
};

std::string ms(int64_t ns) {
    return fmt::format("{:.3f}", static_cast<double>(ns) / 1e6);
}

// `failed`: sends that completed with an error by the time the sender stopped.
void printRow(const std::string& what, double rate, int64_t sent, const Tally& t, int64_t failed = 0) {
    const double span = static_cast<double>(t.lastReceived - t.firstSent) / 1e9;
    const double delivered = span > 0 ? static_cast<double>(t.count) / span : 0;
    std::cout << fmt::format("| {} | {} | {} | {} | {} | {:.0f} | {} | {} | {} |\n", what,
                             rate > 0 ? fmt::format("{:.0f}", rate) : "unpaced", ms(t.p50), ms(t.p99),
                             ms(t.p999), delivered, std::max<int64_t>(0, sent - t.count), failed,
                             loadAverage());
    std::cout.flush();
}

// Waits until the receiver has heard `sent` messages, or heard nothing new for a second.
Tally settle(Member& receiver, int64_t sent) {
    Tally last;
    auto quietSince = SteadyClock::now();
    for (;;) {
        auto t = receiver.report();
        if (!t) return last;
        if (t->count != last.count) quietSince = SteadyClock::now();
        last = *t;
        if (last.count >= sent || SteadyClock::now() - quietSince > std::chrono::seconds(1)) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The floor: frames of `frameBytes` echoed by a plain loopback TCP socket, paced like the paths.
Tally echoFloor(std::size_t frameBytes, double rate, double seconds) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);
    close(listener);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto readFrame = [frameBytes](int fd, std::vector<char>& frame) {
        for (std::size_t got = 0; got < frameBytes;) {
            ssize_t n = recv(fd, frame.data() + got, frameBytes - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    std::thread echo([&] {
        std::vector<char> frame(frameBytes);
        while (readFrame(server, frame)) send(server, frame.data(), frameBytes, MSG_NOSIGNAL);
    });
    std::vector<int64_t> latencies;
    int64_t firstSent = 0, lastReceived = 0;
    std::atomic<int64_t> sent{-1};
    std::thread reader([&] {
        std::vector<char> frame(frameBytes);
        while (readFrame(client, frame)) {
            int64_t at = 0;
            std::memcpy(&at, frame.data(), sizeof at);
            lastReceived = nowNs();
            if (firstSent == 0) firstSent = at;
            latencies.push_back(lastReceived - at);
            if (static_cast<int64_t>(latencies.size()) == sent.load()) break;
        }
    });
    std::vector<char> frame(frameBytes, 'x');
    const int64_t n = paced(rate, seconds, [&](int64_t) {
        const int64_t at = nowNs();
        std::memcpy(frame.data(), &at, sizeof at);
        send(client, frame.data(), frameBytes, MSG_NOSIGNAL);
    });
    sent = n;
    if (static_cast<int64_t>(latencies.size()) < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    shutdown(client, SHUT_RDWR);
    reader.join();
    shutdown(server, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    return tally(std::move(latencies), firstSent, lastReceived);
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine commandLine(
        "signal_latency",
        "Latency of the signalling paths at fixed offered rates, five members in one loopback room.",
        {{"--seconds", "S", "seconds per path and rate (default 10)"},
         {"--rates", "LIST", "offered rates in msgs/s (default 1000,5000,20000)"},
         {"--paths", "LIST", "of push, chat, rpc, pkg (default all)"},
         {"--transports", "LIST", "of tcp, kcp (default both)"},
         {"--member", "NAME", "(internal) run as a member process"},
         {"--group", "URL", "(internal) the service's server-group URL"},
         {"--kcp", "", "(internal) the member connects over KCP"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    if (auto name = commandLine.value("--member")) {
        auto group = commandLine.value("--group");
        if (!group) return commandLine.fail("--member needs --group");
        return memberMain(*group, commandLine.has("--kcp"), *name);
    }
    const auto seconds = commandLine.number("--seconds", 0.1, 600, 10);
    if (!seconds) return commandLine.exitCode();
    std::vector<double> rates;
    for (const auto& r : split(commandLine.value("--rates").value_or("1000,5000,20000"), ',')) {
        char* end = nullptr;
        const double rate = std::strtod(r.c_str(), &end);
        if (*end != 0 || rate <= 0 || rate > 1e6) return commandLine.fail("bad rate " + r);
        rates.push_back(rate);
    }
    auto paths = split(commandLine.value("--paths").value_or("push,chat,rpc,pkg"), ',');
    for (const auto& p : paths) {
        if (p != "push" && p != "chat" && p != "rpc" && p != "pkg") return commandLine.fail("bad path " + p);
    }
    auto transports = split(commandLine.value("--transports").value_or("tcp,kcp"), ',');
    for (const auto& t : transports) {
        if (t != "tcp" && t != "kcp") return commandLine.fail("bad transport " + t);
    }
    std::signal(SIGPIPE, SIG_IGN);
    platform::HostResolver::setLoopbackOnly(true);
    platform::Log::shared().setConsoleLevel(platform::LogLevel::Error);

    orvi::loopback::SignalService service({.candidates = 1});
    std::vector<orvi::loopback::SignalRooms::Member> extras;
    for (int i = 0; i < 3; ++i) {
        auto m = service.rooms().addMember([](uint8_t, const std::string&) {});
        service.rooms().call("room/user/add.do",
                             {{"session_token", m.token},
                              {"room_sdk_id", kRoom},
                              {"user_extend", fmt::format(R"({{"role":2,"user_id":"s{}"}})", i)}});
        extras.push_back(m);
    }
    // A chat push as the receiver gets it: the floor's frames have its size.
    const platform::Json sample = {{"send_session_id", "session-2-1"},
                                   {"receive_session_id", ""},
                                   {"message", stamp(0, 0)},
                                   {"add_time", nowNs() / 1000000}};
    const std::size_t frameBytes = sample.dump().size() + 5;

    std::cout << fmt::format("signal_latency: {} s per row, frames of {} bytes, load average at start {}\n",
                             *seconds, frameBytes, loadAverage());
    std::cout << "| path | offered msgs/s | p50 ms | p99 ms | p99.9 ms | delivered msgs/s | lost | failed | "
                 "load |\n"
                 "|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (double rate : rates)
        printRow("floor: TCP echo (round trip)", rate, 0, echoFloor(frameBytes, rate, *seconds));

    int run = 0;
    for (const auto& transport : transports) {
        std::vector<std::string> args = {"signal_latency", "--group", service.groupUrl(), "--member"};
        auto receiver = [&] {
            auto a = args;
            a.push_back("receiver");
            if (transport == "kcp") a.push_back("--kcp");
            return Member::start(a);
        }();
        auto sender = [&] {
            auto a = args;
            a.push_back("sender");
            if (transport == "kcp") a.push_back("--kcp");
            return Member::start(a);
        }();
        if (!receiver || !sender) {
            std::cerr << "signal_latency: a member process did not join the room\n";
            return 1;
        }
        auto measure = [&](const std::string& path, double rate, double duration) {
            ++run;
            if (receiver->ask(fmt::format("reset {}", run)) != "ok") return false;
            int64_t sent = 0, failed = 0;
            if (path == "push") {
                sent = paced(rate, duration, [&](int64_t i) {
                    service.rooms().pushToRoom(kRoom, 102,
                                               {{"send_session_id", extras[0].sessionId},
                                                {"receive_session_id", ""},
                                                {"message", stamp(run, i)},
                                                {"add_time", nowNs() / 1000000}});
                });
            } else {
                auto answer = sender->ask(
                    fmt::format("send {} {} {} {} {}", path, rate, duration, run, receiver->session));
                if (!answer || std::sscanf(answer->c_str(), "sent %ld %ld", &sent, &failed) != 2)
                    return false;
            }
            printRow(fmt::format("{}: {}", transport, path), rate, sent, settle(*receiver, sent), failed);
            return true;
        };
        for (const auto& path : paths) {
            for (double rate : rates) {
                if (!measure(path, rate, *seconds)) {
                    std::cerr << "signal_latency: a member process stopped answering\n";
                    return 1;
                }
            }
        }
        // Saturation: the sender unpaced for at most 2 s (unpaced chat would queue HTTP requests
        // without bound, so it has none).
        for (const auto& path : paths) {
            if (path != "chat") measure(path, 0, std::min(*seconds, 2.0));
        }
        receiver->stop();
        sender->stop();
    }
    return 0;
}
