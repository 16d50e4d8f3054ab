// orvi-loopback: runs the loopback services (signalling with rooms, the service API, the media
// servers, the log collector) on 127.0.0.x and prints their ports and URLs, one "key=value" per
// line, then "ready". It runs until SIGINT or SIGTERM; with --exit-on-eof it also stops when its
// standard input ends (the demo conductor holds that pipe, so the services go when it does). With
// --commands it reads commands on its standard input, one a line (runCommand: kill and restart
// the signalling socket side). When it stops it says why, on standard error.
#include "platform/core/CommandLine.h"
#include "platform/core/Log.h"
#include "platform/net/HostResolver.h"
#include "tools/orvi-loopback/LoopbackServices.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};
constexpr char kInputEnded = 0;

// Async-signal-safe: the signal's number into the pipe main waits on.
void requestStop(int signalNumber) {
    char byte = static_cast<char>(signalNumber);
    ssize_t rc = write(stopPipe[1], &byte, 1);
    (void)rc;
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine commandLine(
        "orvi-loopback",
        "Runs the loopback signalling, API, media and log services and prints their ports; runs until "
        "SIGINT or SIGTERM.",
        {{"--exit-on-eof", "", "also stop when standard input ends"},
         {"--commands", "",
          "read commands on standard input: kill-signal [N], restart-signal [N], hold-rpc TYPE SECONDS"},
         {"--students", "N",
          "the demo room's students: 3 (default) to 99, further students' accounts added"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    const auto students = commandLine.number("--students", 3, 99, 3);
    if (!students) return commandLine.exitCode();
    if (pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    platform::HostResolver::setLoopbackOnly(true);

    std::unique_ptr<orvi::loopback::LoopbackServices> services;
    try {
        services = orvi::loopback::startServices(int(*students));
    } catch (const std::exception& e) {
        std::cerr << "orvi-loopback: " << e.what() << '\n';
        return 1;
    }
    orvi::loopback::printPorts(*services, std::cout);

    // The services are stopped under this lock, and no command runs once they are (static: the
    // reader thread may outlive main).
    static std::mutex servicesMu;
    static bool stopped = false;
    const bool commands = commandLine.has("--commands");
    const bool exitOnEof = commandLine.has("--exit-on-eof");
    if (commands || exitOnEof) {
        std::thread([&services, commands, exitOnEof] {
            for (std::string line; std::getline(std::cin, line);) {
                if (!commands) continue;
                std::lock_guard lock(servicesMu);
                if (stopped) return;
                orvi::loopback::runCommand(*services, line, std::cout, std::cerr);
            }
            if (exitOnEof) requestStop(kInputEnded);
        }).detach();
    }
    char reason = kInputEnded;
    while (read(stopPipe[0], &reason, 1) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(servicesMu);
    stopped = true;
    if (reason == kInputEnded) {
        std::cerr << "orvi-loopback: stopping: standard input ended (--exit-on-eof)" << std::endl;
    } else {
        std::cerr << "orvi-loopback: stopping: SIG" << sigabbrev_np(reason) << " received" << std::endl;
    }
    orvi::loopback::printRelayed(*services, std::cout);
    orvi::loopback::printCollected(*services, std::cout);
    // The evaluations carry the members' session tokens: masked as every line of ours is (D1).
    std::ostringstream evaluations;
    orvi::loopback::printEvaluations(*services, evaluations);
    std::cout << platform::Log::redact(evaluations.str()) << std::flush;
    services.reset();
    return 0;
}
