/*
 * Runs one KCP conversation, giving ordered, reliable delivery over datagrams that may be lost or
 * reordered. Outgoing data is cut into sndQueue_, numbered into sndBuf_ by flush() as the windows
 * allow, and kept there until acknowledged. Incoming datagrams pass through input(), which sorts
 * data in rcvBuf_ and moves the unbroken run to rcvQueue_ for recv(). update() supplies the clock
 * and decides when to flush; nothing is sent before its first call. Sequence numbers and times
 * wrap at 32 bits, so they are compared by signed difference through timeDiff.
 */
#include "sdk/mm/signal/kcp/ikcp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace orvi::kcp;

namespace {

constexpr uint32_t kAskSend = 1;  // a window probe is due
constexpr uint32_t kAskTell = 2;  // our window must be told

// Little-endian on the wire, whatever the host's byte order.
void put32(std::vector<char>& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

uint32_t get32(const char* p) {
    // Unsigned bytes prevent sign extension of values above 127. Bytes 1, 2, 3, 4 read as
    // 0x04030201.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{u[0]} | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16 | uint32_t{u[3]} << 24;
}

uint16_t get16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | u[1] << 8);
}

}  // namespace

IKCPCB::IKCPCB(uint32_t conv, void* user) : conv_(conv), user_(user) {
    buffer_.reserve(mtu_);
}

IKCPCB::~IKCPCB() {
    // The budget is shared, so this conversation gives back its part; the min keeps the counter
    // from passing below zero.
    if (heldBudget_) heldBudget_->held -= std::min(heldBudget_->held, heldBytes_);
}

// Moves the bytes already held from the old budget to the new one. Null detaches the conversation
// from any budget.
void IKCPCB::setHeldBudget(std::shared_ptr<orvi::kcp::HeldBudget> budget) {
    if (heldBudget_) heldBudget_->held -= std::min(heldBudget_->held, heldBytes_);
    heldBudget_ = std::move(budget);
    if (heldBudget_) heldBudget_->held += heldBytes_;
}

namespace {
// What holding a segment costs: its data and its record.
std::size_t heldCost(std::size_t dataBytes) {
    // The fixed part makes empty segments count too: 1000 data bytes cost 1096.
    return dataBytes + 96;
}
}  // namespace

// ---- sending side ----

int IKCPCB::send(const char* buffer, int len) {
    // Only queues; the data leaves with a later flush().
    if (len < 0) return -1;
    if (stream_) {
        // Top up the last queued segment first, so the stream travels in full segments.
        if (!sndQueue_.empty() && sndQueue_.back().data.size() < mss_ && len > 0) {
            auto& last = sndQueue_.back().data;
            const size_t extend = std::min<size_t>(static_cast<size_t>(len), mss_ - last.size());
            last.insert(last.end(), buffer, buffer + extend);
            buffer += extend;
            len -= static_cast<int>(extend);
        }
        // All of it fitted into the last segment, or there was nothing to write.
        if (len == 0) return 0;
    }
    // Rounds up: with an MTU of 200 and so an mss_ of 176, 500 bytes need 3 segments. In message
    // mode an empty message still takes one segment.
    uint32_t count = len <= static_cast<int>(mss_) ? 1 : (static_cast<uint32_t>(len) + mss_ - 1) / mss_;
    // One message must fit the receiver's smallest window (its fragments are assembled there).
    if (!stream_ && count >= kRcvWndDefault) return -2;
    for (uint32_t i = 0; i < count; ++i) {
        const int size = std::min(len, static_cast<int>(mss_));
        Segment seg;
        // A null buffer queues zero bytes of the requested length.
        if (size > 0 && buffer != nullptr)
            seg.data.assign(buffer, buffer + size);
        else
            seg.data.resize(static_cast<size_t>(size));
        // Counts the fragments still to follow, so three fragments carry 2, 1, 0 and 0 ends the
        // message. In stream mode each segment is readable on its own.
        seg.frg = stream_ ? 0 : static_cast<uint8_t>(count - i - 1);
        sndQueue_.push_back(std::move(seg));
        if (buffer != nullptr) buffer += size;
        len -= size;
    }
    return 0;
}

// Appends a 24-byte header and the payload to buffer_. The field order must match the offsets
// input() reads: command at 4, fragment at 5, window at 6, ts at 8, sn at 12, una at 16, length at
// 20.
void IKCPCB::encode(const Segment& seg, const char* payload, uint32_t len) {
    put32(buffer_, seg.conv);
    buffer_.push_back(static_cast<char>(seg.cmd));
    buffer_.push_back(static_cast<char>(seg.frg));
    buffer_.push_back(static_cast<char>(seg.wnd));
    buffer_.push_back(static_cast<char>(seg.wnd >> 8));
    put32(buffer_, seg.ts);
    put32(buffer_, seg.sn);
    put32(buffer_, seg.una);
    put32(buffer_, len);
    if (len > 0) buffer_.insert(buffer_.end(), payload, payload + len);
}

// Sends the collected segments as one datagram. The callback's result is ignored: data that is
// lost stays in sndBuf_ and is sent again.
void IKCPCB::emit() {
    if (buffer_.empty()) return;
    if (output_ != nullptr) output_(buffer_.data(), static_cast<int>(buffer_.size()), this, user_);
    buffer_.clear();
}

// Called before each encode(), so a segment is not split between datagrams and small ones share a
// datagram.
void IKCPCB::emitIfFull(uint32_t need) {
    if (buffer_.size() + need > mtu_) emit();
}

// Room left for the reader, limited to the 16-bit header field. With a window of 128 and 100
// unread segments it is 28.
uint16_t IKCPCB::unusedWindow() const {
    if (rcvQueue_.size() >= rcvWnd_) return 0;
    return static_cast<uint16_t>(std::min<size_t>(rcvWnd_ - rcvQueue_.size(), 0xffff));
}

// Packs acknowledgements first, then window probes and answers, then data, all into the same
// buffer. The final emit() sends what remains.
void IKCPCB::flush() {
    if (!updated_) return;

    Segment hdr;
    hdr.conv = conv_;
    hdr.cmd = kCmdAck;
    hdr.wnd = unusedWindow();
    hdr.una = rcvNxt_;

    for (const auto& [sn, ts] : ackList_) {
        emitIfFull(kOverhead);
        // Echoes the peer's own timestamp, from which the peer measures its round trip.
        hdr.sn = sn;
        hdr.ts = ts;
        encode(hdr, nullptr, 0);
    }
    ackList_.clear();
    hdr.sn = 0;
    hdr.ts = 0;

    // A closed remote window is probed, at growing intervals, until the peer tells it again.
    if (rmtWnd_ == 0) {
        // The first flush that sees a closed window only starts the timer; the probe goes out when
        // it expires.
        if (probeWait_ == 0) {
            probeWait_ = kProbeInit;
            tsProbe_ = current_ + probeWait_;
        } else if (timeDiff(current_, tsProbe_) >= 0) {
            probeWait_ = std::max(probeWait_, kProbeInit);
            probeWait_ = std::min(probeWait_ + probeWait_ / 2, kProbeLimit);
            tsProbe_ = current_ + probeWait_;
            probe_ |= kAskSend;
        }
    } else {
        // The next closure starts again from the shortest interval.
        tsProbe_ = 0;
        probeWait_ = 0;
    }
    if (probe_ & kAskSend) {
        hdr.cmd = kCmdWask;
        emitIfFull(kOverhead);
        encode(hdr, nullptr, 0);
    }
    if (probe_ & kAskTell) {
        hdr.cmd = kCmdWins;
        emitIfFull(kOverhead);
        encode(hdr, nullptr, 0);
    }
    probe_ = 0;

    // The smaller of our send window and the peer's, further limited by the congestion window
    // unless that is switched off.
    uint32_t window = std::min(sndWnd_, rmtWnd_);
    if (!nocwnd_) window = std::min(cwnd_, window);

    // With sndUna_ 10 and a window of 4, numbers 10 to 13 may go and 14 waits. A window of 0 stops
    // new data, but segments already in sndBuf_ are still retransmitted.
    while (!sndQueue_.empty() && timeDiff(sndNxt_, sndUna_ + window) < 0) {
        Segment seg = std::move(sndQueue_.front());
        sndQueue_.pop_front();
        seg.conv = conv_;
        seg.cmd = kCmdPush;
        seg.wnd = hdr.wnd;
        seg.ts = current_;
        seg.sn = sndNxt_++;
        seg.una = rcvNxt_;
        seg.resendts = current_;
        seg.rto = static_cast<uint32_t>(rxRto_);
        seg.fastack = 0;
        seg.xmit = 0;
        sndBuf_.push_back(std::move(seg));
    }

    // Zero switches fast resend off by putting the threshold out of practical reach.
    const uint32_t resent = fastresend_ > 0 ? static_cast<uint32_t>(fastresend_) : 0xffffffffu;
    // In normal mode the first deadline gets an extra eighth: an RTO of 200 waits 225.
    const uint32_t rtomin = nodelay_ == 0 ? static_cast<uint32_t>(rxRto_) >> 3 : 0;
    bool change = false;
    bool lost = false;

    for (auto& seg : sndBuf_) {
        bool needsend = false;
        if (seg.xmit == 0) {
            needsend = true;
            seg.xmit++;
            seg.rto = static_cast<uint32_t>(rxRto_);
            seg.resendts = current_ + seg.rto + rtomin;
        } else if (timeDiff(current_, seg.resendts) >= 0) {
            needsend = true;
            seg.xmit++;
            xmit_++;
            // Before the cap, with rxRto_ at 200, successive timeouts take a segment from 200 to
            // 400 and 800 in normal mode, to 300 and 450 with nodelay 1, and to 300 and 400 with
            // nodelay 2.
            if (nodelay_ == 0) {
                seg.rto += std::max(seg.rto, static_cast<uint32_t>(rxRto_));
            } else {
                const uint32_t step = nodelay_ < 2 ? seg.rto : static_cast<uint32_t>(rxRto_);
                seg.rto += step / 2;
            }
            // Bounded so that the resend time stays comparable on the 32-bit circle.
            seg.rto = std::min(seg.rto, kRtoMax);
            seg.resendts = current_ + seg.rto;
            lost = true;
        } else if (seg.fastack >= resent) {
            // Past fastlimit_ transmissions only the timeout resends the segment; a limit of 0
            // means no limit.
            if (seg.xmit <= fastlimit_ || fastlimit_ == 0) {
                needsend = true;
                seg.xmit++;
                seg.fastack = 0;
                seg.resendts = current_ + seg.rto;
                change = true;
            }
        }
        if (needsend) {
            // Refreshed on every transmission, so the echoed time belongs to this copy and the
            // peer gets our latest window and acknowledgement.
            seg.ts = current_;
            seg.wnd = hdr.wnd;
            seg.una = rcvNxt_;
            const auto len = static_cast<uint32_t>(seg.data.size());
            emitIfFull(kOverhead + len);
            encode(seg, seg.data.data(), len);
            if (seg.xmit >= kDeadLink) state_ = -1;
        }
    }
    emit();

    // A fast resend is a mild sign of loss. With 20 in flight and a threshold of 2, ssthresh_
    // becomes 10 and cwnd_ 12, unless kThreshMin is higher.
    if (change) {
        const uint32_t inflight = sndNxt_ - sndUna_;
        ssthresh_ = std::max(inflight / 2, kThreshMin);
        cwnd_ = ssthresh_ + resent;
        incr_ = cwnd_ * mss_;
    }
    // A timeout is the stronger sign and comes second, so it overrides the fast resend result and
    // restarts from one segment.
    if (lost) {
        ssthresh_ = std::max(window / 2, kThreshMin);
        cwnd_ = 1;
        incr_ = mss_;
    }
    if (cwnd_ < 1) {
        cwnd_ = 1;
        incr_ = mss_;
    }
}

// ---- receiving side ----

int IKCPCB::peekSize() const {
    // Returns -1 both when nothing is queued and when the first message is incomplete; an empty
    // message gives 0.
    if (rcvQueue_.empty()) return -1;
    const Segment& first = rcvQueue_.front();
    if (first.frg == 0) return static_cast<int>(first.data.size());
    // The first fragment's number tells how many follow, so frg 2 needs three queued segments.
    if (rcvQueue_.size() < static_cast<size_t>(first.frg) + 1) return -1;
    int size = 0;
    for (const auto& seg : rcvQueue_) {
        size += static_cast<int>(seg.data.size());
        if (seg.frg == 0) break;
    }
    return size;
}

int IKCPCB::recv(char* buffer, int len) {
    // A negative length copies the message without removing it; its magnitude is the buffer size.
    const bool peek = len < 0;
    if (rcvQueue_.empty()) return -1;
    if (peek) len = -len;
    const int size = peekSize();
    if (size < 0) return -2;
    // Nothing has been removed yet, so the caller can try again with a larger buffer.
    if (size > len) return -3;

    const bool recover = rcvQueue_.size() >= rcvWnd_;
    int copied = 0;
    auto it = rcvQueue_.begin();
    while (it != rcvQueue_.end()) {
        // A null buffer skips the copy, but the bytes are still counted.
        if (buffer != nullptr && !it->data.empty()) {
            std::memcpy(buffer + copied, it->data.data(), it->data.size());
        }
        copied += static_cast<int>(it->data.size());
        const uint8_t frg = it->frg;
        it = peek ? std::next(it) : rcvQueue_.erase(it);
        if (frg == 0) break;
    }
    // Removing segments may have made room for ones that were waiting in rcvBuf_.
    moveReadyToQueue();
    // The window was full and has opened again: tell the peer, which may be probing.
    if (recover && rcvQueue_.size() < rcvWnd_) probe_ |= kAskTell;
    return copied;
}

// Moves the unbroken run from rcvNxt_ on, as far as the window allows. With rcvNxt_ 5 and segments
// 5, 6 and 8 waiting, 5 and 6 move, rcvNxt_ becomes 7 and 8 stays. The held count covers only
// rcvBuf_, so moved segments are taken off it.
void IKCPCB::moveReadyToQueue() {
    while (!rcvBuf_.empty() && rcvBuf_.front().sn == rcvNxt_ && rcvQueue_.size() < rcvWnd_) {
        // Must be computed before the move empties the data.
        const std::size_t cost = heldCost(rcvBuf_.front().data.size());
        heldBytes_ -= cost;
        if (heldBudget_) heldBudget_->held -= std::min(heldBudget_->held, cost);
        rcvQueue_.push_back(std::move(rcvBuf_.front()));
        rcvBuf_.pop_front();
        rcvNxt_++;
    }
}

// Keeps rcvBuf_ sorted and free of duplicates, within rcvNxt_ to rcvNxt_ + rcvWnd_ - 1. The search
// starts at the back, where a segment arriving in order belongs.
void IKCPCB::acceptData(Segment&& seg) {
    const uint32_t sn = seg.sn;
    if (timeDiff(sn, rcvNxt_ + rcvWnd_) >= 0 || timeDiff(sn, rcvNxt_) < 0) return;
    auto it = rcvBuf_.end();
    while (it != rcvBuf_.begin()) {
        auto prev = std::prev(it);
        if (prev->sn == sn) return;  // duplicate
        if (timeDiff(sn, prev->sn) > 0) break;
        it = prev;
    }
    // Charged first, because moveReadyToQueue() takes the same cost off again, at once for the
    // next expected segment.
    const std::size_t cost = heldCost(seg.data.size());
    heldBytes_ += cost;
    if (heldBudget_) heldBudget_->held += cost;
    rcvBuf_.insert(it, std::move(seg));
    moveReadyToQueue();
}

// Smooths the round trip and derives the resend timeout. A first sample of 100 gives srtt 100,
// variation 50 and, with a short interval, an RTO of 300. A second of 180 gives 110, 57 and 338,
// before the clamp.
void IKCPCB::updateRtt(int32_t rtt) {
    if (rxSrtt_ == 0) {
        rxSrtt_ = rtt;
        rxRttval_ = rtt / 2;
    } else {
        const int64_t delta = std::llabs(int64_t{rtt} - rxSrtt_);
        rxRttval_ = static_cast<int32_t>((3 * int64_t{rxRttval_} + delta) / 4);
        rxSrtt_ = static_cast<int32_t>((7 * int64_t{rxSrtt_} + rtt) / 8);
        // Zero means no sample yet, so a measured average must not fall to it.
        if (rxSrtt_ < 1) rxSrtt_ = 1;
    }
    const int64_t rto = int64_t{rxSrtt_} + std::max<int64_t>(interval_, 4 * int64_t{rxRttval_});
    rxRto_ = static_cast<int32_t>(std::clamp<int64_t>(rto, rxMinrto_, kRtoMax));
}

// Sets sndUna_ to the oldest unacknowledged number, or to sndNxt_ when none is left. It must
// follow each removal from sndBuf_.
void IKCPCB::shrinkSndBuf() {
    sndUna_ = sndBuf_.empty() ? sndNxt_ : sndBuf_.front().sn;
}

// Removes one acknowledged segment. Numbers outside the range in flight are ignored, and a
// repeated acknowledgement finds nothing. The binary search relies on flush() appending in
// sequence order.
void IKCPCB::ackSn(uint32_t sn) {
    if (timeDiff(sn, sndUna_) < 0 || timeDiff(sn, sndNxt_) >= 0) return;
    auto it = std::lower_bound(sndBuf_.begin(), sndBuf_.end(), sn,
                               [](const Segment& seg, uint32_t v) { return timeDiff(seg.sn, v) < 0; });
    if (it != sndBuf_.end() && it->sn == sn) sndBuf_.erase(it);
}

// Cumulative: una is the first number the peer still lacks, so 8 removes everything up to 7.
void IKCPCB::ackUna(uint32_t una) {
    while (!sndBuf_.empty() && timeDiff(una, sndBuf_.front().sn) > 0) sndBuf_.pop_front();
}

// Counts how often a waiting segment was overtaken by a later one. If 3 is missing while 5 and
// then 6 are acknowledged in separate datagrams, its count reaches 2, and flush() resends it early
// if that is the threshold.
void IKCPCB::countFastAck(uint32_t sn, uint32_t /*ts*/) {
    if (timeDiff(sn, sndUna_) < 0 || timeDiff(sn, sndNxt_) >= 0) return;
    for (auto& seg : sndBuf_) {
        if (timeDiff(sn, seg.sn) < 0) break;
        if (sn != seg.sn) seg.fastack++;
    }
}

int IKCPCB::input(const char* data, long size) {
    if (data == nullptr || size < static_cast<long>(kOverhead)) return kInputRejected;

    // Check every segment before applying any, so a bad datagram changes nothing.
    for (long off = 0; off < size;) {
        const long left = size - off;
        if (left < static_cast<long>(kOverhead)) return kInputBadLength;
        const char* p = data + off;
        if (get32(p) != conv_) return kInputRejected;
        const auto cmd = static_cast<uint8_t>(p[4]);
        if (cmd < kCmdPush || cmd > kCmdWins) return kInputBadCommand;
        const uint32_t len = get32(p + 20);
        // left is at least one header here, so the subtraction cannot wrap, and a huge length is
        // caught before it is added to off.
        if (len > static_cast<unsigned long>(left) - kOverhead) return kInputBadLength;
        off += static_cast<long>(kOverhead + len);
    }

    const uint32_t prevUna = sndUna_;
    bool sawAck = false;
    uint32_t maxAck = 0;
    uint32_t latestTs = 0;

    for (long off = 0; off < size;) {
        const char* p = data + off;
        const auto cmd = static_cast<uint8_t>(p[4]);
        const auto frg = static_cast<uint8_t>(p[5]);
        const uint16_t wnd = get16(p + 6);
        const uint32_t ts = get32(p + 8);
        const uint32_t sn = get32(p + 12);
        const uint32_t una = get32(p + 16);
        const uint32_t len = get32(p + 20);

        // Every segment carries the window and cumulative acknowledgement, whatever its command.
        rmtWnd_ = wnd;
        ackUna(una);
        shrinkSndBuf();

        if (cmd == kCmdAck) {
            // An echoed time ahead of our clock gives no sample.
            if (timeDiff(current_, ts) >= 0) updateRtt(timeDiff(current_, ts));
            ackSn(sn);
            shrinkSndBuf();
            if (!sawAck || timeDiff(sn, maxAck) > 0) {
                sawAck = true;
                maxAck = sn;
                latestTs = ts;
            }
        } else if (cmd == kCmdPush) {
            // Out of order past the shared budget: not held and not acknowledged (sent again later).
            const bool overBudget = heldBudget_ && timeDiff(sn, rcvNxt_) > 0 &&
                                    heldBudget_->held + heldCost(len) > heldBudget_->limit;
            if (overBudget) {
                // The next expected segment is exempt from the budget, so the conversation can
                // still advance and release what it holds.
                ++heldBudget_->refused;
            } else if (timeDiff(sn, rcvNxt_ + rcvWnd_) < 0) {
                // Old duplicates are acknowledged too, since the first acknowledgement may have
                // been lost and the peer would keep resending. Numbers past the window get none.
                ackList_.emplace_back(sn, ts);
                if (timeDiff(sn, rcvNxt_) >= 0) {
                    Segment seg;
                    seg.conv = conv_;
                    seg.cmd = cmd;
                    seg.frg = frg;
                    seg.wnd = wnd;
                    seg.ts = ts;
                    seg.sn = sn;
                    seg.una = una;
                    seg.data.assign(p + kOverhead, p + kOverhead + len);
                    acceptData(std::move(seg));
                }
            }
        } else if (cmd == kCmdWask) {
            probe_ |= kAskTell;
        }
        // kCmdWins carries nothing beyond the window already taken above.
        off += static_cast<long>(kOverhead + len);
    }

    // Done once per datagram, so several acknowledgements in one datagram count as a single
    // overtaking.
    if (sawAck) countFastAck(maxAck, latestTs);

    // Acknowledged progress opens the congestion window: slow start, then additive increase.
    if (timeDiff(sndUna_, prevUna) > 0 && cwnd_ < rmtWnd_) {
        if (cwnd_ < ssthresh_) {
            // One segment for each datagram that advances sndUna_, however many segments it
            // acknowledged.
            cwnd_++;
            incr_ += mss_;
        } else {
            // Also keeps the divisor below from being zero.
            incr_ = std::max(incr_, mss_);
            // incr_ is the window in bytes. With mss_ 1376 and incr_ 13760 it grows by 137 + 86,
            // so cwnd_ rises only after several such steps.
            incr_ += (mss_ * mss_) / incr_ + (mss_ / 16);
            if ((cwnd_ + 1) * mss_ <= incr_) cwnd_ = (incr_ + mss_ - 1) / mss_;
        }
        if (cwnd_ > rmtWnd_) {
            cwnd_ = rmtWnd_;
            incr_ = rmtWnd_ * mss_;
        }
    }
    return 0;
}

// ---- timers and settings ----

void IKCPCB::setCurrent(uint32_t current) {
    current_ = current;
    // The first call starts the flush schedule and allows flush() to run.
    if (!updated_) {
        updated_ = true;
        tsFlush_ = current_;
    }
}

// Flushes only when the interval has elapsed, so extra calls are cheap.
void IKCPCB::update(uint32_t current) {
    setCurrent(current);
    int32_t slap = timeDiff(current_, tsFlush_);
    if (slap >= 10000 || slap < -10000) {  // the clock jumped: start the schedule again
        tsFlush_ = current_;
        slap = 0;
    }
    if (slap >= 0) {
        tsFlush_ += interval_;
        // After a late call the schedule restarts from now instead of catching up with a burst.
        // With interval 10 and a flush due at 110, a call at 135 sets the next to 145.
        if (timeDiff(current_, tsFlush_) >= 0) tsFlush_ = current_ + interval_;
        flush();
    }
}

// Returns the earliest of the next flush, the nearest resend time and one interval from now. At
// 100, with a flush due at 108 and a resend at 105, it gives 105. New traffic can make an earlier
// answer stale.
uint32_t IKCPCB::check(uint32_t current) const {
    if (!updated_) return current;
    uint32_t tsFlush = tsFlush_;
    // The same clock jump rule as update(), applied to a copy because this method changes nothing.
    if (timeDiff(current, tsFlush) >= 10000 || timeDiff(current, tsFlush) < -10000) tsFlush = current;
    if (timeDiff(current, tsFlush) >= 0) return current;

    int32_t tmFlush = timeDiff(tsFlush, current);
    int32_t tmPacket = 0x7fffffff;
    for (const auto& seg : sndBuf_) {
        const int32_t diff = timeDiff(seg.resendts, current);
        if (diff <= 0) return current;
        tmPacket = std::min(tmPacket, diff);
    }
    uint32_t minimal = static_cast<uint32_t>(std::min(tmPacket, tmFlush));
    minimal = std::min(minimal, interval_);
    return current + minimal;
}

int IKCPCB::setMtu(int mtu) {
    if (mtu < 50 || mtu < static_cast<int>(kOverhead)) return -1;
    mtu_ = static_cast<uint32_t>(mtu);
    // An MTU of 200 leaves 176 bytes of data per segment. Segments already queued are not cut
    // again.
    mss_ = mtu_ - kOverhead;
    buffer_.reserve(mtu_);
    return 0;
}

int IKCPCB::setWindowSize(int sndwnd, int rcvwnd) {
    // Zero or a negative size leaves that window as it is.
    if (sndwnd > 0) sndWnd_ = static_cast<uint32_t>(sndwnd);
    // Never below the fragment limit, or a large message could not be assembled.
    if (rcvwnd > 0) rcvWnd_ = std::max(static_cast<uint32_t>(rcvwnd), kRcvWndDefault);
    return 0;
}

// A negative argument keeps its setting. The interval is held within 10 to 5000, so 1 becomes 10.
// The new minimum RTO takes effect with the next round trip sample.
int IKCPCB::setNoDelay(int nodelay, int interval, int resend, int nc) {
    if (nodelay >= 0) {
        nodelay_ = nodelay;
        rxMinrto_ = static_cast<int32_t>(nodelay != 0 ? kRtoNoDelayMin : kRtoMin);
    }
    if (interval >= 0) interval_ = static_cast<uint32_t>(std::clamp(interval, 10, 5000));
    if (resend >= 0) fastresend_ = resend;
    if (nc >= 0) nocwnd_ = nc != 0;
    return 0;
}

// ---- the C-style interface ----

ikcpcb* ikcp_create(uint32_t conv, void* user) {
    // The caller owns the result and frees it with ikcp_release.
    return new IKCPCB(conv, user);
}
void ikcp_release(ikcpcb* kcp) {
    delete kcp;
}
// This and the other forwarding wrappers need a non-null kcp.
void ikcp_setoutput(ikcpcb* kcp, IkcpOutput output) {
    kcp->setOutput(output);
}
int ikcp_recv(ikcpcb* kcp, char* buffer, int len) {
    return kcp->recv(buffer, len);
}
int ikcp_send(ikcpcb* kcp, const char* buffer, int len) {
    return kcp->send(buffer, len);
}
void ikcp_update(ikcpcb* kcp, uint32_t current) {
    kcp->update(current);
}
uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current) {
    return kcp->check(current);
}
int ikcp_input(ikcpcb* kcp, const char* data, long size) {
    return kcp->input(data, size);
}
// Sends without waiting for the interval, but does nothing before the first update.
void ikcp_flush(ikcpcb* kcp) {
    kcp->flush();
}
int ikcp_peeksize(const ikcpcb* kcp) {
    return kcp->peekSize();
}
int ikcp_setmtu(ikcpcb* kcp, int mtu) {
    return kcp->setMtu(mtu);
}
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd) {
    return kcp->setWindowSize(sndwnd, rcvwnd);
}
int ikcp_waitsnd(const ikcpcb* kcp) {
    return kcp->waitSnd();
}
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc) {
    return kcp->setNoDelay(nodelay, interval, resend, nc);
}
// Needs four readable bytes but no KCP object, so a datagram can be matched to its conversation
// first.
uint32_t ikcp_getconv(const void* data) {
    return get32(static_cast<const char*>(data));
}
