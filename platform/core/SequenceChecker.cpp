/*
 * Ties an object to one thread by an atomic thread id and ends the process when a check fails on
 * another. The id is claimed by the first check, or in the constructor for Bind::Creator, and
 * detach clears it for a new claim.
 */
#include "platform/core/SequenceChecker.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace platform {

void failThreadCheck(std::string_view owner, SourceLocation where) {
    const std::string line =
        fmt::format("thread check failed: owned by {}, called on thread '{}' at {}:{} ({})", owner,
                    currentThreadName(), where.file_name(), where.line(), where.function_name());
    logError("thread", "{}", line);
    std::fprintf(stderr, "%s\n", line.c_str());
    // Flushed explicitly because abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

void failUnlessMainThread(SourceLocation where) {
    if (!RunLoop::isMainThread()) failThreadCheck("the main thread", where);
}

ThreadAffinity::ThreadAffinity(Bind bind) {
    if (bind == Bind::Creator) calledOnOwner();
}

bool ThreadAffinity::calledOnOwner() const {
    const auto self = std::this_thread::get_id();
    auto owner = owner_.load(std::memory_order_acquire);
    if (owner == self) return true;
    if (owner == std::thread::id{}) {
        // Unbound: the first thread to get here binds it.
        std::lock_guard lock(nameMu_);
        // If two threads race to bind, the loser's exchange writes the winner's id into owner, so
        // the comparison below returns false for it.
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_acq_rel)) {
            ownerName_ = currentThreadName();
            return true;
        }
    }
    return owner == self;
}

void ThreadAffinity::detach() {
    std::lock_guard lock(nameMu_);
    owner_.store(std::thread::id{}, std::memory_order_release);
    ownerName_.clear();
}

void ThreadAffinity::fail(SourceLocation where) const {
    std::string owner;
    {
        // Binding writes the name under this same lock, so a thread that has just lost the race
        // waits here until the name is set.
        std::lock_guard lock(nameMu_);
        owner = fmt::format("thread '{}'", ownerName_);
    }
    failThreadCheck(owner, where);
}

}  // namespace platform
