// Main-loop task throughput: tasks posted on the main thread and drained, tasks posted from a
// worker thread while main pumps, and the main-queue round trip through a serial queue.
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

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

}  // namespace

BENCHMARK_MAIN();
