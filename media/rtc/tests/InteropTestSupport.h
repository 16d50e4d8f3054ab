// For the tests that run FFmpeg's command-line tools as an independent peer: a child process,
// UDP sockets on loopback, and waits for a peer's UDP ports to be bound and read empty.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvi::test {

inline bool toolAvailable(const char* path) {
    return ::access(path, X_OK) == 0;
}

// A child process whose standard output is read through a pipe. Terminated (SIGTERM, then
// SIGKILL) and reaped by its destructor if still running.
class ChildProcess {
public:
    // `commandLine`: the program and its arguments separated by spaces (no quoting).
    explicit ChildProcess(const std::string& commandLine) : ChildProcess(splitArguments(commandLine)) {}
    explicit ChildProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exitCode_) {
            terminate();
            if (!wait(5.0)) {
                ::kill(pid_, SIGKILL);
                wait(5.0);
            }
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0; }

    // What the child wrote so far.
    const std::string& output() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) output_.append(buffer, size_t(n));
        return output_;
    }
    void terminate() {
        if (pid_ > 0 && !exitCode_) ::kill(pid_, SIGTERM);
    }
    // Waits up to `seconds` for the child to end; its exit code (128 + signal when killed).
    std::optional<int> wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exitCode_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return exitCode_;
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

private:
    static std::vector<std::string> splitArguments(const std::string& commandLine) {
        std::vector<std::string> args;
        std::istringstream words(commandLine);
        for (std::string word; words >> word;) args.push_back(word);
        return args;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> exitCode_;
};

class UdpSocket {
public:
    // Bound to 127.0.0.1:port (0: any free port), with a receive buffer large enough for a burst.
    explicit UdpSocket(uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int size = 8 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        sockaddr_in address = loopback(port);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~UdpSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

    void sendTo(uint16_t port, const uint8_t* data, size_t size) const {
        sockaddr_in to = loopback(port);
        ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Every datagram that arrives until `quietMs` pass without one.
    std::vector<std::vector<uint8_t>> receiveUntilQuiet(int quietMs) const {
        std::vector<std::vector<uint8_t>> out;
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, quietMs) > 0) {
            std::vector<uint8_t> datagram(65536);
            const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
            if (n < 0) break;
            datagram.resize(size_t(n));
            out.push_back(std::move(datagram));
        }
        return out;
    }

    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd_ = -1;
    uint16_t port_ = 0;
};

// An even port whose odd neighbour (RTCP) is free too, as an RTP peer binds both.
inline uint16_t freeRtpPortPair() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint16_t candidate = 0;
        {
            UdpSocket probe;
            candidate = uint16_t(probe.port() & ~1u);
        }
        if (candidate < 1024) continue;
        UdpSocket even(candidate);
        UdpSocket odd(uint16_t(candidate + 1));
        if (even.ok() && odd.ok()) return candidate;
    }
    return 0;
}

// The bytes waiting in the receive queue of the socket bound to UDP `port` on this machine (read
// from /proc/net/udp); nullopt when no socket has bound it.
inline std::optional<size_t> udpQueuedBytes(uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto colon = local.find(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
        return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return std::nullopt;
}

// Waits until every port is bound (`drained`: and its receive queue is empty).
inline bool waitForUdpPorts(const std::vector<uint16_t>& ports, double seconds, bool drained = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        bool all = true;
        for (uint16_t port : ports) {
            const auto queued = udpQueuedBytes(port);
            all = all && queued && (!drained || *queued == 0);
        }
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace orvi::test
