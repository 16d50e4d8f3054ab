// The UDP signalling client: the same packages, observer, queue, heartbeat and package cutting as
// the TCP client, over a KCP session (reliable and ordered) on UDP. UDP has no handshake: status 0
// only means the session exists, and a dead server is noticed by the link owner's receive
// watchdog, not here.
//
// After every attempt that ends (a failed dial or a failed Read/Write, or an oversized header) the
// client reports -2 when as many attempts as it has servers have ended since the last success,
// else -1, then pauses 100 ms and tries the next server. The worker never blocks on the network
// for longer than a pass (5 ms): it waits on its socket and wakes for a datagram, for a queued
// package, or when KCP's retransmission timer falls due.
//
// Session settings: no forward error correction, no-delay mode with a 10 ms interval, fast resend
// after 2 duplicate acknowledgements, no congestion control, windows of 1000 segments, MTU 1200,
// message mode (each package one KCP message), DSCP 46.
#pragma once

#include "sdk/mm/signal/SignalClientBase.h"
#include "sdk/mm/signal/kcp/UDPSession.h"

#include <cstdint>
#include <memory>
#include <vector>

class RtcUdpSignal : public orvi::SignalClientBase {
public:
    RtcUdpSignal(RtcSignalObserve* observer, std::vector<CServer> servers);
    ~RtcUdpSignal() override;

private:
    struct SessionRelease {
        void operator()(UDPSession* session) const { UDPSession::Destroy(session); }
    };

    enum class Step { Failed, Idle, More };

    void run() override;
    bool openSession();
    // One pass over the session: take in datagrams, deliver packages, hand queued messages to KCP,
    // send. More when it stopped reading at its bound with packages still waiting.
    Step step();
    void waitForWork();

    std::unique_ptr<UDPSession, SessionRelease> session_;
    int32_t attemptsLeft_;
    std::vector<char> scratch_;
};
