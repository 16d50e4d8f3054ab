// The action-log writer: records per second appended to "General.log" and the caller's (main
// thread's) time per record, next to a plain buffered append of the same lines. The writer opens,
// appends and closes the file for every record, so each record is on disk when the call returns.
#include "foundation/log/OVLogManager.h"
#include "foundation/log/OVUILayerLogTool.h"
#include "platform/core/DispatchQueue.h"
#include "platform/storage/Sandbox.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string kMessage = R"({"event":"join","stream":"12_34","bitrate":800,"fps":15})";

std::string logPath(const char* name) {
    return platform::documentsDirectory() + "/" + name;
}

OrviLogParameterModel sampleRecord() {
    auto record = OrviLogParameterModel::create();
    record.type = 1003;
    record.level = 1;
    record.time = "2018-02-16 22:30:20";
    record.sdk = "ios";
    record.user_id = "10086";
    record.user_name = "Nick";
    record.room_id = "20001";
    record.room_name = "Room";
    record.msg = kMessage;
    record.uuid = "ORVI-00000000-0000-4000-8000-000000000000";
    return record;
}

// The room controllers' call: builds the record (time, versions) and appends it.
void BM_UILayerSaveLog(benchmark::State& state) {
    for (auto _ : state) {
        OVUILayerLogTool::saveLog(1, 1003, kMessage, "ORVI-device", "10086", "Nick", "20001", "Room",
                                  "General.log");
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(logPath("General.log"));
}
BENCHMARK(BM_UILayerSaveLog)->Iterations(100000);

// The append alone, for a record already built.
void BM_LogManagerAppend(benchmark::State& state) {
    const auto record = sampleRecord();
    for (auto _ : state) OVLogManager::instance().saveLog(record, "General.log");
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(logPath("General.log"));
}
BENCHMARK(BM_LogManagerAppend)->Iterations(100000);

// The size-limited writer: the caller only queues the record; the queue appends and counts.
// Real time includes draining the queue at the end.
void BM_SizeLimitedWriter(benchmark::State& state) {
    const auto record = sampleRecord();
    auto& m = OVLogManager::instance();
    for (auto _ : state) m.saveLog(record, 1u << 30, "stream.log", std::nullopt, "up", 0, nullptr);
    m.queue()->sync([] {});
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(logPath("stream.log"));
}
BENCHMARK(BM_SizeLimitedWriter)->Iterations(100000)->UseRealTime();

// The same lines through one stdio stream kept open: buffered, not on disk when the call returns.
void BM_PlainBufferedAppend(benchmark::State& state) {
    const std::string line = platform::dumpJson(sampleRecord().toJSONObject()) + "\n";
    FILE* f = std::fopen(logPath("plain.log").c_str(), "a");
    for (auto _ : state) std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(logPath("plain.log"));
}
BENCHMARK(BM_PlainBufferedAppend)->Iterations(100000);

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/orvi-log-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    setenv("ORVI_HOME", dir, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
