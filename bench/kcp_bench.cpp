// KCP latency on a lossy, jittery link, by KCP's own reference method, on simulated time.
//
// Two endpoints with the signalling client's settings (nodelay 1, interval 10, fast resend 2,
// no congestion window, windows 1000, MTU 1200) are joined by a simulated link: each direction
// loses 5 % of the datagrams (drawn from a shuffled deck of 100, as the reference simulator does)
// and delays each one by 30–62 ms (a round trip of 60–125 ms), delivering in order, at most 1000
// datagrams queued. Every 20 ms endpoint 1 sends an 8-byte message (index, send time); endpoint 2
// echoes it; the round trip is measured when the echo is read. Time advances 1 ms per step.
//
// Usage: kcp_bench [seeds=10] [messages=1000]
#include "platform/core/CommandLine.h"
#include "sdk/mm/signal/kcp/ikcp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Draws 0..99 without replacement, reshuffling when the deck is used up.
class Deck {
public:
    explicit Deck(uint32_t seed) : random_(seed) {}
    int draw() {
        if (next_ == cards_.size()) {
            cards_.resize(100);
            std::iota(cards_.begin(), cards_.end(), 0);
            std::shuffle(cards_.begin(), cards_.end(), random_);
            next_ = 0;
        }
        return cards_[next_++];
    }

private:
    std::mt19937 random_;
    std::vector<int> cards_;
    size_t next_ = 0;
};

struct Datagram {
    uint32_t due;
    std::vector<char> bytes;
};

// One direction of the link.
class Tunnel {
public:
    Tunnel(uint32_t seed, std::mt19937& delays) : loss_(seed), delays_(delays) {}
    void send(const char* data, int len, uint32_t now) {
        ++sent;
        bytes += static_cast<uint64_t>(len);
        if (loss_.draw() < kLossPercent || queue_.size() >= kMaxQueued) return;
        const uint32_t delay = kDelayMin + delays_() % (kDelayMax - kDelayMin + 1);
        queue_.push_back({now + delay, std::vector<char>(data, data + len)});
    }
    // Hands every due datagram to `kcp`; a datagram not yet due holds back those behind it.
    void deliver(ikcpcb* kcp, uint32_t now) {
        while (!queue_.empty() && static_cast<int32_t>(now - queue_.front().due) >= 0) {
            ikcp_input(kcp, queue_.front().bytes.data(), static_cast<long>(queue_.front().bytes.size()));
            queue_.pop_front();
        }
    }
    uint64_t sent = 0, bytes = 0;

private:
    static constexpr int kLossPercent = 5;
    static constexpr uint32_t kDelayMin = 30, kDelayMax = 62;
    static constexpr size_t kMaxQueued = 1000;
    Deck loss_;
    std::mt19937& delays_;
    std::deque<Datagram> queue_;
};

struct Endpoint {
    ikcpcb* kcp;
    Tunnel* out;
    uint32_t* now;
};

int output(const char* buf, int len, ikcpcb*, void* user) {
    auto* e = static_cast<Endpoint*>(user);
    e->out->send(buf, len, *e->now);
    return 0;
}

struct Result {
    double avg;
    uint32_t p99, max;
    double bytesPerMessage, datagramsPerMessage;
};

Result run(uint32_t seed, uint32_t messages) {
    std::mt19937 delays(seed);
    Tunnel forward(seed * 2 + 1, delays), backward(seed * 2 + 2, delays);
    uint32_t now = 0x7FFFFF00u + seed;  // an arbitrary start of the 32-bit clock
    Endpoint e1{nullptr, &forward, &now};
    Endpoint e2{nullptr, &backward, &now};
    for (Endpoint* e : {&e1, &e2}) {
        ikcpcb* k = ikcp_create(0x11223344, e);
        e->kcp = k;
        ikcp_setoutput(k, output);
        ikcp_nodelay(k, 1, 10, 2, 1);
        ikcp_wndsize(k, 1000, 1000);
        ikcp_setmtu(k, 1200);
    }

    std::vector<uint32_t> rtts;
    uint32_t index = 0, expected = 0, nextSend = now;
    char buf[16];
    while (expected < messages) {
        ++now;
        ikcp_update(e1.kcp, now);
        ikcp_update(e2.kcp, now);
        for (; index < messages && static_cast<int32_t>(now - nextSend) >= 0; nextSend += 20) {
            std::memcpy(buf, &index, 4);
            std::memcpy(buf + 4, &now, 4);
            ++index;
            ikcp_send(e1.kcp, buf, 8);
        }
        forward.deliver(e2.kcp, now);
        backward.deliver(e1.kcp, now);
        for (int n = ikcp_recv(e2.kcp, buf, sizeof(buf)); n > 0; n = ikcp_recv(e2.kcp, buf, sizeof(buf))) {
            ikcp_send(e2.kcp, buf, n);
        }
        for (int n = ikcp_recv(e1.kcp, buf, sizeof(buf)); n > 0; n = ikcp_recv(e1.kcp, buf, sizeof(buf))) {
            uint32_t sn = 0, ts = 0;
            std::memcpy(&sn, buf, 4);
            std::memcpy(&ts, buf + 4, 4);
            if (sn != expected) {
                std::fprintf(stderr, "seed %u: message %u arrived when %u was expected\n", seed, sn,
                             expected);
                std::exit(1);
            }
            ++expected;
            rtts.push_back(now - ts);
        }
    }
    ikcp_release(e1.kcp);
    ikcp_release(e2.kcp);

    Result r{};
    r.avg = std::accumulate(rtts.begin(), rtts.end(), 0.0) / static_cast<double>(rtts.size());
    std::vector<uint32_t> sorted = rtts;
    std::sort(sorted.begin(), sorted.end());
    r.p99 = sorted[std::min(sorted.size() - 1, (sorted.size() * 99 + 99) / 100 - 1)];
    r.max = sorted.back();
    r.bytesPerMessage = static_cast<double>(forward.bytes + backward.bytes) / messages;
    r.datagramsPerMessage = static_cast<double>(forward.sent + backward.sent) / messages;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine commandLine(
        "kcp_bench", "Measures KCP echo latency over a simulated lossy link (simulated time).",
        {{"seeds", "", "how many seeded runs (default 10)"},
         {"messages", "", "messages per run (default 1000)"}});
    if (!commandLine.parse(argc, argv)) return commandLine.exitCode();
    const auto seedCount = commandLine.number("seeds", 1, 1e6, 10);
    const auto messageCount = seedCount ? commandLine.number("messages", 1, 1e7, 1000) : std::nullopt;
    if (!seedCount || !messageCount) return commandLine.exitCode();
    const auto seeds = static_cast<uint32_t>(*seedCount);
    const auto messages = static_cast<uint32_t>(*messageCount);
    std::printf(
        "KCP echo over a simulated link: 5 %% loss each way, RTT 60-125 ms, 8-byte message every 20 ms,\n"
        "%u messages, nodelay 1/10/2/1, windows 1000, MTU 1200 (bytes: both directions, all headers)\n\n",
        messages);
    std::printf("%6s %10s %8s %8s %12s %14s\n", "seed", "avg ms", "p99 ms", "max ms", "bytes/msg",
                "datagrams/msg");
    double avg = 0, p99 = 0, max = 0, bytes = 0, datagrams = 0;
    uint32_t worst = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const Result r = run(seed, messages);
        std::printf("%6u %10.1f %8u %8u %12.1f %14.2f\n", seed, r.avg, r.p99, r.max, r.bytesPerMessage,
                    r.datagramsPerMessage);
        avg += r.avg;
        p99 += r.p99;
        max += r.max;
        bytes += r.bytesPerMessage;
        datagrams += r.datagramsPerMessage;
        worst = std::max(worst, r.max);
    }
    std::printf("%6s %10.1f %8.1f %8.1f %12.1f %14.2f\n", "mean", avg / seeds, p99 / seeds, max / seeds,
                bytes / seeds, datagrams / seeds);
    std::printf("worst max over %u seeds: %u ms (reference fast mode, one run: 138 ms avg, 392 ms max)\n",
                seeds, worst);
    return 0;
}
