// orvi-loopback: runs the loopback services (signalling with rooms, the service API, the media
// servers, the log collector) on 127.0.0.x and prints their ports, one "key=value" per line, then
// "ready". It runs until it is killed (SIGINT, SIGTERM) or its standard input closes;
// `--ignore-stdin` keeps it running without input.
#include "platform/net/HostResolver.h"
#include "tools/orvi-loopback/LoopbackServices.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <signal.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

// Async-signal-safe: one byte into the pipe main waits on.
void requestStop(int) {
    char one = 1;
    ssize_t rc = write(stopPipe[1], &one, 1);
    (void)rc;
}

}  // namespace

int main(int argc, char** argv) {
    bool watchStdin = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--ignore-stdin") {
            watchStdin = false;
        } else {
            std::cerr << "usage: orvi-loopback [--ignore-stdin]\n";
            return 2;
        }
    }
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
        services = orvi::loopback::startServices();
    } catch (const std::exception& e) {
        std::cerr << "orvi-loopback: " << e.what() << '\n';
        return 1;
    }
    orvi::loopback::printPorts(*services, std::cout);

    if (watchStdin) {
        std::thread([] {
            char buffer[256];
            while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            requestStop(0);  // input closed: stop
        }).detach();
    }
    char byte = 0;
    while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    services.reset();
    return 0;
}
