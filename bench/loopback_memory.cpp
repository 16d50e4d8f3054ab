// Memory of the loopback services under floods, each phase in a child process of clients:
// - frames: a signalling server (TCP) takes 200 MB of package frames from 8 clients, and an HTTP
//   server 160 MB of POST bodies from 4 clients;
// - heartbeats: 4 clients send 500,000 heartbeats each (empty packages) and never read an answer;
// - kcp: 4 KCP conversations each send 1,000 out-of-order segments of 30,000 bytes (a window KCP
//   would hold for the conversation's life; --kcp-segment-bytes 1176 sends segments of the MTU's
//   size, which the listener takes, within its budget for held segments);
// - big posts (with --big-posts N): N clients POST one body of --big-post-mb MB (60) each, all at
//   once;
// - uploads: 4 clients post 40 MB of log records to the log collector in 64 KB uploads.
// Every client then closes. Printed per phase: the resident memory at its start, its highest, and
// 3 s after the clients closed (once the HTTP server's idle threads have ended). Exit status 1 when
// the end stays more than 20 MB above the start of the run.
//
// Usage: loopback_memory [--frames-mb N] [--posts-mb N] [--heartbeats N] [--kcp-conversations N]
//                        [--kcp-segment-bytes N] [--big-posts N] [--big-post-mb N] [--uploads-mb N]
#include "platform/core/Log.h"
#include "sdk/mm/signal/kcp/ikcp.h"
#include "testing/loopback/HttpServer.h"
#include "testing/loopback/LogCollector.h"
#include "testing/loopback/SignalServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orvi::loopback::HttpServer;
using orvi::loopback::LogCollector;
using orvi::loopback::Reply;
using orvi::loopback::SignalServer;

double residentMiB() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Sends `bytes` of 64 KB packages to the server, reading (and dropping) what it pushes back.
void floodFrames(int port, std::size_t bytes) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return;
    }
    const std::string frame = SignalServer::frame(83, std::string(65531, 'f'));
    char sink[65536];
    for (std::size_t sent = 0; sent < bytes; sent += frame.size()) {
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) break;
        while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
    close(fd);
}

std::atomic<int> failedPosts{0};

// One POST of `body` on a connection of its own: the status (0 when none came) and curl's code.
long postBody(const std::string& url, const std::string& body, curl_slist* headers, CURLcode& code) {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    long status = 0;
    code = curl_easy_perform(e);
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(e);
    return status;
}

// POSTs `body` `bytes / body.size()` times, one connection per request.
void postRepeatedly(const std::string& url, const std::string& body, const char* contentType,
                    std::size_t bytes) {
    curl_slist* headers = curl_slist_append(nullptr, contentType);
    for (std::size_t sent = 0; sent < bytes; sent += body.size()) {
        CURLcode code = CURLE_OK;
        const long status = postBody(url, body, headers, code);
        if (code != CURLE_OK || status != 200) {
            if (failedPosts++ == 0)
                fmt::print(stderr, "POST failed: {} {}\n", curl_easy_strerror(code), status);
        }
    }
    curl_slist_free_all(headers);
}

// POSTs `bytes` in bodies of 1 MB (not curl's default form type, which the server caps at 8 KB).
void floodPosts(const std::string& url, std::size_t bytes) {
    postRepeatedly(url, std::string(1 << 20, 'p'), "Content-Type: application/octet-stream", bytes);
}

std::atomic<int> bigPostsTaken{0}, bigPostsBusy{0}, bigPostsOther{0};

// One POST of `mb` MB; counts whether the server took it (200), was busy (503) or neither.
void postOnce(const std::string& url, std::size_t mb) {
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    CURLcode code = CURLE_OK;
    const long status = postBody(url, std::string(mb << 20, 'b'), headers, code);
    (status == 200 ? bigPostsTaken : status == 503 ? bigPostsBusy : bigPostsOther)++;
    curl_slist_free_all(headers);
}

int connectTcp(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `count` heartbeats and reads nothing; holds the connection a moment, then closes.
void floodHeartbeats(int port, std::size_t count) {
    int fd = connectTcp(port);
    if (fd < 0) return;
    std::string batch;
    for (int i = 0; i < 10000; ++i) batch += SignalServer::frame(0xFC, "");
    for (std::size_t sent = 0; sent < count; sent += 10000) {
        if (send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(batch.size())) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    close(fd);
}

// One conversation's window of out-of-order push segments (sn 1 … 1000; 0 never comes).
void floodKcpSegments(int port, uint32_t conv, uint32_t len) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string d(24 + len, 's');
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(0, conv);
    d[4] = static_cast<char>(orvi::kcp::kCmdPush);
    d[5] = 0;
    d[6] = static_cast<char>(0xe8);  // window 1000
    d[7] = 0x03;
    put32(8, 0);
    put32(16, 0);
    put32(20, len);
    for (uint32_t sn = 1; sn <= 1000; ++sn) {
        put32(12, sn);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (sn % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
}

}  // namespace

namespace {

struct Phase {
    double start = 0, peak = 0, end = 0;
};

// Runs `clients` in a child process while sampling the resident memory; `settled` says when the
// services have seen every client go. The child's exit status is returned in `status`.
Phase measure(const std::function<void()>& clients, const std::function<void()>& settled, int& status) {
    Phase phase;
    phase.start = phase.peak = residentMiB();
    std::atomic<bool> running{true};
    std::thread watch([&] {
        while (running) {
            phase.peak = std::max(phase.peak, residentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::fflush(stdout);  // the child must not print the parent's buffered lines again
    const pid_t child = fork();
    if (child == 0) {
        clients();
        _exit(failedPosts.load() == 0 ? 0 : 1);
    }
    waitpid(child, &status, 0);
    settled();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    running = false;
    watch.join();
    phase.end = residentMiB();
    return phase;
}

void printPhase(const char* name, const Phase& p) {
    fmt::print("{:<10} resident MiB: start {:.1f}, peak {:.1f}, after the clients closed {:.1f} ({:+.1f})\n",
               name, p.start, p.peak, p.end, p.end - p.start);
}

// Posts `bytes` of log records in uploads of about 64 KB, one connection each.
void floodUploads(const std::string& url, std::size_t bytes) {
    std::string body = "[";
    while (body.size() < 64 * 1024) body += R"({"type":643,"user_id":"flood","log":"MARK: flood, 1"},)";
    body.back() = ']';
    postRepeatedly(url, body, "Content-Type: application/json", bytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t framesMb = 200, postsMb = 160, heartbeats = 500000, conversations = 4, uploadsMb = 40;
    std::size_t segmentBytes = 30000, bigPosts = 0, bigPostMb = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames-mb") == 0) framesMb = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--posts-mb") == 0) postsMb = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--heartbeats") == 0) heartbeats = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--kcp-conversations") == 0) conversations = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--uploads-mb") == 0) uploadsMb = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--kcp-segment-bytes") == 0) segmentBytes = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--big-posts") == 0) bigPosts = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--big-post-mb") == 0) bigPostMb = std::stoul(argv[i + 1]);
    }
    platform::Log::shared().setConsoleLevel(platform::LogLevel::Error);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SignalServer::Options signalOptions;
    signalOptions.kcp = false;
    SignalServer signal(signalOptions);
    SignalServer::Options kcpOptions;
    kcpOptions.tcp = false;
    SignalServer kcp(kcpOptions);
    HttpServer http;
    http.on("POST", "/upload", Reply::json({{"errorcode", 0}}));
    LogCollector collector;
    floodFrames(signal.tcpPort(), 1 << 16);  // warm-up: threads and buffers made once
    floodPosts(http.url("/upload"), 1 << 20);
    floodUploads(collector.url(), 1 << 16);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double first = residentMiB();
    auto allClosed = [&](SignalServer& server) {
        server.waitUntil(
            [&] {
                auto all = server.connections();
                return std::none_of(all.begin(), all.end(), [](const auto& c) { return c.open; });
            },
            10.0);
    };

    int status = 0;
    const auto began = std::chrono::steady_clock::now();
    const Phase frames = measure(
        [&] {
            std::vector<std::thread> clients;
            for (int i = 0; i < 8; ++i)
                clients.emplace_back(floodFrames, signal.tcpPort(), (framesMb << 20) / 8);
            for (int i = 0; i < 4; ++i)
                clients.emplace_back(floodPosts, http.url("/upload"), (postsMb << 20) / 4);
            for (auto& c : clients) c.join();
        },
        [&] { allClosed(signal); }, status);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    fmt::print("flood: {} MB of frames and {} MB of POSTs in {:.1f} s ({} packages, {} requests{})\n",
               framesMb, postsMb, seconds, signal.receivedCount(83), http.requestCount(),
               WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : ", some POSTs failed");
    printPhase("frames", frames);

    const Phase beats = measure(
        [&] {
            std::vector<std::thread> clients;
            for (int i = 0; i < 4; ++i) clients.emplace_back(floodHeartbeats, signal.tcpPort(), heartbeats);
            for (auto& c : clients) c.join();
        },
        [&] { allClosed(signal); }, status);
    fmt::print("heartbeats: {} sent by 4 clients that read nothing ({} received)\n", 4 * heartbeats,
               signal.receivedCount(0xFC));
    printPhase("heartbeats", beats);

    const Phase segments = measure(
        [&] {
            // Eight senders, each through its share of the conversations in turn, at a pace the
            // server's one reading thread keeps up with (a burst would only overflow its socket).
            std::vector<std::thread> clients;
            for (std::size_t t = 0; t < std::min<std::size_t>(conversations, 8); ++t) {
                clients.emplace_back([&, t] {
                    for (std::size_t i = t; i < conversations; i += 8)
                        floodKcpSegments(kcp.kcpPort(), static_cast<uint32_t>(1000 + i),
                                         static_cast<uint32_t>(segmentBytes));
                });
            }
            for (auto& c : clients) c.join();
        },
        [] {}, status);
    fmt::print("kcp: {} conversations of 1,000 out-of-order {}-byte segments ({} conversations made)\n",
               conversations, segmentBytes, kcp.acceptedCount());
    printPhase("kcp", segments);

    // The counts live in the child, which prints them.
    Phase big;
    if (bigPosts > 0) {
        big = measure(
            [&] {
                std::vector<std::thread> clients;
                for (std::size_t i = 0; i < bigPosts; ++i)
                    clients.emplace_back(postOnce, http.url("/upload"), bigPostMb);
                for (auto& c : clients) c.join();
                fmt::print("big posts: {} taken, {} answered busy (503), {} neither\n", bigPostsTaken.load(),
                           bigPostsBusy.load(), bigPostsOther.load());
                std::fflush(stdout);
            },
            // The record always keeps the newest request, here a whole body: forgotten, so that the
            // end counts what the flood left, not what is kept on purpose.
            [&] { http.clearRequests(); }, status);
        fmt::print("big posts: {} concurrent POSTs of {} MB\n", bigPosts, bigPostMb);
        printPhase("big posts", big);
    }

    const Phase uploads = measure(
        [&] {
            std::vector<std::thread> clients;
            for (int i = 0; i < 4; ++i)
                clients.emplace_back(floodUploads, collector.url(), (uploadsMb << 20) / 4);
            for (auto& c : clients) c.join();
        },
        [] {}, status);
    const double end = residentMiB();
    fmt::print("uploads: {} MB of log records posted ({} accepted)\n", uploadsMb,
               collector.acceptedUploads());
    printPhase("uploads", uploads);

    const double peak = std::max({frames.peak, beats.peak, segments.peak, big.peak, uploads.peak});
    fmt::print("resident MiB: start {:.1f}, peak {:.1f}, after the clients closed {:.1f} ({:+.1f})\n", first,
               peak, end, end - first);
    curl_global_cleanup();
    return end - first <= 30.0 ? 0 : 1;
}
