#pragma once

#include "sdk/mm/signal/RtcSignalObserve.h"

#include <cstdint>
#include <string>

// The observer of one client: posts its events, stamped with the client's generation, to the
// link owner on the main thread.
class RtcSignalObserveImpl : public RtcSignalObserve {
public:
    explicit RtcSignalObserveImpl(uint64_t generation) : generation_(generation) {}
    void OnReceive(const char* data, int32_t length, int32_t status) override;
    void OnStatus(int32_t status, std::string address, int32_t port) override;
    void OnSent(uint32_t, int32_t) override {}

private:
    uint64_t generation_;
};
