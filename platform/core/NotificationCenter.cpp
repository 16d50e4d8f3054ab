/*
 * Keeps a list of observer entries and passes each posted notification to those whose name and
 * object filter match it. A post collects its matches under the lock and calls handlers only after
 * releasing it, so a handler may itself post, add or remove observers. Since an entry can thus be
 * removed between matching and delivery, removal also clears its alive flag, which is tested again
 * just before the handler runs.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace platform {

bool NotificationObject::matches(const NotificationObject& posted) const {
    if (empty()) return true;
    if (text_) return posted.text_ && *posted.text_ == *text_;
    if (identity_ != nullptr) return posted.identity_ == identity_;
    return false;  // a record filters nothing in
}

struct NotificationCenter::Entry {
    Entry(std::string n, NotificationObject f, std::shared_ptr<DispatchQueue> q, Handler h)
        : name(std::move(n)), filter(std::move(f)), queue(std::move(q)), handler(std::move(h)) {}

    Token token = 0;
    std::string name;  // empty: every name
    NotificationObject filter;
    std::shared_ptr<DispatchQueue> queue;
    Handler handler;
    bool block = false;               // lives until its token is removed
    std::weak_ptr<const void> owner;  // otherwise: while this lives
    const void* ownerId = nullptr;
    std::atomic<bool> alive{true};

    // A block entry never sets its owner, and an empty weak_ptr counts as expired, so without the
    // block test the next post would drop it.
    bool expired() const { return !block && owner.expired(); }

    void deliver(const Notification& n) const {
        if (!alive.load()) return;
        // Holds the owner until the handler returns, so it cannot be destroyed on another thread
        // halfway through the call.
        std::shared_ptr<const void> keep;
        if (!block) {
            keep = owner.lock();
            if (!keep) return;
        }
        // An exception stops here, so the remaining observers of the same post are still called.
        try {
            handler(n);
        } catch (const std::exception& e) {
            logError("notifications", "observer of {} threw: {}", n.name, e.what());
        } catch (...) {
            logError("notifications", "observer of {} threw an unknown exception", n.name);
        }
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // never destroyed: posts may come during exit
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::shared_ptr<const void>& observer,
                                                          std::string name, Handler handler,
                                                          NotificationObject object,
                                                          std::shared_ptr<DispatchQueue> queue) {
    if (!observer) {
        logError("notifications", "addObserver for {} without an observer ignored", name);
        // Tokens start at 1, so passing this 0 to removeObserver matches no entry.
        return 0;
    }
    auto e =
        std::make_shared<Entry>(std::move(name), std::move(object), std::move(queue), std::move(handler));
    e->owner = observer;
    // The plain address still identifies the entry once the weak pointer has expired, for instance
    // when an observer removes itself in its destructor.
    e->ownerId = observer.get();
    return add(std::move(e));
}

NotificationCenter::Token NotificationCenter::addObserverForName(std::string name, NotificationObject object,
                                                                 std::shared_ptr<DispatchQueue> queue,
                                                                 Handler handler) {
    auto e =
        std::make_shared<Entry>(std::move(name), std::move(object), std::move(queue), std::move(handler));
    e->block = true;
    return add(std::move(e));
}

NotificationCenter::Token NotificationCenter::add(std::shared_ptr<Entry> e) {
    std::lock_guard lock(mu_);
    e->token = next_++;
    entries_.push_back(std::move(e));
    // Read back from the list because e has been moved from.
    return entries_.back()->token;
}

void NotificationCenter::removeObserver(Token token) {
    std::vector<std::shared_ptr<Entry>> removed;  // handlers destroyed outside the lock
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->token == token) {
            (*it)->alive = false;
            removed.push_back(std::move(*it));
            entries_.erase(it);
            return;
        }
    }
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    if (observer == nullptr) return;
    // Declared before the lock, so it is destroyed after the unlock; a handler's captures may call
    // back into this centre when they die.
    std::vector<std::shared_ptr<Entry>> removed;
    std::lock_guard lock(mu_);
    // Entries to keep move to the front in registration order. Removing "x" leaves an observer's
    // entry for every name in place, since its empty name differs from "x".
    auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
        return e->block || e->ownerId != observer || (!name.empty() && e->name != name);
    });
    for (auto it = keep; it != entries_.end(); ++it) {
        (*it)->alive = false;
        removed.push_back(std::move(*it));
    }
    entries_.erase(keep, entries_.end());
}

void NotificationCenter::post(const std::string& name, NotificationObject object, UserInfo userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Entry>> matched;
    std::vector<std::shared_ptr<Entry>> dropped;
    {
        std::lock_guard lock(mu_);
        // Sweeps out expired entries whatever their name.
        auto live = std::stable_partition(entries_.begin(), entries_.end(),
                                          [](const std::shared_ptr<Entry>& e) { return !e->expired(); });
        dropped.assign(std::make_move_iterator(live), std::make_move_iterator(entries_.end()));
        entries_.erase(live, entries_.end());
        for (auto& e : entries_) {
            if ((e->name.empty() || e->name == n.name) && e->filter.matches(n.object)) matched.push_back(e);
        }
    }
    std::shared_ptr<const Notification> shared;
    for (auto& e : matched) {
        if (!e->queue) {
            e->deliver(n);
            continue;
        }
        // Queued tasks may outlive n, so they share one copy, made only when the first queued
        // observer is met.
        if (!shared) shared = std::make_shared<const Notification>(n);
        e->queue->async([e, shared] { e->deliver(*shared); });
    }
}

}  // namespace platform
