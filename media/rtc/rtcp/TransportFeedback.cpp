/*
 * Converts between packet arrival times and the compact feedback body sent over RTCP. The sending
 * side runs fromArrivals and then appendFci; the receiving side runs parseFci and then arrivalsUs.
 * Between the two halves, the deltas vector holds one entry per sequence number, and a packet's
 * wire symbol is derived from its entry instead of being stored. On the wire, all status chunks
 * come before the first delta, so both writer and reader make two passes: symbols first, then the
 * deltas whose sizes those symbols give.
 */
#include "media/rtc/rtcp/TransportFeedback.h"

#include "media/rtc/rtp/ByteIo.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace webrtc {

namespace {
enum Symbol : uint8_t { kNotReceived = 0, kSmallDelta = 1, kLargeDelta = 2 };

// The writer uses this for both the chunks and the delta sizes, so the two cannot disagree. A
// delta of 255 takes one byte; 256 and -1 take two.
Symbol symbolOf(const std::optional<int32_t>& d) {
    if (!d) return kNotReceived;
    return *d >= 0 && *d <= 255 ? kSmallDelta : kLargeDelta;
}

// The length field of a run chunk has 13 bits, so a longer run is split over several chunks.
constexpr size_t kMaxRunLength = 0x1FFF;
constexpr size_t kTwoBitSymbolsPerChunk = 7;
constexpr size_t kOneBitSymbolsPerChunk = 14;
}  // namespace

TransportFeedback TransportFeedback::fromArrivals(uint32_t senderSsrc, uint32_t mediaSsrc, uint16_t base,
                                                  const std::vector<std::optional<int64_t>>& arrivalsUs,
                                                  uint8_t feedbackCount) {
    TransportFeedback fb;
    fb.senderSsrc = senderSsrc;
    fb.mediaSsrc = mediaSsrc;
    fb.baseSequenceNumber = base;
    fb.feedbackCount = feedbackCount;
    std::optional<int64_t> previousUs;
    for (const auto& a : arrivalsUs) {
        if (!a) {
            fb.deltas.emplace_back();
            continue;
        }
        if (!previousUs) {
            // Reference time: the first arrival rounded down to 64 ms (floor, also below zero).
            int64_t ref = *a / kReferenceTickUs;
            // Integer division truncates toward zero, so negative times need the extra step. An
            // arrival at -1 µs gives ref -1, a start of -64000 µs and a first delta of 63999 / 250
            // = 255. Rounding down keeps the first delta within 0..255.
            if (*a < 0 && *a % kReferenceTickUs != 0) --ref;
            fb.referenceTime = static_cast<int32_t>(ref & 0xFFFFFF);
            if (fb.referenceTime & 0x800000) fb.referenceTime -= 0x1000000;
            // Uses the full ref and not the 24-bit field, so the deltas stay right when
            // referenceTime has wrapped.
            previousUs = ref * kReferenceTickUs;
        }
        // Round to ticks against the running position, so rounding errors never add up.
        const int64_t ticks = (*a - *previousUs) / kDeltaTickUs;
        // A gap beyond the two-byte range is cut to the limit. The running position advances by
        // the cut delta, so the remainder goes into the following deltas.
        const auto delta = static_cast<int32_t>(std::clamp<int64_t>(ticks, INT16_MIN, INT16_MAX));
        fb.deltas.emplace_back(delta);
        *previousUs += int64_t{delta} * kDeltaTickUs;
    }
    return fb;
}

std::vector<std::optional<int64_t>> TransportFeedback::arrivalsUs() const {
    std::vector<std::optional<int64_t>> out;
    out.reserve(deltas.size());
    // Times are rebuilt by summing; a lost packet leaves t unchanged, so the next delta counts
    // from the last received one.
    int64_t t = int64_t{referenceTime} * kReferenceTickUs;
    for (const auto& d : deltas) {
        if (!d) {
            out.emplace_back();
            continue;
        }
        t += int64_t{*d} * kDeltaTickUs;
        out.emplace_back(t);
    }
    return out;
}

void TransportFeedback::appendFci(std::vector<uint8_t>& out) const {
    const size_t begin = out.size();
    out.resize(begin + 8);
    storeBe16(&out[begin], baseSequenceNumber);
    storeBe16(&out[begin + 2], static_cast<uint16_t>(deltas.size()));
    storeBe24(&out[begin + 4], static_cast<uint32_t>(referenceTime) & 0xFFFFFF);
    out[begin + 7] = feedbackCount;

    auto putChunk = [&](uint16_t chunk) {
        out.push_back(static_cast<uint8_t>(chunk >> 8));
        out.push_back(static_cast<uint8_t>(chunk));
    };
    // Runs of seven or more equal symbols go as run-length chunks, the rest as two-bit vectors.
    for (size_t i = 0; i < deltas.size();) {
        const Symbol s = symbolOf(deltas[i]);
        size_t run = 1;
        while (i + run < deltas.size() && run < kMaxRunLength && symbolOf(deltas[i + run]) == s) ++run;
        // From seven symbols on, a run chunk covers at least as much as a vector in the same two
        // bytes. Symbols go up to 2, so bit 15 stays clear, which marks a run: ten small deltas
        // give 0x200A.
        if (run >= kTwoBitSymbolsPerChunk) {
            putChunk(static_cast<uint16_t>((s << 13) | run));
            i += run;
            continue;
        }
        uint16_t chunk = 0xC000;  // status vector, two-bit symbols
        for (size_t k = 0; k < kTwoBitSymbolsPerChunk; ++k) {
            // Places past the end are filled with kNotReceived; the reader stops at the status
            // count and ignores them.
            const Symbol sym = i + k < deltas.size() ? symbolOf(deltas[i + k]) : kNotReceived;
            // The first symbol takes the highest bits: small, lost, large gives 0xC000 | 0x1000 |
            // 0x0200 = 0xD200.
            chunk = static_cast<uint16_t>(chunk | (sym << (2 * (6 - k))));
        }
        putChunk(chunk);
        i += kTwoBitSymbolsPerChunk;
    }
    for (const auto& d : deltas) {
        if (!d) continue;
        if (symbolOf(d) == kSmallDelta) {
            out.push_back(static_cast<uint8_t>(*d));
        } else {
            putChunk(static_cast<uint16_t>(static_cast<int16_t>(*d)));
        }
    }
}

std::optional<TransportFeedback> TransportFeedback::parseFci(uint32_t senderSsrc, uint32_t mediaSsrc,
                                                             std::span<const uint8_t> fci) {
    auto refuse = [&](const char* why) -> std::optional<TransportFeedback> {
        platform::logDebug("rtcp", "transport feedback refused: {}", why);
        return std::nullopt;
    };
    if (fci.size() < 8) return refuse("shorter than its header");
    TransportFeedback fb;
    fb.senderSsrc = senderSsrc;
    fb.mediaSsrc = mediaSsrc;
    fb.baseSequenceNumber = loadBe16(&fci[0]);
    const size_t count = loadBe16(&fci[2]);
    const uint32_t ref = loadBe24(&fci[4]);
    fb.referenceTime = static_cast<int32_t>(ref & 0x800000 ? ref - 0x1000000 : ref);
    fb.feedbackCount = fci[7];

    std::vector<Symbol> symbols;
    symbols.reserve(count);
    size_t pos = 8;
    // Each pass consumes two bytes, so even run chunks of length zero cannot keep the loop going
    // past the end of the data.
    while (symbols.size() < count) {
        if (pos + 2 > fci.size()) return refuse("status chunks cut off");
        const uint16_t chunk = loadBe16(&fci[pos]);
        pos += 2;
        if ((chunk & 0x8000) == 0) {
            const auto s = static_cast<Symbol>((chunk >> 13) & 0x03);
            if (s > kLargeDelta) return refuse("reserved symbol");
            // The last run may claim more packets than remain; capping it keeps symbols at exactly
            // count entries.
            const size_t run = std::min<size_t>(chunk & 0x1FFF, count - symbols.size());
            symbols.insert(symbols.end(), run, s);
        } else if ((chunk & 0x4000) == 0) {
            // One-bit vectors can express only lost or small delta, so no reserved symbol can
            // occur. The writer here does not produce them.
            for (size_t k = 0; k < kOneBitSymbolsPerChunk && symbols.size() < count; ++k) {
                symbols.push_back(static_cast<Symbol>((chunk >> (13 - k)) & 0x01));
            }
        } else {
            for (size_t k = 0; k < kTwoBitSymbolsPerChunk && symbols.size() < count; ++k) {
                const auto s = static_cast<Symbol>((chunk >> (2 * (6 - k))) & 0x03);
                if (s > kLargeDelta) return refuse("reserved symbol");
                symbols.push_back(s);
            }
        }
    }
    fb.deltas.reserve(count);
    // pos now stands just after the last chunk, where the deltas begin. Bytes left over after the
    // last delta are ignored, which allows for padding.
    for (Symbol s : symbols) {
        if (s == kNotReceived) {
            fb.deltas.emplace_back();
        } else if (s == kSmallDelta) {
            if (pos + 1 > fci.size()) return refuse("receive deltas cut off");
            fb.deltas.emplace_back(fci[pos++]);
        } else {
            if (pos + 2 > fci.size()) return refuse("receive deltas cut off");
            fb.deltas.emplace_back(static_cast<int16_t>(loadBe16(&fci[pos])));
            pos += 2;
        }
    }
    return fb;
}

}  // namespace webrtc
