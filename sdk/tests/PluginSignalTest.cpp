// The link owner against the loopback signalling server: dispatch to the connection manager on
// the main thread, the receive watchdog on the virtual clock, and stale clients' reports dropped.
#include "platform/core/DispatchQueue.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/mm/signal/RtcSignalObserveImpl.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "testing/Fixtures.h"
#include "testing/loopback/SignalServer.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using orvi::loopback::runUntil;
using orvi::loopback::SignalServer;
using orvi::loopback::SignalTransport;

// Records what the link owner reports, and on which thread.
struct RecordingManager : SecretConnectManagerDelegate {
    // Guards what the callbacks write, since a report on a wrong thread should show up as offMain
    // and not as a race with the test's reads.
    std::mutex mu;
    std::vector<int32_t> statuses;
    std::vector<V3_SessionBean> sessions;
    int off = 0;
    // Once set it stays set, so one report off the main thread is enough to fail the check at a
    // test's end.
    bool offMain = false;

    void onSecretConnectStatusChanged(int32_t status) override {
        std::lock_guard lock(mu);
        if (!platform::DispatchQueue::main()->isCurrent()) offMain = true;
        statuses.push_back(status);
    }
    void onSecretConnectSuccess(V3_SessionBean bean) override {
        std::lock_guard lock(mu);
        if (!platform::DispatchQueue::main()->isCurrent()) offMain = true;
        sessions.push_back(std::move(bean));
    }
    void onSecretSessionOff() override {
        std::lock_guard lock(mu);
        ++off;
    }
    void onSecretPackageLost() override {}
    void onServerArrChanged() override {}
    void onSessionDisconnected() override {}

    // Returns a copy made under the lock, so a comparison works on a list that no callback can
    // change meanwhile.
    std::vector<int32_t> statusList() {
        std::lock_guard lock(mu);
        return statuses;
    }
    std::size_t sessionCount() {
        std::lock_guard lock(mu);
        return sessions.size();
    }
};

class PluginSignalTest : public ::testing::Test {
protected:
    // The link reports to the manager in this slot, so it has to be filled before createService;
    // otherwise the first status would have no recorder.
    void SetUp() override { OrviSDKManager::setSecretConnectManager(manager); }
    void TearDown() override {
        // The link is one shared instance and may still have a client running. It is reset before
        // the manager is taken from the slot, so it does not carry on into the next test.
        link.resetForTesting();
        OrviSDKManager::setSecretConnectManager(nullptr);
        orvi::SdkTimings::reset();
    }

    std::shared_ptr<RecordingManager> manager = std::make_shared<RecordingManager>();
    OrviSDkPluginSignal& link = OrviSDkPluginSignal::sharedInstance();
};

TEST_F(PluginSignalTest, PackagesReachTheManagerInOrderOnTheMainThread) {
    link.sendMsg("\xFC\0\0\0\0", 5);  // no client: dropped
    // The server opens no session by itself, so the two packages of type 82 pushed below are the
    // only ones the manager can count.
    SignalServer server({.kcp = false, .sessionOnConnect = false});
    link.createService(server.host(), server.tcpPort());
    ASSERT_TRUE(server.waitForConnections(1));
    const auto id = server.latest(SignalTransport::Tcp)->id;
    server.push(id, 82, std::string_view("{}"));
    server.push(id, 82, std::string_view(R"({"session_id":"s2","server_port":"8080"})"));
    server.push(id, 98, std::string_view("{}"));
    // Type 98 is pushed last and arrives as onSecretSessionOff. Since order is kept, both sessions
    // must have been delivered by the time it is seen.
    ASSERT_TRUE(runUntil([&] { return manager->off == 1; }));
    ASSERT_EQ(manager->sessionCount(), 2u);
    EXPECT_FALSE(manager->sessions[0].session_id);  // "{}": an empty record
    EXPECT_EQ(manager->sessions[1].session_id, "s2");
    // The port was sent as the text "8080"; the record holds it as a number.
    EXPECT_EQ(manager->sessions[1].server_port, 8080);
    EXPECT_FALSE(manager->offMain);
    EXPECT_EQ(manager->statusList(), std::vector<int32_t>{0});
}

TEST_F(PluginSignalTest, StaleClientReportsAreDropped) {
    SignalServer server({.kcp = false});
    link.createService(server.host(), server.tcpPort());  // generation 1
    link.createService(server.host(), server.tcpPort());  // generation 2 replaces it
    // Waits for the status 0 of the running client first, so that the count of 2 below can only be
    // reached by one of the reports made by hand.
    ASSERT_TRUE(runUntil([&] { return !manager->statusList().empty(); }));
    // Two reports with the same content, from generation 1 and generation 2. Only the current
    // generation's may pass, which adds a single -1 to the list.
    RtcSignalObserveImpl(1).OnStatus(-1, server.host(), server.tcpPort());
    RtcSignalObserveImpl(2).OnStatus(-1, server.host(), server.tcpPort());
    ASSERT_TRUE(runUntil([&] { return manager->statusList().size() == 2; }));
    // The condition is never true, so this just runs for 0.1 s and gives a wrongly accepted report
    // time to arrive.
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(manager->statusList(), (std::vector<int32_t>{0, -1}));
}

class WatchdogTest : public PluginSignalTest {};

TEST_F(WatchdogTest, SilenceOfFourteenSecondsEndsTheLinkOnce) {
    // Installed before the link is made, so that its connect time is already taken from the
    // virtual clock.
    orvi::loopback::VirtualClockScope clock;
    // No heartbeat answers and no session package: the push below is meant to be the only sign of
    // life from the server.
    SignalServer server({.kcp = false, .answerHeartbeat = false, .sessionOnConnect = false});
    link.createService(server.host(), server.tcpPort());
    ASSERT_TRUE(runUntil([&] { return link.hasWatchdog(); }));
    ASSERT_EQ(manager->statusList(), std::vector<int32_t>{0});
    ASSERT_TRUE(server.waitForConnections(1));  // the client may be connected before the server accepted

    clock.advance(13.0);
    server.push(server.latest(SignalTransport::Tcp)->id, 99, std::string_view(R"({"num":1})"));
    // The link must have noted the package before time moves on. Otherwise the next 13 s would add
    // up with the first to 26 s since the connection, and the watchdog would fire.
    ASSERT_TRUE(runUntil([&] { return link.lastPackageTime() > link.lastConnectTime(); }));
    clock.advance(13.0);  // 13 s after the package: still up
    EXPECT_EQ(manager->statusList(), std::vector<int32_t>{0});
    EXPECT_TRUE(link.hasWatchdog());
    // 13 + 1.5 = 14.5 s since the package, now past the 14.
    clock.advance(1.5);
    ASSERT_TRUE(runUntil([&] { return manager->statusList().size() == 2; }));
    EXPECT_EQ(manager->statusList(), (std::vector<int32_t>{0, -1}));
    EXPECT_FALSE(link.hasWatchdog());
    clock.advance(5.0);
    EXPECT_EQ(manager->statusList().size(), 2u);  // no further tick
    EXPECT_FALSE(manager->offMain);
}

TEST_F(WatchdogTest, ReconnectServiceStopsTheClientAndReportsLoss) {
    SignalServer server({.kcp = false});
    link.createService(server.host(), server.tcpPort());
    ASSERT_TRUE(runUntil([&] { return link.hasWatchdog(); }));
    link.reconnectService();
    // Checked without waiting: the client is gone and the -1 reported by the time reconnectService
    // returns.
    EXPECT_FALSE(link.hasClient());
    EXPECT_EQ(manager->statusList(), (std::vector<int32_t>{0, -1}));
}

}  // namespace
