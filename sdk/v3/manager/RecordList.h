// The received records a room manager keeps (chat messages, RPCs, packages): appended on the
// thread that handles the push, read as copies from any thread.
#pragma once

#include <mutex>
#include <vector>

namespace orvi {

template <class T>
class RecordList {
public:
    void add(const T& record) {
        std::lock_guard lock(mu_);
        records_.push_back(record);
    }
    // The records in arrival order (a copy).
    std::vector<T> copy() const {
        std::lock_guard lock(mu_);
        return records_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        records_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<T> records_;
};

}  // namespace orvi
