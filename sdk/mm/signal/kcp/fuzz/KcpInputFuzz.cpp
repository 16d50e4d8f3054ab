// Fuzz target: arbitrary datagrams into a KCP conversation that has data in flight and a
// fragmented message half received. Nothing may crash; a refused datagram changes nothing; what
// recv returns always matches peeksize.
//
// The input is first fed whole as one datagram, then read as a sequence of datagrams, each
// prefixed by its 2-byte little-endian length, with 10 ms of time and an update between them.
#include "sdk/mm/signal/kcp/ikcp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kConv = 0x04030201;

auto fingerprint(const ikcpcb* k) {
    return std::make_tuple(k->sndUna(), k->sndNxt(), k->rcvNxt(), k->rmtWnd(), k->srtt(), k->rto(), k->cwnd(),
                           ikcp_waitsnd(k), ikcp_peeksize(k));
}

void feed(ikcpcb* kcp, const char* data, long size) {
    const auto before = fingerprint(kcp);
    if (ikcp_input(kcp, data, size) < 0 && fingerprint(kcp) != before) std::abort();
}

void drain(ikcpcb* kcp) {
    std::vector<char> buf;
    for (int size = ikcp_peeksize(kcp); size >= 0; size = ikcp_peeksize(kcp)) {
        buf.resize(static_cast<size_t>(size) + 1);
        if (ikcp_recv(kcp, buf.data(), static_cast<int>(buf.size())) != size) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ikcpcb* kcp = ikcp_create(kConv, nullptr);
    ikcp_setoutput(kcp, [](const char*, int, ikcpcb*, void*) { return 0; });
    ikcp_setmtu(kcp, 200);
    ikcp_nodelay(kcp, 1, 10, 2, 1);
    ikcp_wndsize(kcp, 32, 128);
    uint32_t now = 0xFFFFFF00u;  // the clock wraps during the run
    const std::vector<char> message(500, 'm');
    ikcp_send(kcp, message.data(), static_cast<int>(message.size()));
    ikcp_update(kcp, now);
    // The first fragment (sn 0, frg 1) of a message whose second one has not come yet.
    const char half[] = {
        1, 2, 3,   4,   81,  1,  static_cast<char>(0x80), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0,
        0, 0, 'h', 'a', 'l', 'f'};
    feed(kcp, half, sizeof(half));

    const char* bytes = reinterpret_cast<const char*>(data);
    feed(kcp, bytes, static_cast<long>(size));
    size_t off = 0;
    while (off + 2 <= size) {
        size_t len = static_cast<size_t>(data[off]) | static_cast<size_t>(data[off + 1]) << 8;
        off += 2;
        if (len > size - off) len = size - off;
        feed(kcp, bytes + off, static_cast<long>(len));
        off += len;
        now += 10;
        ikcp_update(kcp, now);
        drain(kcp);
        ikcp_send(kcp, "echo", 4);
    }
    ikcp_release(kcp);
    return 0;
}
