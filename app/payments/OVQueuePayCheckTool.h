// The order poller: asks the service about one order every second until it reports the order
// paid, then shows "充值成功" in the window, posts "MineControllerRefresh" and calls the caller's
// completion, once, on the main thread.
//
// Polls run one at a time on `payQueue` (one operation = wait one interval on the queue's worker,
// then send one order-information request), so several chains share the pace: with two orders
// each is asked about every two intervals. A chain ends when
//   - a reply reports order_status_id 10 with errorcode 0 (the integer; D12): paid, completion
//     (reply, none);
//   - the request layer keeps a reply to itself (errorcode -100, -1, 40; it shows their text):
//     completion (none, Kept), so the caller's wait ends too;
//   - `maxPolls` requests brought no payment: completion (none, StillPending);
//   - the caller cancels it: nothing more is called and the completion is released.
// A transport failure, a refused errorcode and errorcode 2 or 200002 ("not paid yet", never
// success) lead to the next poll. An empty order number is refused: completion (none,
// EmptyOrderNumber) without any request.
#pragma once

#include "platform/json/Json.h"
#include "platform/net/HttpTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class OperationQueue;
}

// What a poll needs from the rest of the client.
struct OVPayCheckWiring {
    // The request layer's hand-over of one reply, on the main thread: (reply, none) or
    // (none, none) for a refused errorcode, (none, error) for a transport failure.
    using ReplyHandler =
        std::function<void(std::optional<platform::Json> reply, std::optional<platform::NetError> error)>;
    // Told instead of the handler when the request layer keeps the reply to itself.
    using KeptHandler = std::function<void()>;
    // Sends the order-information request for the order number (called on the main thread). Of
    // the handler and `kept`, one runs, at most once.
    std::function<void(const std::string& orderNo, ReplyHandler handler, KeptHandler kept)> queryOrder;
    // Shows a 2-second text HUD in the application window.
    std::function<void(const std::string& text)> showWindowHUD;
};

struct OVPayCheckSettings {
    double interval = 1.0;  // seconds waited before each request
    int maxPolls = 120;     // requests per chain before it reports StillPending
};

// Why a chain ended without a payment.
struct OVOrderCheckError {
    enum class Code { EmptyOrderNumber, StillPending, Kept };
    Code code = Code::StillPending;
    int polls = 0;  // requests sent for the order
    std::string message;
};

class OVQueuePayCheckTool {
public:
    // (reply of the poll that reported the order paid, none) or (none, why it ended unpaid).
    using Block = std::function<void(const std::optional<platform::Json>& reply,
                                     const std::optional<OVOrderCheckError>& error)>;

    // The process's poller (default wiring and settings), created once, never released.
    static OVQueuePayCheckTool& sharedInstance();
    // The wiring of the shared instance: the client's request layer and window HUD.
    static OVPayCheckWiring defaultWiring();

    explicit OVQueuePayCheckTool(OVPayCheckWiring wiring = defaultWiring(), OVPayCheckSettings settings = {});
    ~OVQueuePayCheckTool();
    OVQueuePayCheckTool(const OVQueuePayCheckTool&) = delete;
    OVQueuePayCheckTool& operator=(const OVQueuePayCheckTool&) = delete;

    // Queues the first poll of a chain for the order and returns at once with the chain's id
    // (0 when the order number is empty). `block` may be empty. Any thread.
    uint64_t checkOrder(const std::string& orderNo, Block block);
    // Ends a running chain: no further request, its completion is never called and is released
    // (on the main thread). False when the chain has already ended.
    bool cancel(uint64_t chain);

    // One operation at a time.
    const std::shared_ptr<platform::OperationQueue>& payQueue() const;
    // How many interval waits have begun (their deadline fixed), for tests on the virtual clock.
    uint64_t waitsBegun() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
