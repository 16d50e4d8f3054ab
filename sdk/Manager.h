// The base of every SDK manager: an ordered list of listeners without duplicates, and the fan-out
// of a server push to the listeners that speak the push's listener protocol.
//
// Listener protocols (ConnectDelegate, UserDelegate, LogDelegate …) derive virtually from
// `orvi::ManagerListener`, so one object may answer several of them and is still one entry, and
// public manager interfaces (ConnectManagerDelegate …) derive virtually from `ManagerDelegate`, so
// the registration operations implemented here are the ones every interface reaches.
//
// Fan-out walks the list by position and reads its length again before each step, so a listener
// added during a walk is reached in that walk. Unlike a bare index walk, removing a listener during
// a walk never makes the walk skip another one: a removed listener that was not reached yet is not
// called, every other listener is called once. The list is guarded by a lock that is never held
// while a listener runs, so listeners may register, remove and fan out again from their callbacks,
// and a push raised off the main thread cannot corrupt the list.
#pragma once

#include "platform/core/DispatchQueue.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvi {

// Root of every listener protocol of the SDK.
class ManagerListener {
public:
    virtual ~ManagerListener() = default;
};

// A listener made with blocks answers a callback by posting the call of that callback's block
// (with copies of the arguments) to the main queue; nothing when the block is not set.
template <class Block, class... Args>
void postBlock(const Block& block, const Args&... args) {
    if (block) platform::dispatchMain([block, args...] { block(args...); });
}

}  // namespace orvi

class ManagerDelegate {
public:
    virtual ~ManagerDelegate() = default;
    virtual void addDelegate(std::shared_ptr<orvi::ManagerListener> listener) = 0;
    virtual void removeDelegate(const std::shared_ptr<orvi::ManagerListener>& listener) = 0;
    virtual void clearDelegate() = 0;
};

class Manager : public virtual ManagerDelegate {
public:
    Manager() = default;
    ~Manager() override = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Appends the listener unless it is listed already (identity decides) or null.
    void addDelegate(std::shared_ptr<orvi::ManagerListener> listener) override;
    // Removes the listener; nothing when it is not listed.
    void removeDelegate(const std::shared_ptr<orvi::ManagerListener>& listener) override;
    void clearDelegate() override;

    // The listeners in registration order (a snapshot: the list itself changes under its lock).
    std::vector<std::shared_ptr<orvi::ManagerListener>> getDelegateArr() const;

    // Calls `call` with every listener that implements the protocol L, in list order, on the
    // calling thread (see the walk rules above). A listener that throws is logged and the walk goes on.
    template <class L>
    void fanOut(const std::function<void(L&)>& call) {
        walk([&](orvi::ManagerListener& item) {
            if (auto* listener = dynamic_cast<L*>(&item)) call(*listener);
        });
    }

private:
    struct Walk {
        std::size_t next = 0;
    };
    void walk(const std::function<void(orvi::ManagerListener&)>& visit);

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<orvi::ManagerListener>> delegateArr_;
    std::vector<Walk*> walks_;  // walks in progress, whose positions follow removals
};
