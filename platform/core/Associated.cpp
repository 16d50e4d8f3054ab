#include "platform/core/Associated.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::detail {

namespace {
struct Entry {
    std::weak_ptr<const void> life;
    AssociatedValues values;
};
}  // namespace

AssociatedValues* associatedValuesFor(const void* object, const std::weak_ptr<const void>& life,
                                      bool create) {
    static std::mutex mu;
    static std::unordered_map<const void*, std::unique_ptr<Entry>> table;
    std::vector<std::unique_ptr<Entry>> swept;  // destroyed after the lock is released
    std::lock_guard lock(mu);
    // Let go of the values of objects that have ended (their values may hold other objects).
    for (auto it = table.begin(); it != table.end();) {
        if (it->second->life.expired()) {
            swept.push_back(std::move(it->second));
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    if (life.expired()) return nullptr;
    auto it = table.find(object);
    if (it == table.end()) {
        if (!create) return nullptr;
        it = table.emplace(object, std::make_unique<Entry>(Entry{life, {}})).first;
    }
    return &it->second->values;
}

}  // namespace platform::detail
