// Telephony facts of the device: the subscriber's cellular provider and the current radio access
// technology, plus what the status bar shows about the data network. Linux is not a phone, so these
// are settable stand-ins; the defaults are a phone without a SIM card on Wi-Fi.
//
//   platform::Telephony::current().setCarrier(platform::Carrier{"中国移动", "00"});
//   platform::Telephony::current().setRadioAccessTechnology(platform::kRadioAccessTechnologyLTE);
//
// Phone calls reach the application through a call centre (`CallCenter`): each event of a call
// goes to the handler of every call centre alive, on a thread of the telephony service, never the
// main thread. Tests raise the events (`CallCenter::simulateCallEvent`).
//
//   auto calls = platform::CallCenter::create();
//   calls->setCallEventHandler([](const platform::Call& call) { … call.callState … });
//   platform::CallCenter::simulateCallEvent({"call-1", platform::kCallStateIncoming});
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The radio access technologies a phone reports (the platform's constant texts).
inline constexpr const char* kRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* kRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* kRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* kRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* kRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* kRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* kRadioAccessTechnologyCDMAEVDORev0 = "CTRadioAccessTechnologyCDMAEVDORev0";
inline constexpr const char* kRadioAccessTechnologyCDMAEVDORevA = "CTRadioAccessTechnologyCDMAEVDORevA";
inline constexpr const char* kRadioAccessTechnologyCDMAEVDORevB = "CTRadioAccessTechnologyCDMAEVDORevB";
inline constexpr const char* kRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* kRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";

struct Carrier {
    std::string carrierName;
    std::optional<std::string> mobileNetworkCode;  // absent when the provider gives none
};

// The data-network item of the status bar: its network type code (0 no service, 1 2G, 2 3G, 3 4G,
// 4 LTE, 5 Wi-Fi) and the Wi-Fi signal bars it shows.
struct StatusBarNetworkItem {
    int dataNetworkType = 5;
    int wifiStrengthBars = 3;
};

// Thread-safe; each reader takes a snapshot, as a fresh telephony information object would.
class Telephony {
public:
    static Telephony& current();

    // The subscriber's cellular provider; nothing without a SIM card (the default).
    std::optional<Carrier> subscriberCellularProvider() const;
    void setCarrier(std::optional<Carrier> carrier);

    // The current radio access technology (one of the constants above), nothing without radio.
    std::optional<std::string> currentRadioAccessTechnology() const;
    void setRadioAccessTechnology(std::optional<std::string> technology);

    // The status bar's data-network item; nothing when the status bar shows none.
    std::optional<StatusBarNetworkItem> statusBarNetworkItem() const;
    void setStatusBarNetworkItem(std::optional<StatusBarNetworkItem> item);

    // Back to the defaults: no SIM card, no radio, Wi-Fi item with 3 bars.
    void reset();

private:
    Telephony() { reset(); }
    mutable std::mutex mu_;
    std::optional<Carrier> carrier_;
    std::optional<std::string> radio_;
    std::optional<StatusBarNetworkItem> statusItem_;
};

// The states of a call as the platform names them.
inline constexpr const char* kCallStateDialing = "CTCallStateDialing";
inline constexpr const char* kCallStateIncoming = "CTCallStateIncoming";
inline constexpr const char* kCallStateConnected = "CTCallStateConnected";
inline constexpr const char* kCallStateDisconnected = "CTCallStateDisconnected";

struct Call {
    std::string callID;
    std::string callState;  // one of the kCallState… texts
};

class CallCenter {
public:
    using Handler = std::function<void(const Call&)>;

    static std::shared_ptr<CallCenter> create();
    ~CallCenter();

    void setCallEventHandler(Handler handler);

    // Delivers the event to every live call centre's handler on a new thread of its own and
    // returns once they have all run. Call it from any thread but a handler's.
    static void simulateCallEvent(const Call& call);

    CallCenter(const CallCenter&) = delete;
    CallCenter& operator=(const CallCenter&) = delete;

private:
    CallCenter() = default;
    Handler handler() const;
    mutable std::mutex mu_;
    Handler handler_;
};

}  // namespace platform
