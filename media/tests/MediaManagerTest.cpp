// The media session's registry slots, namespace, version and the user id the connect step sets.
#include "media/V3_MediaManager.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/SignalService.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using orvi::loopback::runUntil;
using orvi::loopback::SignalService;

// The tests drive the SDK through its static entry points and inspect the media session that init
// leaves in OrviSDKManager. That state is process-wide and would carry over from one test to the
// next, so the fixture clears it after each. Only the connect test needs a peer: it starts a
// loopback signal service and gives the SDK its group URL before calling init.
constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";

class MediaManagerTest : public ::testing::Test {
protected:
    // Disconnecting comes first, while the registry can still hand out the connect manager; the
    // shared objects are reset only afterwards.
    void TearDown() override {
        if (auto connect = OrviSDKManager::getConnectManager()) connect->disconnect();
        OrviSDkPluginSignal::sharedInstance().resetForTesting();
        V3_NetManager::sharedInstance().resetForTesting();
        OrviSDK::resetForTesting();
    }
};

TEST_F(MediaManagerTest, InitFillsBothMediaSlotsWithOneSessionOnlyForVersion3) {
    OrviSDK::init(kAppKey, 2);
    EXPECT_EQ(OrviSDKManager::getMediaManager(), nullptr);
    EXPECT_EQ(OrviSDKManager::getSecretMediaManager(), nullptr);

    OrviSDK::init(kAppKey, 3);
    auto media = OrviSDKManager::getMediaManager();
    auto secret = OrviSDKManager::getSecretMediaManager();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(secret, nullptr);
    // Both pointers are cast to the concrete class, so the check compares the address of one
    // object whatever interface each slot exposes.
    EXPECT_EQ(dynamic_cast<V3_MediaManager*>(media.get()), dynamic_cast<V3_MediaManager*>(secret.get()));

    OrviSDK::init(kAppKey, 3);  // a new session each time
    // The test's own shared pointer keeps the earlier session alive, so the new one cannot reuse
    // its address and compare equal by chance.
    EXPECT_NE(OrviSDKManager::getMediaManager(), media);
}

TEST_F(MediaManagerTest, NamespaceDefaultsToOrviAndVersionIsEmptyWithoutEngine) {
    OrviSDK::init(kAppKey, 3);
    auto media = OrviSDKManager::getMediaManager();
    EXPECT_EQ(media->getNamespace(), "orvi");
    EXPECT_EQ(media->getVersion(), "");
    // The session fetched before this call reports the new name too, without another init.
    OrviSDK::setMediaServerNamespace("school");
    EXPECT_EQ(media->getNamespace(), "school");
}

TEST_F(MediaManagerTest, EveryConnectSetsTheEngineUserIdAlsoWhenRefused) {
    SignalService service({.candidates = 1, .kcp = false});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    OrviSDK::init(kAppKey, 3);
    auto media = std::dynamic_pointer_cast<V3_MediaManager>(OrviSDKManager::getMediaManager());
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->getUserId(), "");

    auto connect = OrviSDKManager::getConnectManager();
    int successes = 0;
    connect->connect("user-1", "", Receipt<>::init([&] { ++successes; }, {}));
    // Checked before runUntil waits for success: the id is already in place when connect returns.
    EXPECT_EQ(media->getUserId(), fmt::format("{} user-1 4", kAppKey));
    ASSERT_TRUE(runUntil([&] { return successes == 1; }, 10.0));

    std::string error;
    connect->connect("user-2", "", Receipt<>::init({}, [&](const std::string& e) { error = e; }));
    ASSERT_TRUE(runUntil([&] { return !error.empty(); }));
    EXPECT_NE(error.find("不能重复连接"), std::string::npos);
    // The session of user-1 was up, yet the refused call has replaced its id.
    EXPECT_EQ(media->getUserId(), fmt::format("{} user-2 4", kAppKey));
}

}  // namespace
