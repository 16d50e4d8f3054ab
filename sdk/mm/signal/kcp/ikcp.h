// KCP: a reliable, ordered ARQ protocol over an unreliable datagram link, speaking the standard
// KCP wire format so that any conforming peer interoperates.
//
// Wire format: every datagram is one or more segments, each a 24-byte little-endian header
//   offset 0 conv (u32) · 4 cmd (u8) · 5 frg (u8) · 6 wnd (u16) · 8 ts (u32) · 12 sn (u32)
//   · 16 una (u32) · 20 len (u32)
// followed by len payload bytes. Commands: 81 push (data), 82 ack, 83 window probe (ask the peer
// for its window), 84 window tell. A datagram never exceeds the MTU unless a single segment does.
//
// In message mode (the default) every ikcp_send is one message, cut into fragments whose frg
// field counts down to 0 on the last one; ikcp_recv returns whole messages only. In stream mode
// sends are merged into full segments and frg is always 0.
//
// Time is a 32-bit millisecond counter chosen by the caller (it may start anywhere and wraps);
// every comparison of times and serial numbers is done on the signed 32-bit difference.
//
// Not thread-safe: one control block is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct IKCPCB;
typedef IKCPCB ikcpcb;

// Called for every datagram KCP wants on the link; the result is ignored.
using IkcpOutput = int (*)(const char* buf, int len, ikcpcb* kcp, void* user);

namespace orvi::kcp {

inline constexpr uint32_t kOverhead = 24;  // segment header bytes
inline constexpr uint8_t kCmdPush = 81;
inline constexpr uint8_t kCmdAck = 82;
inline constexpr uint8_t kCmdWask = 83;  // window probe: "tell me your window"
inline constexpr uint8_t kCmdWins = 84;  // window tell
inline constexpr uint32_t kMtuDefault = 1400;
inline constexpr uint32_t kSndWndDefault = 32;
inline constexpr uint32_t kRcvWndDefault = 128;  // also the fragment limit of one message
inline constexpr uint32_t kRtoNoDelayMin = 30;
inline constexpr uint32_t kRtoMin = 100;
inline constexpr uint32_t kRtoDefault = 200;
inline constexpr uint32_t kRtoMax = 60000;
inline constexpr uint32_t kIntervalDefault = 100;
inline constexpr uint32_t kProbeInit = 7000;     // first window probe after a zero window
inline constexpr uint32_t kProbeLimit = 120000;  // probe interval cap
inline constexpr uint32_t kDeadLink = 20;        // transmissions of one segment before state -1
inline constexpr uint32_t kThreshInit = 2;
inline constexpr uint32_t kThreshMin = 2;
inline constexpr uint32_t kFastAckLimit = 5;  // fast resends of one segment at most

// Signed distance from `earlier` to `later` on the 32-bit circle.
inline int32_t timeDiff(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

// Result codes of input().
inline constexpr int kInputRejected = -1;   // null, shorter than a header, or a foreign conv
inline constexpr int kInputBadLength = -2;  // a len running past the datagram, or a cut-off header
inline constexpr int kInputBadCommand = -3;

// Out-of-order segments held by several conversations together, for a server that serves many:
// a segment that would be held past `limit` bytes (its data and its record) is neither held nor
// acknowledged, as if lost on the way, and its sender sends it again later. Segments that arrive
// in order are always taken. Shared by conversations that one thread drives.
struct HeldBudget {
    std::size_t limit = 0;
    std::size_t held = 0;
    std::size_t refused = 0;  // segments neither held nor acknowledged
};

}  // namespace orvi::kcp

// One KCP conversation. The ikcp_* functions below are thin wrappers over these members.
struct IKCPCB {
public:
    IKCPCB(uint32_t conv, void* user);
    ~IKCPCB();
    IKCPCB(const IKCPCB&) = delete;
    IKCPCB& operator=(const IKCPCB&) = delete;

    void setOutput(IkcpOutput output) { output_ = output; }

    // Queues one message (message mode) or appends to the byte stream (stream mode). Returns 0,
    // -1 for a negative length, -2 when the message needs 128 fragments or more.
    int send(const char* buffer, int len);
    // Takes the next whole message: its length, -1 when none waits, -2 when its fragments are
    // incomplete, -3 when `len` is too small (nothing is taken). A negative len peeks up to -len.
    int recv(char* buffer, int len);
    // Size of the next whole message, or -1.
    int peekSize() const;
    // Feeds one received datagram. The whole datagram is checked before anything is applied:
    // a foreign conv, a truncated header or segment, or an unknown command rejects it whole
    // (result < 0, see orvi::kcp::kInput*) and leaves the state untouched.
    int input(const char* data, long size);
    // Runs the timers: flushes when the interval has passed since the last flush.
    void update(uint32_t current);
    // When update() should next be called (no input or send in between).
    uint32_t check(uint32_t current) const;
    // Sends acks, window probes, new data within the window and due retransmissions now.
    void flush();
    // Sets the clock without flushing, so that input() measures round trips against it; the
    // session layer calls it, feeds the datagrams, then flushes at once on every pass.
    void setCurrent(uint32_t current);

    int setMtu(int mtu);
    int setWindowSize(int sndwnd, int rcvwnd);
    int setNoDelay(int nodelay, int interval, int resend, int nc);
    void setStreamMode(bool stream) { stream_ = stream; }
    // Counts this conversation's out-of-order segments against a shared budget (none by default).
    void setHeldBudget(std::shared_ptr<orvi::kcp::HeldBudget> budget);
    // Bytes of out-of-order segments this conversation holds (data and records).
    std::size_t heldBytes() const { return heldBytes_; }
    int waitSnd() const { return static_cast<int>(sndBuf_.size() + sndQueue_.size()); }

    uint32_t conv() const { return conv_; }
    void* user() const { return user_; }
    uint32_t mtu() const { return mtu_; }
    uint32_t mss() const { return mss_; }
    bool streamMode() const { return stream_; }
    uint32_t sndWnd() const { return sndWnd_; }
    uint32_t rcvWnd() const { return rcvWnd_; }
    uint32_t rmtWnd() const { return rmtWnd_; }
    uint32_t cwnd() const { return cwnd_; }
    uint32_t ssthresh() const { return ssthresh_; }
    uint32_t sndUna() const { return sndUna_; }
    uint32_t sndNxt() const { return sndNxt_; }
    uint32_t rcvNxt() const { return rcvNxt_; }
    int32_t srtt() const { return rxSrtt_; }
    int32_t rttvar() const { return rxRttval_; }
    int32_t rto() const { return rxRto_; }
    int32_t minRto() const { return rxMinrto_; }
    uint32_t interval() const { return interval_; }
    int nodelay() const { return nodelay_; }
    int fastResend() const { return fastresend_; }
    bool noCwnd() const { return nocwnd_; }
    uint32_t probeWait() const { return probeWait_; }
    uint32_t retransmissions() const { return xmit_; }  // timed-out resends, all segments
    // -1 once some segment was transmitted kDeadLink times; 0 otherwise.
    int state() const { return state_; }

private:
    struct Segment {
        uint32_t conv = 0;
        uint8_t cmd = 0;
        uint8_t frg = 0;
        uint16_t wnd = 0;
        uint32_t ts = 0;
        uint32_t sn = 0;
        uint32_t una = 0;
        uint32_t resendts = 0;
        uint32_t rto = 0;
        uint32_t fastack = 0;
        uint32_t xmit = 0;
        std::vector<char> data;
    };

    uint16_t unusedWindow() const;
    void encode(const Segment& seg, const char* payload, uint32_t len);
    void emitIfFull(uint32_t need);
    void emit();
    void updateRtt(int32_t rtt);
    void shrinkSndBuf();
    void ackSn(uint32_t sn);
    void ackUna(uint32_t una);
    void countFastAck(uint32_t sn, uint32_t ts);
    void acceptData(Segment&& seg);
    void moveReadyToQueue();

    uint32_t conv_;
    void* user_;
    IkcpOutput output_ = nullptr;

    uint32_t mtu_ = orvi::kcp::kMtuDefault;
    uint32_t mss_ = orvi::kcp::kMtuDefault - orvi::kcp::kOverhead;
    bool stream_ = false;
    int state_ = 0;

    uint32_t sndUna_ = 0;
    uint32_t sndNxt_ = 0;
    uint32_t rcvNxt_ = 0;

    uint32_t ssthresh_ = orvi::kcp::kThreshInit;
    int32_t rxRttval_ = 0;
    int32_t rxSrtt_ = 0;
    int32_t rxRto_ = orvi::kcp::kRtoDefault;
    int32_t rxMinrto_ = orvi::kcp::kRtoMin;

    uint32_t sndWnd_ = orvi::kcp::kSndWndDefault;
    uint32_t rcvWnd_ = orvi::kcp::kRcvWndDefault;
    uint32_t rmtWnd_ = orvi::kcp::kRcvWndDefault;
    uint32_t cwnd_ = 1;  // so that the first flush already sends one segment
    uint32_t incr_ = orvi::kcp::kMtuDefault - orvi::kcp::kOverhead;
    uint32_t probe_ = 0;  // kAskSend | kAskTell

    uint32_t current_ = 0;
    uint32_t interval_ = orvi::kcp::kIntervalDefault;
    uint32_t tsFlush_ = orvi::kcp::kIntervalDefault;
    bool updated_ = false;
    uint32_t tsProbe_ = 0;
    uint32_t probeWait_ = 0;
    uint32_t xmit_ = 0;

    int nodelay_ = 0;
    int fastresend_ = 0;
    uint32_t fastlimit_ = orvi::kcp::kFastAckLimit;
    bool nocwnd_ = false;

    std::deque<Segment> sndQueue_;
    std::deque<Segment> sndBuf_;                          // in flight, ascending sn
    std::deque<Segment> rcvQueue_;                        // in order, ready for recv()
    std::deque<Segment> rcvBuf_;                          // out of order, ascending sn
    std::vector<std::pair<uint32_t, uint32_t>> ackList_;  // (sn, ts) to acknowledge

    std::vector<char> buffer_;  // the datagram being built by flush()

    std::shared_ptr<orvi::kcp::HeldBudget> heldBudget_;
    std::size_t heldBytes_ = 0;  // of rcvBuf_
};

// The C-style interface of the reference protocol.
ikcpcb* ikcp_create(uint32_t conv, void* user);
void ikcp_release(ikcpcb* kcp);
void ikcp_setoutput(ikcpcb* kcp, IkcpOutput output);
int ikcp_recv(ikcpcb* kcp, char* buffer, int len);
int ikcp_send(ikcpcb* kcp, const char* buffer, int len);
void ikcp_update(ikcpcb* kcp, uint32_t current);
uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current);
int ikcp_input(ikcpcb* kcp, const char* data, long size);
void ikcp_flush(ikcpcb* kcp);
int ikcp_peeksize(const ikcpcb* kcp);
int ikcp_setmtu(ikcpcb* kcp, int mtu);
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd);
int ikcp_waitsnd(const ikcpcb* kcp);
// nodelay: 0 off, 1 on (minimum RTO 30 ms, gentler back-off), 2 on with back-off by the current
// RTO; interval: 10..5000 ms; resend: fast resend after this many later acks (0 off); nc: 1 turns
// the congestion window off. A negative argument keeps its setting.
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc);
// The conv field of a datagram (its first four bytes, little-endian); the caller checks the size.
uint32_t ikcp_getconv(const void* data);
