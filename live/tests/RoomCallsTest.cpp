// Phone calls reach the room controller's hooks on the call centre's own thread: ringing and
// dialling start a call, its end ends it, a connected call changes nothing; a gone controller
// hears nothing; a controller the hook held last goes on the main thread.
#include "live/room/OVBaseLiveViewController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Telephony.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

class CallRoom : public OVBaseLiveViewController {
public:
    using OVBaseLiveViewController::OVBaseLiveViewController;
    void callStart() override { note("start"); }
    void callEnd() override { note("end"); }
    void note(const std::string& what) {
        std::lock_guard lock(mu);
        hooks.push_back(what);
        onMain = onMain || platform::DispatchQueue::main()->isCurrent();
    }
    std::mutex mu;
    std::vector<std::string> hooks;
    bool onMain = false;
};

TEST(RoomCalls, CallEventsReachTheHooksOnTheCallCentresThread) {
    auto room = std::make_shared<CallRoom>(RoomControllerStart{});
    room->detectCall();
    for (const char* state :
         {platform::kCallStateIncoming, platform::kCallStateConnected, platform::kCallStateDisconnected,
          platform::kCallStateDialing, platform::kCallStateDisconnected, "CTCallStateUnknown"})
        platform::CallCenter::simulateCallEvent({"call-1", state});
    EXPECT_EQ(room->hooks, (std::vector<std::string>{"start", "end", "start", "end"}));
    EXPECT_FALSE(room->onMain);

    std::weak_ptr<CallRoom> weak = room;
    room.reset();
    // Each hook's hold is handed to the main thread and dropped there.
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return weak.expired(); }))
        << "the call centre must not keep the controller";
    platform::CallCenter::simulateCallEvent({"call-2", platform::kCallStateIncoming});
}

// The main thread lets the room go while a call's hook runs on the call centre's thread: the hook
// held it last, and the room with its views must still be freed on the main thread.
class LastHeldRoom : public OVBaseLiveViewController {
public:
    LastHeldRoom(std::shared_ptr<LastHeldRoom>* owner, std::atomic<int>* freedOn)
        : OVBaseLiveViewController(RoomControllerStart{}), owner_(owner), freedOn_(freedOn) {}
    ~LastHeldRoom() override { *freedOn_ = platform::RunLoop::isMainThread() ? 1 : 2; }
    void callStart() override { owner_->reset(); }  // the main thread waits in simulateCallEvent

private:
    std::shared_ptr<LastHeldRoom>* owner_;
    std::atomic<int>* freedOn_;
};

TEST(RoomCalls, ARoomTheHookHeldLastIsFreedOnTheMainThread) {
    std::atomic<int> freedOn{0};
    std::shared_ptr<LastHeldRoom> room;
    room = std::make_shared<LastHeldRoom>(&room, &freedOn);
    room->detectCall();
    platform::CallCenter::simulateCallEvent({"call-3", platform::kCallStateIncoming});
    ASSERT_EQ(room, nullptr);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return freedOn != 0; }));
    EXPECT_EQ(freedOn, 1) << "the room was freed on the call centre's thread";
}

}  // namespace
