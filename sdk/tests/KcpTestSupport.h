// Helpers of the KCP tests: hex literals, an independent segment decoder, an endpoint that keeps
// what KCP outputs, and a two-endpoint link on virtual milliseconds.
#pragma once

#include "sdk/mm/signal/kcp/ikcp.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::test {

using Bytes = std::vector<char>;

// "01 02 0a0b" → bytes; spaces and '|' are only for reading.
inline Bytes hex(std::string_view text) {
    Bytes out;
    int hi = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<char>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        s += digits[u >> 4];
        s += digits[u & 15];
    }
    return s;
}

struct Seg {
    uint32_t conv, ts, sn, una, len;
    uint8_t cmd, frg;
    uint16_t wnd;
    std::string payload;
};

inline uint32_t le32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// Splits a well-formed datagram into its segments.
inline std::vector<Seg> parse(const Bytes& d) {
    std::vector<Seg> out;
    size_t off = 0;
    while (off + 24 <= d.size()) {
        const char* p = d.data() + off;
        Seg s{le32(p),
              le32(p + 8),
              le32(p + 12),
              le32(p + 16),
              le32(p + 20),
              static_cast<uint8_t>(p[4]),
              static_cast<uint8_t>(p[5]),
              static_cast<uint16_t>(static_cast<unsigned char>(p[6]) | static_cast<unsigned char>(p[7]) << 8),
              {}};
        s.payload.assign(p + 24, s.len);
        off += 24 + s.len;
        out.push_back(std::move(s));
    }
    return out;
}

// Builds one segment's bytes.
inline Bytes segment(uint32_t conv, uint8_t cmd, uint8_t frg, uint16_t wnd, uint32_t ts, uint32_t sn,
                     uint32_t una, std::string_view payload = {}) {
    Bytes b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(conv, 4);
    put(cmd, 1);
    put(frg, 1);
    put(wnd, 2);
    put(ts, 4);
    put(sn, 4);
    put(una, 4);
    put(static_cast<uint32_t>(payload.size()), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A segment whose len field is overwritten (to claim bytes it does not carry).
inline Bytes withLength(Bytes seg, uint32_t len) {
    for (int i = 0; i < 4; ++i) seg[20 + i] = static_cast<char>(len >> (8 * i));
    return seg;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One KCP control block whose output datagrams are kept in `out`.
struct Endpoint {
    explicit Endpoint(uint32_t conv) : kcp(ikcp_create(conv, this)) {
        ikcp_setoutput(kcp.get(), [](const char* buf, int len, ikcpcb*, void* user) {
            static_cast<Endpoint*>(user)->out.emplace_back(buf, buf + len);
            return len;
        });
    }
    struct Release {
        void operator()(ikcpcb* k) const { ikcp_release(k); }
    };
    ikcpcb* operator->() { return kcp.get(); }
    ikcpcb* get() { return kcp.get(); }
    int send(std::string_view s) { return ikcp_send(kcp.get(), s.data(), static_cast<int>(s.size())); }
    int input(const Bytes& d) { return ikcp_input(kcp.get(), d.data(), static_cast<long>(d.size())); }
    // The next whole message, or "" when none waits.
    std::string recv() {
        const int n = ikcp_peeksize(kcp.get());
        if (n < 0) return {};
        std::string s(static_cast<size_t>(n), '\0');
        ikcp_recv(kcp.get(), s.data(), n);
        return s;
    }
    std::vector<Seg> take() {
        std::vector<Seg> segs;
        for (const auto& d : out)
            for (auto& s : parse(d)) segs.push_back(std::move(s));
        out.clear();
        return segs;
    }

    std::unique_ptr<ikcpcb, Release> kcp;
    std::vector<Bytes> out;
};

// Two endpoints joined by a link on virtual time: each datagram arrives `delay` ms after it was
// sent unless `drop` says otherwise. step() advances 1 ms: deliveries, then both updates.
struct Link {
    Link(uint32_t conv, uint32_t start, uint32_t delayMs) : a(conv), b(conv), now(start), delay(delayMs) {}

    // drop(fromA, datagram) → true to lose it.
    std::function<bool(bool, const Bytes&)> drop = [](bool, const Bytes&) { return false; };

    void step() {
        ++now;
        collect(a, true);
        collect(b, false);
        while (!inFlight.empty() && timeDiff(now, inFlight.front().at) >= 0) {
            auto f = std::move(inFlight.front());
            inFlight.pop_front();
            (f.toB ? b : a).input(f.bytes);
        }
        ikcp_update(a.get(), now);
        ikcp_update(b.get(), now);
    }
    void run(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) step();
    }
    static int32_t timeDiff(uint32_t x, uint32_t y) { return static_cast<int32_t>(x - y); }

    Endpoint a, b;
    uint32_t now;
    uint32_t delay;

private:
    struct Flight {
        uint32_t at;
        bool toB;
        Bytes bytes;
    };
    void collect(Endpoint& e, bool fromA) {
        for (auto& d : e.out) {
            if (!drop(fromA, d)) inFlight.push_back({now + delay, fromA, std::move(d)});
        }
        e.out.clear();
    }
    std::deque<Flight> inFlight;
};

}  // namespace orvi::test
