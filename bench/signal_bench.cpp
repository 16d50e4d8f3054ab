// Packages per second the TCP signalling client delivers from the loopback signalling server to
// its observer: the server writes batches of 1000 framed packages, the client cuts them out of
// the stream and hands each to the observer, which counts them.
#include "sdk/mm/signal/RtcSignal.h"
#include "testing/loopback/SignalServer.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <string>

using orvi::loopback::SignalServer;

namespace {

constexpr int kBatch = 1000;

// OnReceive runs on a different thread from the one blocked in waitFor; the two meet through the
// atomics, and the mutex serves only the sleep and wake-up.
class CountingObserver : public RtcSignalObserve {
public:
    void OnReceive(const char*, int32_t, int32_t) override {
        // Raises the count before reading the target, while waitFor stores the target before
        // checking the count. So at least one side sees the other's write and no wake-up is lost.
        // An outdated target only causes a needless notify.
        if (++count_ >= target_.load()) {
            std::lock_guard lock(mu_);
            cv_.notify_all();
        }
    }
    void OnStatus(int32_t, std::string, int32_t) override {}
    void OnSent(uint32_t, int32_t) override {}

    long count() const { return count_.load(); }
    void waitFor(long target) {
        target_ = target;
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return count_.load() >= target; });
    }

private:
    std::atomic<long> count_{0};
    std::atomic<long> target_{1};
    std::mutex mu_;
    std::condition_variable cv_;
};

void BM_TcpClientDelivery(benchmark::State& state) {
    const auto bodyBytes = static_cast<std::size_t>(state.range(0));
    SignalServer::Options options;
    options.kcp = false;
    SignalServer server(options);
    CountingObserver observer;
    RtcSignal client(&observer, {{"127.0.0.1", server.tcpPort()}});
    client.Start();
    // Once this has arrived the connection exists, so at(0) below finds it.
    observer.waitFor(1);  // the session package
    auto id = server.connections().at(0).id;

    // The JSON around the text takes 14 bytes, so 64 gives 50 letters and a body of exactly 64
    // bytes.
    std::string body = "{\"message\":\"" + std::string(bodyBytes > 14 ? bodyBytes - 14 : 0, 'm') + "\"}";
    std::string batch;
    for (int i = 0; i < kBatch; ++i) batch += SignalServer::frame(114, body);

    for (auto _ : state) {
        // Read before sending: packages counted earlier than this would push the target beyond
        // what the batch can reach.
        long target = observer.count() + kBatch;
        server.sendRaw(id, batch);
        observer.waitFor(target);
    }
    client.Stop();
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
    state.counters["packages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
}
// Each argument is a body size in bytes. Real time is used because this thread mostly sleeps while
// others deliver.
BENCHMARK(BM_TcpClientDelivery)
    ->Arg(64)
    ->Arg(512)
    ->Arg(1019)
    ->Arg(8192)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
