// RTP packetize and depacketize throughput: H.264 access units of a delta-frame size and a
// key-frame size into packets of at most 1200 payload bytes and back (the receive side includes
// reading each datagram); Opus packets into RTP and back.
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/rtp/H264Nal.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/rtp/OpusRtp.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace webrtc;

namespace {

// An Annex B access unit of about `size` bytes: SPS, PPS and an IDR slice, or one delta slice.
std::vector<uint8_t> accessUnit(size_t size, bool key) {
    std::vector<uint8_t> nal(size);
    nal[0] = key ? 0x65 : 0x41;
    nal[1] = 0x88;
    for (size_t i = 2; i < size; ++i) nal[i] = static_cast<uint8_t>(i * 31 + 7) | 1;  // no start codes inside
    std::vector<uint8_t> out;
    if (key) {
        nal::appendAnnexB(out, std::vector<uint8_t>{0x67, 0x42, 0xC0, 0x1F, 0xDA});
        nal::appendAnnexB(out, std::vector<uint8_t>{0x68, 0xCE, 0x3C, 0x80});
    }
    nal::appendAnnexB(out, nal);
    return out;
}

void BM_H264Packetize(benchmark::State& state) {
    const auto au = accessUnit(static_cast<size_t>(state.range(0)), state.range(0) > 20000);
    H264Packetizer packetizer({.ssrc = 1});
    uint32_t ts = 0;
    size_t packets = 0;
    for (auto _ : state) {
        auto out = packetizer.packetize(au, ts += 3000);
        packets += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * au.size()));
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_H264Packetize)->Arg(6000)->Arg(60000);

void BM_H264Depacketize(benchmark::State& state) {
    const auto au = accessUnit(static_cast<size_t>(state.range(0)), state.range(0) > 20000);
    // Datagrams of 64 consecutive frames, renumbered on each round so the stream runs on.
    H264Packetizer packetizer({.ssrc = 1});
    std::vector<std::vector<uint8_t>> datagrams;
    for (uint32_t i = 0; i < 64; ++i) {
        for (const auto& p : packetizer.packetize(au, i * 3000)) datagrams.push_back(p.buffer());
    }
    const auto perRound = static_cast<uint16_t>(datagrams.size());
    H264Depacketizer depacketizer;
    uint16_t round = 0;
    size_t frames = 0;
    for (auto _ : state) {
        for (auto& d : datagrams) {
            storeBe16(&d[2], static_cast<uint16_t>(loadBe16(&d[2]) + (round ? perRound : 0)));
            storeBe32(&d[4], loadBe32(&d[4]) + (round ? 64 * 3000 : 0));
            auto packet = RtpPacket::parse(d);
            frames += depacketizer.insert(*packet).size();
        }
        round = 1;
    }
    if (frames != static_cast<size_t>(state.iterations()) * 64) state.SkipWithError("frames lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 64 * au.size()));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_H264Depacketize)->Arg(6000)->Arg(60000);

void BM_OpusRoundTrip(benchmark::State& state) {
    std::vector<uint8_t> opus(80, 0x55);
    opus[0] = 0x78;  // one 20 ms frame
    OpusPacketizer packetizer({.ssrc = 2});
    for (auto _ : state) {
        auto packet = packetizer.packetize(opus);
        auto back = RtpPacket::parse(packet->data());
        auto payload = depacketizeOpus(*back);
        benchmark::DoNotOptimize(payload);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpusRoundTrip);

}  // namespace

BENCHMARK_MAIN();
