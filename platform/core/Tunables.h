// Constants read from one place that tests may change: a record of values with thread-safe
// current() / set() / reset(). A record derives from Tunables<Record> and lists its fields with
// their defaults; each object that reads them takes a copy when it is made.
#pragma once

#include <mutex>

namespace platform {

template <class Record>
class Tunables {
public:
    static Record current() {
        std::lock_guard lock(mutex());
        return stored();
    }
    static void set(const Record& value) {
        std::lock_guard lock(mutex());
        stored() = value;
    }
    static void reset() { set(Record{}); }

private:
    static std::mutex& mutex() {
        static std::mutex mu;
        return mu;
    }
    static Record& stored() {
        static Record value;
        return value;
    }
};

}  // namespace platform
