// Constants read from one place that tests may change: a record of values with thread-safe
// current() / set() / reset(). A record derives from Tunables<Record> and lists its fields with
// their defaults; each object that reads them takes a copy when it is made.
//
// The record and its lock are never destroyed: what reads them may itself end during the process's
// exit (a page closed by a screen that a static held), after a static made later than it has gone.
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
        static auto* mu = new std::mutex;
        return *mu;
    }
    static Record& stored() {
        static auto* value = new Record;
        return *value;
    }
};

}  // namespace platform
