// Memory of the loopback services under a flood: a signalling server (TCP) takes 200 MB of
// package frames from 8 clients and an HTTP server 160 MB of POST bodies from 4 clients (the
// clients run in a child process); every client then closes. Printed: the resident memory at the
// start, at its highest, and 3 s after the clients closed, once the HTTP server's idle threads
// have ended (the services' records are bounded, so it comes back near the start; exit status 1
// when it stays more than 20 MB above).
//
// Usage: loopback_memory [--frames-mb N] [--posts-mb N]
#include "platform/core/Log.h"
#include "testing/loopback/HttpServer.h"
#include "testing/loopback/SignalServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orvi::loopback::HttpServer;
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

// POSTs `bytes` in bodies of 1 MB, one connection per request.
void floodPosts(const std::string& url, std::size_t bytes) {
    const std::string body(1 << 20, 'p');
    // Not curl's default form type, which the server caps at 8 KB.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    for (std::size_t sent = 0; sent < bytes; sent += body.size()) {
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(
            e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        long status = 0;
        const CURLcode code = curl_easy_perform(e);
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK || status != 200) {
            if (failedPosts++ == 0)
                fmt::print(stderr, "POST failed: {} {}\n", curl_easy_strerror(code), status);
        }
        curl_easy_cleanup(e);
    }
    curl_slist_free_all(headers);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t framesMb = 200, postsMb = 160;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames-mb") == 0) framesMb = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--posts-mb") == 0) postsMb = std::stoul(argv[i + 1]);
    }
    platform::Log::shared().setConsoleLevel(platform::LogLevel::Error);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SignalServer::Options signalOptions;
    signalOptions.kcp = false;
    SignalServer signal(signalOptions);
    HttpServer http;
    http.on("POST", "/upload", Reply::json({{"errorcode", 0}}));
    floodFrames(signal.tcpPort(), 1 << 16);  // warm-up: threads and buffers made once
    floodPosts(http.url("/upload"), 1 << 20);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double start = residentMiB();

    std::atomic<bool> running{true};
    double peak = start;
    std::thread watch([&] {
        while (running) {
            peak = std::max(peak, residentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto began = std::chrono::steady_clock::now();
    // The clients run in a child process, so only the services' memory is measured here.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<std::thread> clients;
        for (int i = 0; i < 8; ++i) clients.emplace_back(floodFrames, signal.tcpPort(), (framesMb << 20) / 8);
        for (int i = 0; i < 4; ++i)
            clients.emplace_back(floodPosts, http.url("/upload"), (postsMb << 20) / 4);
        for (auto& c : clients) c.join();
        _exit(failedPosts.load() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    signal.waitUntil(
        [&] {
            auto all = signal.connections();
            return std::none_of(all.begin(), all.end(), [](const auto& c) { return c.open; });
        },
        10.0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    running = false;
    watch.join();
    const double end = residentMiB();
    fmt::print("flood: {} MB of frames and {} MB of POSTs in {:.1f} s ({} packages, {} requests{})\n",
               framesMb, postsMb, seconds, signal.receivedCount(83), http.requestCount(),
               WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : ", some POSTs failed");
    fmt::print("resident MiB: start {:.1f}, peak {:.1f}, after the clients closed {:.1f} ({:+.1f})\n", start,
               peak, end, end - start);
    curl_global_cleanup();
    return end - start <= 20.0 ? 0 : 1;
}
