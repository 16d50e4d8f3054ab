/*
 * Passes a client's events from its worker thread to the main thread, where the link owner handles
 * them. The package is parsed before posting because the raw bytes are valid only during the call.
 */
#include "sdk/mm/signal/RtcSignalObserveImpl.h"

#include "platform/core/DispatchQueue.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/mm/signal/PackageManager.h"

#include <span>

void RtcSignalObserveImpl::OnReceive(const char* data, int32_t length, int32_t status) {
    auto& owner = OrviSDkPluginSignal::sharedInstance();
    // Runs on the worker and before the length check, so a package too short to have a header
    // still counts as arrived.
    owner.packageArrived();
    if (length < PackageManager::kHeaderLength) return;
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(data), static_cast<std::size_t>(length));
    // The second argument is the body length, what remains of the package after its header.
    PackageBean package =
        PackageManager::sharedInstance().readTlv(bytes, length - PackageManager::kHeaderLength);
    platform::dispatchMain(
        [generation = generation_, package = std::move(package), length, status]() mutable {
            OrviSDkPluginSignal::sharedInstance().dispatch(generation, std::move(package), length, status);
        });
}

void RtcSignalObserveImpl::OnStatus(int32_t status, std::string address, int32_t port) {
    platform::dispatchMain([generation = generation_, status, address = std::move(address), port] {
        OrviSDkPluginSignal::sharedInstance().statusChanged(generation, status, address, port);
    });
}
