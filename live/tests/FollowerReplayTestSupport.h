// What the followers' login and reconnection tests share: a student's, assistant's or listener's
// room presented on the loopback services, snapshots stored in the room as a driven teacher
// stores them (or written as a room login delivers them), and the method-trace records of one
// controller.
#pragma once

#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/tests/RoleRoomSupport.h"
#include "platform/core/RunLoop.h"
#include "platform/json/Json.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvi::test {

using FollowerRole = FollowerInteractiveViewController::FollowerRole;

inline constexpr const char* kFollowerOwnId = "42";  // the signed-in user of the room tests
inline constexpr uint8_t kFollowerPublishRequest = 0x50;

// The classroom message that stores each kind of snapshot.
inline int64_t storingType(const std::string& name) {
    if (name.starts_with("docpage_")) return 4003;
    if (name.starts_with("docpos_") || name == "docsmain") return 4031;
    if (name.starts_with("videopos_") || name.starts_with("videomain")) return 4020;
    if (name == "timeCount") return 4011;
    if (name.starts_with("startSpeak_")) return 1040;
    return 1041;
}

// A page record of a document at https://d.example/<id>.
inline platform::Json pageRecord(const std::string& id, int64_t view, int64_t page) {
    return {{"id", id},     {"view", view}, {"page", page}, {"count", 12}, {"url", "https://d.example/" + id},
            {"docName", id}};
}

class FollowerReplayTest : public FollowerRoomTest {
protected:
    void TearDown() override {
        clock.reset();
        FollowerRoomTest::TearDown();
    }
    // Leaving waits on real-time bounds: the virtual clock goes first.
    bool leaveRoom(const std::shared_ptr<InteractiveViewController>& room) {
        clock.reset();
        return leave(room);
    }

    // The link drops (on the virtual clock from here on); the room shows it.
    void dropLink(InteractiveViewController& room) {
        if (!clock) clock.emplace();
        service->killSignal(0);
        ASSERT_TRUE(runUntil([&] { return room.interactiveView()->isOfflineTimerRunning(); }));
    }
    // The link comes back; the virtual clock moves on about as fast as real time (the link's
    // time-outs read it while its sockets wait in real time) until the room has logged in again.
    void restoreLink(InteractiveViewController& room) {
        service->restartSignal(0);
        const auto back = [&] { return !room.interactiveView()->offlineActivity()->isAnimating(); };
        for (int step = 0; step < 2000 && !back(); ++step) {
            clock->advance(0.01);
            runUntil(back, 0.01);
        }
        ASSERT_TRUE(back());
        platform::RunLoop::main().drain();
    }
    std::optional<loopback::VirtualClockScope> clock;

    // The role's controller presented and logged in; `autoUpstage` is the room record's value.
    std::shared_ptr<FollowerInteractiveViewController> present(FollowerRole role,
                                                               const char* autoUpstage = "") {
        auto start = roleStart(roleNumber(role));
        if (*autoUpstage) start.roomModel.auto_upstage = autoUpstage;
        switch (role) {
            case FollowerRole::Student:
                return enter<StudentInteractiveViewController>(start);
            case FollowerRole::Assistant:
                return enter<AssitantInteractiveViewController>(start);
            case FollowerRole::Listener:
                break;
        }
        return enter<ListenerInteractiveViewController>(start);
    }
    static int roleNumber(FollowerRole role) {
        switch (role) {
            case FollowerRole::Student:
                return 2;
            case FollowerRole::Assistant:
                return 3;
            case FollowerRole::Listener:
                break;
        }
        return 4;
    }

    // Stores a snapshot in the room as `by` does (the message that stores it is broadcast too).
    static void store(RoomMember& by, const std::string& name, const platform::Json& message) {
        const auto reply =
            by.call("room/rpc/broadcast.do",
                    {{"type", storingType(name)}, {"message", message.dump()}, {"snapshot", name}});
        EXPECT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
    }
    // The snapshot stored under `name` as a room login delivers it (written by its name's type,
    // from the session of a teacher in the room, whom the member has seen).
    platform::Json delivered(const std::string& name, const std::string& message, double addTime) {
        return {{"message", message},
                {"add_time", addTime},
                {"type", storingType(name)},
                {"send_session_id", writer().sessionId()}};
    }
    RoomMember& writer() {
        if (!writer_) {
            writer_ = std::make_unique<RoomMember>(service->rooms(), kRoom, 1, "t");
            EXPECT_TRUE(runUntil([&] {
                auto users = OrviSDKManager::getUserManager();
                return users && users->seenUser(writer_->sessionId());
            }));
        }
        return *writer_;
    }
    std::unique_ptr<RoomMember> writer_;

    // The method names of the controller's method-trace records, in order.
    static std::vector<std::string> marks(const FollowerInteractiveViewController& room) {
        const std::string head = "MARK: -[" + room.className() + " ";
        std::vector<std::string> out;
        for (const auto& text : recordsOf(643))
            if (text.starts_with(head)) out.push_back(text.substr(head.size(), text.find(']') - head.size()));
        return out;
    }
    // The stage and replay steps among them.
    static std::vector<std::string> steps(const FollowerInteractiveViewController& room) {
        static const std::set<std::string> kSteps = {"loginSuccess:", "synSnapShot:", "synPlayStreams",
                                                     "publish", "stopPublish"};
        std::vector<std::string> out;
        for (auto& name : marks(room))
            if (kSteps.contains(name)) out.push_back(name);
        return out;
    }
};

}  // namespace orvi::test
