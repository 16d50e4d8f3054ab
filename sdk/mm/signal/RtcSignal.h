// The TCP signalling client: one connection on a worker thread of its own. It connects without
// blocking (giving up after the connect time-out, 4 s), sends the queued packages, adds a
// heartbeat when the link is idle, cuts the incoming stream into packages and reports packages,
// sent notifications and statuses to its observer. When a connection ends it reports -1, pauses
// 100 ms and connects again, taking the servers of its list in turn, until it is stopped.
//
// Every attempt that ends reports -1 and pauses, also one that failed before its socket was up
// (a name that does not resolve, a refusal, a time-out): the owner learns of it and the worker
// never spins. Stopping reports nothing.
#pragma once

#include "sdk/mm/signal/SignalClientBase.h"

#include <cstdint>
#include <vector>

class RtcSignal : public orvi::SignalClientBase {
public:
    RtcSignal(RtcSignalObserve* observer, std::vector<CServer> servers);
    ~RtcSignal() override;

private:
    void run() override;
    bool openConnection();
    bool connectTo(int family, const std::string& address);
    bool step();
    void closeSocket();

    int socket_ = -1;
    std::vector<uint8_t> scratch_;
};
