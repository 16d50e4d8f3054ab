// Counts the completed passes of a worker loop, so that a test can wait until the worker has run
// one whole pass after a change it made (a virtual-clock advance, a datagram sent) and then assert
// what that pass did or did not do, instead of sleeping for a while.
//
//   // worker loop:                      // test:
//   while (running) {                    clock.advance(3.9);
//       …one pass…                       ASSERT_TRUE(client.awaitFullPass());
//       passes_.completed();             EXPECT_EQ(heartbeats(), 0u);
//   }
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class PassCounter {
public:
    // The worker: one pass has ended.
    void completed();
    uint64_t count() const;
    // Waits until a pass that began after this call has ended; `wake` (may be empty) takes the
    // worker out of its wait so that the pass comes at once. False when none ended within
    // `timeoutSeconds` of real time (a worker that stopped or hangs).
    bool awaitFullPass(const std::function<void()>& wake, double timeoutSeconds) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    uint64_t count_ = 0;
};

}  // namespace platform
