// What the room controller tests share: the signed-in session they enter with, and a loopback room
// with media servers, a refusing log collector, Wi-Fi, granted camera and microphone, a key window
// with a root screen that presents the controller, and shortened media and leave bounds.
#pragma once

#include "foundation/session/RootClass.h"
#include "live/room/OVVideoMoveModel.h"
#include "live/room/RoomControllerRegistry.h"
#include "live/room/RoomTimings.h"
#include "media/MediaTimings.h"
#include "media/V3_MediaManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/json/Json.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/Room.h"
#include "testing/Fixtures.h"
#include "testing/loopback/LogCollector.h"
#include "testing/loopback/MediaService.h"
#include "testing/loopback/RoomLogin.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

// The session the room tests sign in with: user 42 "Ann" on device "device-7".
inline RootClass roomTestSession() {
    RootClass session;
    session.token = "session-token-1";
    session.device = "device-7";
    session.user = OVUser{};
    session.user->userId = 42;
    session.user->userNickname = "Ann";
    return session;
}

inline std::string documentPath(const std::string& name) {
    return platform::documentsDirectory() + "/" + name;
}

// The messages of the "General.log" records of one type, in order.
inline std::vector<std::string> recordsOf(int type) {
    std::vector<std::string> out;
    std::ifstream in(documentPath("General.log"));
    for (std::string line; std::getline(in, line);) {
        auto r = platform::Json::parse(line);
        if (r["type"] == type) out.push_back(r["msg"].get<std::string>());
    }
    return out;
}

// The classroom message push of the signalling service, as a driven member receives it.
inline constexpr uint8_t kRpcPush = 104;

// A role controller that counts its room logins.
template <class Base>
class Counted : public Base {
public:
    using Base::Base;
    void loginSuccess(const std::optional<Room>& room) override {
        Base::loginSuccess(room);
        ++logins;
    }
    int logins = 0;
};

class LiveRoomTest : public RoomTest {
protected:
    // What a role's controller starts from in the test room ("Physics", alias "A7").
    static RoomControllerStart roleStart(int64_t role) {
        RoomControllerStart s;
        s.role = role;
        s.roomModel.room_id = kRoom;
        s.roomModel.room_name = "Physics";
        s.roomModel.room_alias = "A7";
        return s;
    }

    void SetUp() override {
        RoomTest::SetUp();
        // Room tests move the virtual clock by seconds while the link's heartbeats and their answers
        // travel in real time; its watchdog reads the virtual clock, and on a loaded machine an answer
        // can come after a move. No link is lost here (TCP losses close the socket, which needs no
        // watchdog); a test that wants the watchdog sets its own.
        auto sdk = SdkTimings::current();
        sdk.watchdogSeconds = 600;
        SdkTimings::set(sdk);
        loopback::MediaService::useTestKey();
        auto& settings = platform::Settings::shared();
        settings.set("media", "ipv6ProbeHost", "");
        settings.set("log", "pingHost", "127.0.0.1");
        MediaTimings media;
        media.requestLifetimeSeconds = 0.5;
        media.replyWaitSeconds = 0.5;
        media.keepAliveIntervalSeconds = 0.1;
        MediaTimings::set(media);
        RoomTimings room;
        // Instrumented builds stop the media engine many times slower.
        room.leaveStepBoundSeconds = loopback::kThreadSanitizer ? 10.0 : 2.0;
        RoomTimings::set(room);
        servers = std::make_unique<loopback::MediaService>(
            loopback::MediaService::Options{.ipv6 = false, .servers = 1});
        OrviSDK::setMediaServerGroupUrl(servers->lookupUrl());
        collector = std::make_unique<loopback::LogCollector>();
        collector->useAsCollector();
        // Refused uploads keep every record in the files.
        collector->setMode(loopback::LogCollector::Mode::Refuse);
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        using platform::CaptureAccess;
        CaptureAccess::reset();
        CaptureAccess::setAuthorizationStatus(platform::CaptureMediaType::Video,
                                              platform::CaptureAuthorizationStatus::Authorized);
        CaptureAccess::setAuthorizationStatus(platform::CaptureMediaType::Audio,
                                              platform::CaptureAuthorizationStatus::Authorized);
        for (const char* f : {"General.log", "sdkLog.log"}) std::filesystem::remove(documentPath(f));
        window->makeKeyAndVisible();
        window->setRootViewController(screen);
    }
    void TearDown() override {
        if (auto media = std::dynamic_pointer_cast<V3_MediaManager>(OrviSDKManager::getMediaManager())) {
            media->destroy();
            runUntil([&] { return !media->isEngineRunning(); }, 10);
        }
        servers.reset();
        MediaTimings::reset();
        RoomTimings::reset();
        platform::CaptureAccess::reset();
        RootClass::deleteRoot();
        platform::Settings::shared().clearOverrides();
        RoomTest::TearDown();
    }

    std::unique_ptr<loopback::MediaService> servers;
    std::unique_ptr<loopback::LogCollector> collector;
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
};

// A tile's record for a free place (300, 120, 160 × 90) in a main view of `parent` size.
inline OVVideoMoveModel freeTilePlace(const std::string& streamKey, platform::Size parent) {
    OVVideoMoveModel place;
    place.ID = streamKey;
    place.type = 1;
    place.valid = true;
    place.x = 300;
    place.y = 120;
    place.width = 160;
    place.height = 90;
    place.pWidth = static_cast<int32_t>(parent.width);
    place.pHeight = static_cast<int32_t>(parent.height);
    return place;
}

}  // namespace orvi::test
