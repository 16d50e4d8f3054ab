/*
 * Runs each order as a chain of alternating steps on two threads: a wait on the queue's single
 * worker, then a request and the handling of its reply on the main thread, which either ends the
 * chain or queues the next wait. A chain is kept alive by the closure that carries its next step,
 * while the tool holds weak entries for cancelling. Whoever first flips the chain's `ended` flag
 * owns the ending, so a reply racing a cancel cannot report as well. Queued work holds the shared
 * state weakly and does nothing once the tool is gone.
 */
#include "app/payments/OVQueuePayCheckTool.h"

#include "app/payments/OVOrderModel.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/net/ServiceReply.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/RunLoop.h"

#include <atomic>
#include <future>
#include <map>
#include <mutex>

namespace {

constexpr std::string_view kOVQueuePayCheckToolTag = "payments";

}  // namespace

struct OVQueuePayCheckTool::Impl : std::enable_shared_from_this<Impl> {
    struct Chain {
        uint64_t id = 0;
        std::string orderNo;
        Block block;  // main thread only; released when the chain ends
        // Set by exchange in `end` and `cancel`, and read before each step; the caller that gets
        // false back has the right to finish the chain.
        std::atomic<bool> ended{false};
        std::atomic<int> polls{0};  // requests sent
    };

    OVPayCheckWiring wiring;
    OVPayCheckSettings settings;
    std::shared_ptr<platform::OperationQueue> payQueue;
    std::atomic<uint64_t> waits{0};
    // Guards `chains` and `nextId`, which callers on other threads may touch while the main thread
    // ends a chain.
    std::mutex mu;
    std::map<uint64_t, std::weak_ptr<Chain>> chains;  // running chains, by id
    uint64_t nextId = 1;

    // Blocks the queue's worker for one interval. The deadline is taken from the clock before the
    // wait is counted in `waits`, so a test on the virtual clock that advances once it sees the
    // count moves this wait on exactly (a plain sleep would fix its deadline only once the thread
    // got to sleep).
    void waitOneInterval() {
        auto& clock = platform::Clock::shared();
        double deadline = clock.monotonic() + settings.interval;
        // Shared with the scheduled closure: the waiter can wake while set_value is still
        // returning, and the closure's copy keeps the promise alive until it has.
        auto due = std::make_shared<std::promise<void>>();
        auto future = due->get_future();
        clock.scheduleAt(deadline, platform::DispatchQueue::global(), [due] { due->set_value(); });
        waits.fetch_add(1);
        future.wait();
    }

    void queuePoll(std::shared_ptr<Chain> chain) {
        // The operation holds the chain strongly, so it lives while a step is pending, but the
        // tool's state weakly. Waiting here occupies the sole worker, which is what spaces the
        // requests: chains A and B queued together are asked in the order A, B, A, B, as long as
        // replies come within an interval.
        payQueue->addOperation([weak = weak_from_this(), chain] {
            auto self = weak.lock();
            // Checked before the wait so a cancelled chain does not use up an interval of the
            // others, and again after it because a cancel can arrive while the worker is blocked.
            if (!self || chain->ended) return;
            self->waitOneInterval();
            if (chain->ended) return;
            // The request layer is used from the main thread; this operation ends once it is sent.
            platform::DispatchQueue::main()->async([weak, chain] {
                if (auto self = weak.lock()) self->send(chain);
            });
        });
    }

    void send(const std::shared_ptr<Chain>& chain) {
        // A cancel may still have come between the hop from the worker and this run on the main
        // thread.
        if (chain->ended) return;
        // Counted before the wiring is looked at, so a missing query also uses up polls and the
        // chain ends at maxPolls instead of looping for ever.
        ++chain->polls;
        if (!wiring.queryOrder) {
            platform::logError(kOVQueuePayCheckToolTag, "order poll {}: no order query wired", chain->id);
            handleReply(chain, std::nullopt, platform::NetError::make(platform::urlerror::Unknown));
            return;
        }
        // One flag shared by both callbacks of this request: whichever comes first wins and the
        // other is dropped. A second delivery would otherwise queue a second poll, and the chain
        // would run twice over.
        auto delivered = std::make_shared<std::atomic<bool>>(false);
        auto onMain = [weak = weak_from_this()](std::function<void(Impl&)> work) {
            // Replies are handled on the main thread, whatever thread hands them over.
            if (platform::RunLoop::isMainThread()) {
                if (auto self = weak.lock()) work(*self);
                return;
            }
            platform::DispatchQueue::main()->async([weak, work = std::move(work)] {
                if (auto self = weak.lock()) work(*self);
            });
        };
        wiring.queryOrder(
            chain->orderNo,
            [onMain, chain, delivered](std::optional<platform::Json> reply,
                                       std::optional<platform::NetError> error) {
                if (delivered->exchange(true)) return;  // one reply per request
                onMain([chain, reply = std::move(reply), error = std::move(error)](Impl& self) mutable {
                    self.handleReply(chain, std::move(reply), std::move(error));
                });
            },
            [onMain, chain, delivered] {
                if (delivered->exchange(true)) return;
                onMain([chain](Impl& self) { self.handleKept(chain); });
            });
    }

    // The request layer kept the reply to itself and showed why: the chain ends unpaid.
    void handleKept(const std::shared_ptr<Chain>& chain) {
        if (!end(chain)) return;
        platform::logWarn(kOVQueuePayCheckToolTag, "order poll {}: reply kept by the request layer; stopped",
                          chain->id);
        // Moved out of the chain, so the caller's captures are released when this function returns
        // even if something still holds the chain.
        Block block = std::move(chain->block);
        if (block)
            block(std::nullopt, OVOrderCheckError{OVOrderCheckError::Code::Kept, chain->polls.load(),
                                                  "the request layer kept the reply"});
    }

    void handleReply(const std::shared_ptr<Chain>& chain, std::optional<platform::Json> reply,
                     std::optional<platform::NetError> error) {
        if (chain->ended) return;
        bool paid = false;
        if (reply && reply->is_object()) {
            OVOrderModel order = OVOrderModel::fromReply(*reply);
            paid = order.isPaid() && orvi::isAccepted(*reply);
            if (order.isPaid() && !paid) {
                platform::logWarn(kOVQueuePayCheckToolTag,
                                  "order poll {}: status 10 in a reply with errorcode {} is not a payment",
                                  chain->id, platform::dumpJson((*reply)["errorcode"]));
            }
        } else if (error) {
            platform::logInfo(kOVQueuePayCheckToolTag, "order poll {}: transport error {}, polling on",
                              chain->id, error->code);
        }
        if (paid) {
            // The check at the top can be overtaken by a cancel from another thread; losing the
            // flag here means no HUD, no notification and no completion.
            if (!end(chain)) return;
            if (wiring.showWindowHUD) wiring.showWindowHUD("充值成功");
            platform::NotificationCenter::defaultCenter().post("MineControllerRefresh");
            Block block = std::move(chain->block);
            if (block) block(reply, std::nullopt);
            return;
        }
        // Tested after the reply has been judged, so a payment reported by the last allowed poll
        // still counts. With 120 polls and one-second waits a chain gives up after two minutes at
        // the earliest.
        if (chain->polls >= settings.maxPolls) {
            if (!end(chain)) return;
            platform::logWarn(kOVQueuePayCheckToolTag, "order poll {}: not paid after {} requests", chain->id,
                              chain->polls.load());
            Block block = std::move(chain->block);
            if (block) {
                block(std::nullopt, OVOrderCheckError{OVOrderCheckError::Code::StillPending,
                                                      chain->polls.load(), "the order is still pending"});
            }
            return;
        }
        queuePoll(chain);
    }

    // Marks the chain ended; false when it had ended already (a cancel got there first).
    bool end(const std::shared_ptr<Chain>& chain) {
        if (chain->ended.exchange(true)) return false;
        std::lock_guard lock(mu);
        chains.erase(chain->id);
        return true;
    }
};

OVQueuePayCheckTool& OVQueuePayCheckTool::sharedInstance() {
    // Allocated and not deleted, so no destructor runs at process exit while a worker or the main
    // queue may still be using it.
    static OVQueuePayCheckTool* instance = new OVQueuePayCheckTool();
    return *instance;
}

OVQueuePayCheckTool::OVQueuePayCheckTool(OVPayCheckWiring wiring, OVPayCheckSettings settings)
    : impl_(std::make_shared<Impl>()) {
    impl_->wiring = std::move(wiring);
    impl_->settings = settings;
    impl_->payQueue = platform::OperationQueue::create("OVQueuePayCheckTool.payQueue", 1);
}

// Flags the running chains so their pending steps stop at the next check, without calling their
// completions. A worker in the middle of its wait holds a strong pointer to the state, so the
// state can outlast the tool until that wait ends.
OVQueuePayCheckTool::~OVQueuePayCheckTool() {
    std::lock_guard lock(impl_->mu);
    for (auto& [id, weak] : impl_->chains) {
        if (auto chain = weak.lock()) chain->ended = true;
    }
}

uint64_t OVQueuePayCheckTool::checkOrder(const std::string& orderNo, Block block) {
    if (orderNo.empty()) {
        platform::logWarn(kOVQueuePayCheckToolTag, "order poll refused: empty order number");
        if (block) {
            // Even a refusal is reported through the main queue, so a caller on the main thread
            // has its return value before the block runs.
            platform::DispatchQueue::main()->async([block = std::move(block)] {
                block(std::nullopt, OVOrderCheckError{OVOrderCheckError::Code::EmptyOrderNumber, 0,
                                                      "no order number to poll"});
            });
        }
        return 0;
    }
    auto chain = std::make_shared<Impl::Chain>();
    chain->orderNo = orderNo;
    chain->block = std::move(block);
    {
        std::lock_guard lock(impl_->mu);
        // Ids start at 1, which leaves 0 free to mean refused.
        chain->id = impl_->nextId++;
        // Chains whose wiring never answered are gone: forget them.
        std::erase_if(impl_->chains, [](const auto& entry) { return entry.second.expired(); });
        impl_->chains.emplace(chain->id, chain);
    }
    impl_->queuePoll(chain);
    return chain->id;
}

bool OVQueuePayCheckTool::cancel(uint64_t id) {
    std::shared_ptr<Impl::Chain> chain;
    {
        std::lock_guard lock(impl_->mu);
        auto it = impl_->chains.find(id);
        if (it == impl_->chains.end()) return false;
        chain = it->second.lock();
        impl_->chains.erase(it);
    }
    // The entry is already out of the map, but the chain may have been marked ended on the main
    // thread just before; then its completion belongs to that ending and cancel reports false.
    if (!chain || chain->ended.exchange(true)) return false;
    platform::logInfo(kOVQueuePayCheckToolTag, "order poll {} cancelled after {} requests", id,
                      chain->polls.load());
    // The completion lives on the main thread; release it there.
    platform::DispatchQueue::main()->async([chain] { chain->block = nullptr; });
    return true;
}

const std::shared_ptr<platform::OperationQueue>& OVQueuePayCheckTool::payQueue() const {
    return impl_->payQueue;
}

uint64_t OVQueuePayCheckTool::waitsBegun() const {
    return impl_->waits.load();
}

// The order-information request through the client's request layer, and its window HUD.
OVPayCheckWiring OVQueuePayCheckTool::defaultWiring() {
    OVPayCheckWiring wiring;
    wiring.queryOrder = [](const std::string& orderNo, OVPayCheckWiring::ReplyHandler handler,
                           OVPayCheckWiring::KeptHandler kept) {
        OVBasePost::postWithParametersHasDeviceAndToken(
            platform::Json{{"order_no", orderNo}}, OVOutdoorApiManager::shareInstance().orderInfoURL(),
            std::move(handler), [kept = std::move(kept)](OVBasePost::Outcome outcome) {
                if (outcome == OVBasePost::Outcome::Kept && kept) kept();
            });
    };
    wiring.showWindowHUD = [](const std::string& text) { PushVC::showMBProgressHUDInWindow(text); };
    return wiring;
}
