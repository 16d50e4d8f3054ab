// The media-server link on loopback:
// - LinkSend: 1200-byte RTP packets per second that the link wraps and sends to its server;
// - LinkReceive: media datagrams per second the link takes from its server and delivers to its sink;
// - Relay: one publisher link, the loopback media service and four player links: packets per second
//   the publisher sends and datagrams per second the players receive (batches of 256 packets, each
//   batch waited for before the next; losses are counted, not retried);
// - IdleCpu: CPU time per second of the link's worker thread while idle, with and without an active
//   stream (whose keep-alives it sends).
#include "media/MediaLinkDatagram.h"
#include "media/MediaServerLink.h"
#include "media/tests/MediaTestSupport.h"
#include "platform/net/Settings.h"
#include "testing/loopback/MediaService.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace ml = orvi::medialink;
using orvi::loopback::MediaService;
using orvi::test::Bytes;
// Size of the whole RTP packet, header included; the trailer the link adds comes on top.
constexpr std::size_t kPacketBytes = 1200;
constexpr int kBatch = 256;

// Counts media of all four kinds alike. The callbacks raise the count while the benchmark thread
// sleeps in waitFor, so the count and target are atomic and the mutex serves only the sleep and
// wake-up.
class CountingSink : public CSDKMediaTransportSink {
public:
    void OnStreamLost(int32_t, int32_t, uint32_t, uint32_t) override {}
    void OnError(int32_t, const std::string&) override {}
    void OnVideoRtp(uint32_t, int32_t, const uint8_t*, std::size_t) override { bump(); }
    void OnVideoRtcp(uint32_t, int32_t, const uint8_t*, std::size_t) override { bump(); }
    void OnAudioRtp(uint32_t, int32_t, const uint8_t*, std::size_t) override { bump(); }
    void OnAudioRtcp(uint32_t, int32_t, const uint8_t*, std::size_t) override { bump(); }
    void OnReceiveRate(uint32_t, int64_t) override {}

    long count() const { return count_.load(); }
    // Waits until the count reaches `target` or the time passes; the count then.
    long waitFor(long target, std::chrono::milliseconds limit) {
        // Set before the predicate first runs. Packets that arrived earlier need no notification,
        // because the predicate compares the running total, not the arrivals since this call.
        target_ = target;
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, limit, [&] { return count_.load() >= target; });
        return count_.load();
    }

private:
    void bump() {
        if (++count_ >= target_) {
            // Taking the mutex keeps the notification from falling between the waiter's check of
            // the count and its going to sleep, where it would be missed until the time limit.
            // Below the target no lock is taken, which keeps counting cheap.
            std::lock_guard lock(mu_);
            cv_.notify_all();
        }
    }
    std::atomic<long> count_{0};
    // Out of reach until the first waitFor, so earlier packets skip the lock.
    std::atomic<long> target_{1L << 62};
    std::mutex mu_;
    std::condition_variable cv_;
};

// A 1200-byte RTP packet (payload type 127).
Bytes rtp(uint32_t ssrc, uint16_t seq) {
    // The fixed RTP header takes 12 bytes, so the payload is 1188 bytes and the packet 1200.
    return orvi::test::rtpPacket(ssrc, 127, kPacketBytes - 12, seq);
}

void useLoopbackSettings() {
    MediaService::useTestKey();
    platform::Settings::shared().set("media", "ipv6ProbeHost", "");
}

// The link holds a pointer to the sink. Declaring the sink first means it is destroyed after the
// link, so keep this order.
struct Client {
    CountingSink sink;
    MediaServerLink link;
    Client() {
        link.SetSink(&sink);
        link.SetUserId("bench");
        link.EnableWaitForReply();
        link.Start();
    }
};

MediaServerLink::StreamRequest at(const MediaService& service) {
    MediaServerLink::StreamRequest r;
    r.videoCodec = "H264";
    // The same payload type that rtp() puts into its packets.
    r.videoPayloadType = 127;
    r.serverAddress = service.address();
    r.serverPort = service.port();
    return r;
}

void BM_LinkSend(benchmark::State& state) {
    useLoopbackSettings();
    MediaService service;
    Client publisher;
    if (publisher.link.StartPublish(1, 11, 11, 0, 0, at(service)) != 0) {
        state.SkipWithError("publish refused");
        return;
    }
    // Built before the timed loop so that only sending is measured. The same 256 packets go out on
    // every iteration, so sequence numbers 0 to 255 repeat.
    std::vector<Bytes> packets;
    for (int i = 0; i < kBatch; ++i) packets.push_back(rtp(11, static_cast<uint16_t>(i)));
    for (auto _ : state) {
        for (const auto& p : packets)
            benchmark::DoNotOptimize(publisher.link.SendVideoRtp(11, p.data(), p.size()));
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Counts the link's trailer with each packet, but not the UDP and IP headers.
    state.SetBytesProcessed(state.iterations() * kBatch *
                            static_cast<int64_t>(kPacketBytes + ml::kTrailerSize));
}
BENCHMARK(BM_LinkSend)->UseRealTime();

// A bare server on 127.0.0.1 that accepts a publish and then blasts media at the link.
class BlastingServer {
public:
    BlastingServer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Asks for a 4 MiB send buffer to absorb bursts; the kernel may grant less.
        int size = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        // The port stays 0, so the kernel picks a free one at bind, and getsockname below reads it
        // back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~BlastingServer() { ::close(fd_); }
    int port() const { return port_; }

    // Answers the first start request with result 0 and remembers the client.
    bool acceptOne(const MediaControlCipher::Key& key) {
        std::array<uint8_t, 2048> buf{};
        pollfd p{fd_, POLLIN, 0};
        // The two-second limit lets the accepting thread end, and be joined, even if no request
        // arrives.
        if (::poll(&p, 1, 2000) <= 0) return false;
        socklen_t len = sizeof client_;
        const auto n =
            ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&client_), &len);
        if (n <= 0) return false;
        auto text = ml::openControl(key, {buf.data(), static_cast<std::size_t>(n)});
        if (!text) return false;
        // Cuts the number out of the request text, relying on exactly this spacing. The searched
        // text is 7 characters long, so the value starts at sn + 7 and runs to the next comma or
        // newline. With sn at 10 and a comma at 19, the length is 19 - 10 - 7 = 2 digits.
        auto sn = text->find("\"sn\" : ");
        // The stream numbers are fixed to match the StartPublish call in BM_LinkReceive; only the
        // sn value is copied from the request.
        const std::string reply = "{\"a_sid\":0,\"result\":0,\"s_type\":1,\"v_sid\":11,\"sn\":" +
                                  text->substr(sn + 7, text->find_first_of(",\n", sn) - sn - 7) + "}";
        auto sealed = ml::sealControl(key, reply, ml::kStartPublishReply);
        ::sendto(fd_, sealed->data(), sealed->size(), 0, reinterpret_cast<sockaddr*>(&client_),
                 sizeof client_);
        return true;
    }
    // Needs a successful acceptOne first, since that is what fills in the client's address.
    void send(const Bytes& datagram) {
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&client_),
                 sizeof client_);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    sockaddr_in client_{};
};

void BM_LinkReceive(benchmark::State& state) {
    useLoopbackSettings();
    BlastingServer server;
    Client client;
    const auto key = *MediaControlCipher::parseKey(MediaService::kTestControlKey);
    MediaServerLink::StreamRequest r;
    r.serverAddress = "127.0.0.1";
    r.serverPort = server.port();
    // The request has to be answered while StartPublish is still running on this thread, so
    // another thread does it.
    std::thread accept([&] { server.acceptOne(key); });
    const int32_t result = client.link.StartPublish(1, 11, 11, 0, 0, r);
    // Joined before the result is checked: returning with a joinable std::thread would terminate
    // the program.
    accept.join();
    if (result != 0) {
        state.SkipWithError("publish refused");
        return;
    }
    Bytes datagram;
    // One datagram is wrapped ahead of time and sent repeatedly, so wrapping costs nothing in the
    // loop.
    ml::wrapMedia(rtp(11, 1), 11, datagram);
    long expected = 0, lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) server.send(datagram);
        expected += kBatch;
        const long got = client.sink.waitFor(expected, std::chrono::milliseconds(500));
        lost += expected - got;
        // Carries on from the real count, so a loss is counted once and doesn't hold up later
        // batches. If 250 of 256 arrive, lost grows by 6 and the next target is 250 + 256 = 506.
        // Stragglers can push a later count past its target, which takes them off the losses
        // again.
        expected = got;
    }
    // Only datagrams that arrived count towards the rate; a batch with losses also lowers it by
    // waiting out the full 500 ms.
    state.SetItemsProcessed(client.sink.count());
    state.counters["lost"] = static_cast<double>(lost);
}
// Wall-clock time is needed because this thread sleeps while the link delivers, and its CPU time
// would leave that out.
BENCHMARK(BM_LinkReceive)->UseRealTime();

void BM_Relay(benchmark::State& state) {
    useLoopbackSettings();
    // Declared before the clients, so it outlives their links when the function returns.
    MediaService service;
    Client publisher;
    std::array<std::unique_ptr<Client>, 4> players;
    if (publisher.link.StartPublish(1, 11, 11, 0, 0, at(service)) != 0) {
        state.SkipWithError("publish refused");
        return;
    }
    for (uint32_t i = 0; i < players.size(); ++i) {
        players[i] = std::make_unique<Client>();
        // Gives the players distinct ids, 100 to 103, while all of them play the publisher's
        // stream 11.
        const uint32_t id = 100 + i;
        if (players[i]->link.StartPlay(1, id, static_cast<int32_t>(id), 0, 0, 11, 0, at(service)) != 0) {
            state.SkipWithError("play refused");
            return;
        }
    }
    std::vector<Bytes> packets;
    for (int i = 0; i < kBatch; ++i) packets.push_back(rtp(11, static_cast<uint16_t>(i)));
    long sent = 0;
    for (auto _ : state) {
        for (const auto& p : packets) publisher.link.SendVideoRtp(11, p.data(), p.size());
        sent += kBatch;
        // The target is the running total, so the second batch waits for 512. Players are waited
        // for in turn, each with its own limit, and those that already have the packets return at
        // once.
        for (auto& player : players) player->sink.waitFor(sent, std::chrono::milliseconds(500));
    }
    long delivered = 0;
    for (auto& player : players) delivered += player->sink.count();
    // Sums over the players: 256 packets sent and fully relayed count as 1024 items.
    state.SetItemsProcessed(delivered);
    state.counters["sent/s"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(sent * static_cast<long>(players.size()) - delivered);
}
BENCHMARK(BM_Relay)->UseRealTime();

// CPU time of the threads named `name`, in seconds (the scheduler's nanosecond count).
double threadCpuSeconds(const std::string& name) {
    // Linux lists each thread of the process here as a directory named by its thread id.
    DIR* dir = opendir("/proc/self/task");
    double seconds = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        // The kernel keeps at most 15 characters of a thread name, so a longer name would never
        // match; "MediaServerLink" is exactly 15. getline drops the trailing newline, which the
        // exact comparison needs.
        std::getline(std::ifstream(base + "/comm"), comm);
        if (comm != name) continue;
        // The first schedstat field is the time spent on a CPU, in nanoseconds. It stays 0 if the
        // thread has gone and the file can't be read.
        long long runNs = 0;
        std::ifstream(base + "/schedstat") >> runNs;
        seconds += static_cast<double>(runNs) / 1e9;
    }
    closedir(dir);
    return seconds;
}

void BM_IdleCpu(benchmark::State& state) {
    useLoopbackSettings();
    MediaService service;
    Client client;
    // Argument 0 measures a started link without a stream, argument 1 one that is publishing.
    const bool withStream = state.range(0) != 0;
    if (withStream && client.link.StartPublish(5, 11, 11, 12, 12, at(service)) != 0) {
        state.SkipWithError("publish refused");
        return;
    }
    constexpr double kSeconds = 5.0;
    for (auto _ : state) {
        const double before = threadCpuSeconds("MediaServerLink");
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        // The thread's total covers its whole life, so the reading from before the sleep is
        // subtracted. A growth of 0.0005 s over 5 s gives 0.0005 * 1e6 / 5 = 100 µs per second.
        state.counters["cpu_us_per_s"] = (threadCpuSeconds("MediaServerLink") - before) * 1e6 / kSeconds;
    }
    state.counters["keepalives"] = static_cast<double>(service.keepAliveCount(11));
}
// One iteration is fixed because each sleeps five seconds and overwrites the counter rather than
// adding to it.
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
