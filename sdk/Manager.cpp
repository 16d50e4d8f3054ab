/*
 * Keeps the listener list and walks it one position at a time. The list and the positions of walks
 * in progress share mu_, so a removal can correct those positions in the same step.
 */
#include "sdk/Manager.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <exception>

void Manager::addDelegate(std::shared_ptr<orvi::ManagerListener> listener) {
    if (!listener) return;
    std::lock_guard lock(mu_);
    if (std::find(delegateArr_.begin(), delegateArr_.end(), listener) != delegateArr_.end()) return;
    delegateArr_.push_back(std::move(listener));
}

void Manager::removeDelegate(const std::shared_ptr<orvi::ManagerListener>& listener) {
    // Declared before the lock, so it is destroyed after the unlock: a listener's destructor may
    // call this manager again, and mu_ is not recursive.
    std::shared_ptr<orvi::ManagerListener> removed;  // released outside the lock
    std::lock_guard lock(mu_);
    auto it = std::find(delegateArr_.begin(), delegateArr_.end(), listener);
    if (it == delegateArr_.end()) return;
    auto index = static_cast<std::size_t>(it - delegateArr_.begin());
    removed = std::move(*it);
    delegateArr_.erase(it);
    for (Walk* w : walks_) {
        // A walk with next 3 moves to 2 when index 1 goes; removing index 3 needs no change, as
        // its successor slides into place.
        if (w->next > index) --w->next;
    }
}

void Manager::clearDelegate() {
    std::vector<std::shared_ptr<orvi::ManagerListener>> removed;
    std::lock_guard lock(mu_);
    removed.swap(delegateArr_);
    // Listeners added later in a running walk start at index 0 again.
    for (Walk* w : walks_) w->next = 0;
}

std::vector<std::shared_ptr<orvi::ManagerListener>> Manager::getDelegateArr() const {
    std::lock_guard lock(mu_);
    return delegateArr_;
}

void Manager::walk(const std::function<void(orvi::ManagerListener&)>& visit) {
    Walk w;
    {
        std::lock_guard lock(mu_);
        walks_.push_back(&w);
    }
    for (;;) {
        // This copy keeps the listener alive if it is removed during its own call.
        std::shared_ptr<orvi::ManagerListener> item;
        {
            std::lock_guard lock(mu_);
            if (w.next >= delegateArr_.size()) {
                // The walk lives on this stack, so its pointer must leave walks_ before returning.
                walks_.erase(std::find(walks_.begin(), walks_.end(), &w));
                return;
            }
            item = delegateArr_[w.next++];
        }
        try {
            visit(*item);
        } catch (const std::exception& ex) {
            platform::logError("sdk", "listener failed: {}", ex.what());
        } catch (...) {
            platform::logError("sdk", "listener failed");
        }
    }
}
