// Phone calls reach the room controller's hooks on the call centre's own thread: ringing and
// dialling start a call, its end ends it, a connected call changes nothing; a gone controller
// hears nothing.
#include "live/room/OVBaseLiveViewController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/device/Telephony.h"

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
    EXPECT_TRUE(weak.expired()) << "the call centre must not keep the controller";
    platform::CallCenter::simulateCallEvent({"call-2", platform::kCallStateIncoming});
}

}  // namespace
