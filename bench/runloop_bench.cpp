// Main-loop task throughput: tasks posted on the main thread and drained, tasks posted from a
// worker thread while main pumps, and the main-queue round trip through a serial queue. Then the
// latency of one hop to an idle main loop (p50, p99 and p99.9 from post to run, as counters in
// microseconds): from a worker thread, and from a worker through a serial queue.
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

void BM_MainLoopPostAndDrain(benchmark::State& state) {
    const int n = int(state.range(0));
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) RunLoop::main().post([&sum, i] { sum += i; });
        RunLoop::main().drain();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MainLoopPostAndDrain)->Arg(1000);

void BM_MainQueueFromWorker(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        int ran = 0;
        std::thread producer([&] {
            for (int i = 0; i < n; ++i) DispatchQueue::main()->async([&ran] { ++ran; });
        });
        RunLoop::main().runUntil([&] { return ran == n; }, 30);
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MainQueueFromWorker)->Arg(1000)->UseRealTime();

// A serial queue hands each result back to main: the hop every completion makes.
void BM_SerialToMainHop(benchmark::State& state) {
    auto queue = DispatchQueue::createSerial("bench.serial");
    const int n = int(state.range(0));
    for (auto _ : state) {
        int ran = 0;
        for (int i = 0; i < n; ++i) queue->async([&ran] { DispatchQueue::main()->async([&ran] { ++ran; }); });
        RunLoop::main().runUntil([&] { return ran == n; }, 30);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SerialToMainHop)->Arg(1000)->UseRealTime();

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A worker posts `hops` tasks one at a time, each after main has gone idle (`gap` after the last
// ran), through `post`; main records post → run and reports the percentiles.
void measureIdleHops(benchmark::State& state, const std::function<void(std::function<void()>)>& post) {
    const int hops = int(state.range(0));
    std::vector<int64_t> latencies;
    for (auto _ : state) {
        latencies.clear();
        latencies.reserve(std::size_t(hops));
        std::atomic<int> ran{0};
        std::thread worker([&] {
            for (int i = 0; i < hops; ++i) {
                while (ran.load(std::memory_order_acquire) < i) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const int64_t posted = nowNs();
                post([&, posted] {
                    latencies.push_back(nowNs() - posted);
                    ran.fetch_add(1, std::memory_order_release);
                });
            }
        });
        RunLoop::main().runUntil([&] { return ran.load() == hops; }, 60);
        worker.join();
    }
    std::sort(latencies.begin(), latencies.end());
    auto us = [&](double p) {
        return double(latencies[std::size_t(p * double(latencies.size() - 1))]) / 1000.0;
    };
    state.counters["p50_us"] = us(0.5);
    state.counters["p99_us"] = us(0.99);
    state.counters["p999_us"] = us(0.999);
    state.SetItemsProcessed(state.iterations() * hops);
}

void BM_IdleMainHopFromWorker(benchmark::State& state) {
    measureIdleHops(state, [](std::function<void()> task) { DispatchQueue::main()->async(std::move(task)); });
}
BENCHMARK(BM_IdleMainHopFromWorker)->Arg(5000)->Iterations(1)->UseRealTime();

void BM_IdleMainHopThroughSerialQueue(benchmark::State& state) {
    auto queue = DispatchQueue::createSerial("bench.serial");
    measureIdleHops(state, [&](std::function<void()> task) {
        queue->async([task = std::move(task)]() mutable { DispatchQueue::main()->async(std::move(task)); });
    });
}
BENCHMARK(BM_IdleMainHopThroughSerialQueue)->Arg(5000)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
