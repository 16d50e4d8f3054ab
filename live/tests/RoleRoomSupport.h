// The role controllers' tests: a student's, assistant's or listener's room presented on the
// loopback services, with the room status answered by the loopback API service.
#pragma once

#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/tests/LiveRoomFixture.h"
#include "platform/json/Json.h"
#include "platform/net/Settings.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/OrviSDKManager.h"
#include "testing/loopback/HttpServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvi::test {

inline constexpr const char* kRoomStatusPath = "/orvi/api/course/select.do";
// Where the teacher's chat bans and room-wide switches go.
inline constexpr const char* kCourseActionPath = "/orvi/api/course/action.do";
inline constexpr uint8_t kUserChangedPush = 100;

// The texts of the HUDs shown on a view, each once, in the order they were seen. The HUDs are
// kept, so that a new one cannot take the place of one that is gone.
struct HudLog {
    std::set<std::shared_ptr<platform::ProgressHUD>> seen;
    std::vector<std::string> texts;
    std::set<std::string> ignored;  // texts not logged
    void poll(platform::View& view) {
        for (const auto& hud : platform::ProgressHUD::HUDsForView(view))
            if (seen.insert(hud).second && !ignored.contains(hud->labelText()))
                texts.push_back(hud->labelText());
    }
    // Waits for the first HUD.
    bool waitForAny(platform::View& view) {
        return runUntil([&] {
            poll(view);
            return !texts.empty();
        });
    }
};

class FollowerRoomTest : public LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(roomTestSession().saveRoot());
        api = service->http(0);
        platform::Settings::shared().set("app", "apiBaseProduction", api->baseUrl());
        answerRoomStatus(platform::Json::object());
    }

    void answerRoomStatus(const platform::Json& properties) {
        platform::Json reply = {{"errorcode", 0}};
        reply.update(properties);
        api->on("POST", kRoomStatusPath, loopback::Reply::json(reply));
    }

    // Presents the controller and waits until it is in the room and has its room status.
    template <class Controller>
    std::shared_ptr<Controller> enter(int role) {
        return enter<Controller>(roleStart(role));
    }
    template <class Controller>
    std::shared_ptr<Controller> enter(const RoomControllerStart& start) {
        auto room = std::make_shared<Controller>(start);
        screen->presentViewController(room, false);
        // Laid out before the room login answers, as a screen is on a device.
        room->view()->layoutIfNeeded();
        EXPECT_TRUE(runUntil([&] {
            auto users = OrviSDKManager::getUserManager();
            return users && users->isLogin() && room->hasEnteredRoom() &&
                   !api->requestsTo(kRoomStatusPath).empty();
        }));
        runUntil([] { return false; }, 0.1);
        room->view()->layoutIfNeeded();
        return room;
    }
    // The room controller of the follower's role (student 2, assistant 3, listener 4), entered.
    std::shared_ptr<FollowerInteractiveViewController> enterAs(
        FollowerInteractiveViewController::FollowerRole role) {
        using Role = FollowerInteractiveViewController::FollowerRole;
        switch (role) {
            case Role::Student:
                return enter<StudentInteractiveViewController>(2);
            case Role::Assistant:
                return enter<AssitantInteractiveViewController>(3);
            case Role::Listener:
                break;
        }
        return enter<ListenerInteractiveViewController>(4);
    }
    bool leave(const std::shared_ptr<InteractiveViewController>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return runUntil([&] { return done; });
    }
    // Waits until the client knows the member.
    static bool listed(const RoomMember& member) {
        return runUntil([&] {
            for (const auto& user : OrviSDKManager::getUserManager()->getUserArr())
                if (user.session_id == member.sessionId()) return true;
            return false;
        });
    }
    // The RPCs of one type the member received so far.
    static std::vector<platform::Json> rpcsOf(const RoomMember& member, int64_t type) {
        std::vector<platform::Json> out;
        for (const auto& rpc : member.received(kRpcPush))
            if (rpc.value("type", int64_t{-1}) == type) out.push_back(rpc);
        return out;
    }

    loopback::HttpServer* api = nullptr;
};

}  // namespace orvi::test
