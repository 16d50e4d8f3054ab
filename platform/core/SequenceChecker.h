// Thread rules asserted. An object whose header says "main thread only" or "worker only" states
// the rule in code with a SequenceChecker member (bound to one thread) or checkMainThread(); a call
// from another thread aborts with a line naming the owner thread, the calling thread and the place
// of the call.
//
//   class Link {
//       platform::SequenceChecker worker_{platform::SequenceChecker::Bind::FirstUse};
//       void pass() { worker_.check(); … }   // the first pass binds it to the worker thread
//   };
//
// The checks run in builds without NDEBUG (debug and sanitizer builds) or with ORVI_SEQUENCE_CHECKS
// defined; elsewhere SequenceChecker is an empty type and every check compiles to nothing.
// ThreadAffinity is the same check always on, for code that must enforce it in every build.
#pragma once

#include "platform/core/SourceLocation.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

#if !defined(NDEBUG) || defined(ORVI_SEQUENCE_CHECKS)
inline constexpr bool kSequenceChecks = true;
#else
inline constexpr bool kSequenceChecks = false;
#endif

// Writes "thread check failed: owned by <owner>, called on thread '<caller>' at file:line
// (function)" to standard error and the log, then aborts.
[[noreturn]] void failThreadCheck(std::string_view owner, SourceLocation where);

class ThreadAffinity {
public:
    enum class Bind { Creator, FirstUse };
    // Bound to the thread that makes it, or to the thread of the first check.
    explicit ThreadAffinity(Bind bind = Bind::Creator);
    ThreadAffinity(const ThreadAffinity&) = delete;
    ThreadAffinity& operator=(const ThreadAffinity&) = delete;

    // True on the owner thread (binding the checker first when it is unbound).
    bool calledOnOwner() const;
    // Aborts unless called on the owner thread.
    void check(SourceLocation where = SourceLocation::current()) const {
        if (!calledOnOwner()) fail(where);
    }
    // Unbinds: the next check binds again (an object handed to another thread before its use).
    void detach();

private:
    [[noreturn]] void fail(SourceLocation where) const;

    mutable std::atomic<std::thread::id> owner_;
    mutable std::mutex nameMu_;
    mutable std::string ownerName_;
};

#if !defined(NDEBUG) || defined(ORVI_SEQUENCE_CHECKS)
using SequenceChecker = ThreadAffinity;
#else
class SequenceChecker {
public:
    enum class Bind { Creator, FirstUse };
    explicit SequenceChecker(Bind = Bind::Creator) {}
    SequenceChecker(const SequenceChecker&) = delete;
    SequenceChecker& operator=(const SequenceChecker&) = delete;
    bool calledOnOwner() const { return true; }
    void check(SourceLocation = SourceLocation::current()) const {}
    void detach() {}
};
#endif

// Aborts unless called on the main thread (the run loop's thread); nothing in release builds.
void failUnlessMainThread(SourceLocation where);
inline void checkMainThread(SourceLocation where = SourceLocation::current()) {
    if constexpr (kSequenceChecks) failUnlessMainThread(where);
}

}  // namespace platform
