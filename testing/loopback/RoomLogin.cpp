/*
 * Puts the client SDK's room managers to work against a signalling service running in the same
 * process. RoomTest prepares the SDK first, then starts the service and hands its group URL to the
 * SDK; a test then connects and logs in, in that order. RoomMember skips the network: it registers
 * directly with the service's rooms and records its pushes in an inbox shared with the delivery
 * callback. Waiting goes through runUntil.
 */
#include "testing/loopback/RoomLogin.h"

#include "platform/net/Reachability.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "testing/Fixtures.h"

#include <chrono>

namespace orvi::test {

bool runUntil(const std::function<bool()>& done, double seconds) {
    return loopback::runUntil(done, seconds);
}

// 0 stands for a missing error, for plain text and for JSON without an errorcode alike, so it does
// not prove success.
int sdkErrorCode(const std::optional<std::string>& error) {
    auto json = JsonUtils::getDictionaryByJsonString(error.value_or(""));
    return json && json->is_object() ? json->value("errorcode", 0) : 0;
}

// Plain text is its own message: "timeout" gives "timeout" here and 0 from sdkErrorCode. A JSON
// object without errormsg gives "".
std::string sdkErrorMessage(const std::optional<std::string>& error) {
    auto json = JsonUtils::getDictionaryByJsonString(error.value_or(""));
    return json && json->is_object() ? json->value("errormsg", "") : error.value_or("");
}

std::string userExtend(int role, const std::string& userId, const std::string& nickname) {
    platform::Json extend = {
        {"sdk", "4"},
        {"role", role},
        {"user_id", userId},
        {"user_nickname", nickname},
        {"privilege", {{"person_mute", 0}, {"person_authorization", 0}, {"person_cup", 0}, {"speak", 0}}}};
    return extend.dump();
}

struct RoomMember::Inbox {
    mutable std::mutex mu;
    std::vector<std::pair<uint8_t, platform::Json>> pushes;
};

RoomMember::RoomMember(loopback::SignalRooms& rooms, const std::string& roomId, int role,
                       const std::string& userId)
    : rooms_(rooms), inbox_(std::make_shared<Inbox>()) {
    // The callback stays registered with the rooms after this object is gone; holding the inbox
    // weakly lets late pushes be dropped.
    std::weak_ptr<Inbox> weak = inbox_;
    // Runs while the rooms hold their lock, so it only records the push and returns.
    member_ = rooms_.addMember([weak](uint8_t type, const std::string& body) {
        auto inbox = weak.lock();
        if (!inbox) return;
        std::lock_guard lock(inbox->mu);
        // A body that does not parse is kept as null, so counts by type still include the push.
        inbox->pushes.emplace_back(type, platform::parseJson(body).valueOr(platform::Json()));
    });
    auto reply = call("room/user/add.do",
                      {{"room_sdk_id", roomId}, {"user_extend", userExtend(role, userId, userId)}});
    EXPECT_EQ(reply.value("errorcode", -1), 0) << reply.dump();
}

platform::Json RoomMember::call(const std::string& path, platform::Json body) {
    body["session_token"] = member_.token;
    return rooms_.call(path, body);
}

std::vector<platform::Json> RoomMember::received(uint8_t type) const {
    std::lock_guard lock(inbox_->mu);
    std::vector<platform::Json> out;
    for (const auto& [t, body] : inbox_->pushes) {
        if (t == type) out.push_back(body);
    }
    return out;
}

// Counts from the member's creation, not from this call: to wait for one more push, pass the
// number already received plus one.
bool RoomMember::waitFor(uint8_t type, std::size_t count, double seconds) const {
    return runUntil([&] { return received(type).size() >= count; }, seconds);
}

void RoomTest::SetUp() {
    SdkTimings timings;
    // Heartbeats keep an idle link alive; the watchdog finds a silent one (a restarted KCP server).
    timings.heartbeatSeconds = 0.3;
    // Several times the heartbeat interval (2.0 against 0.3 seconds), so one late heartbeat does
    // not look like a dead link.
    timings.watchdogSeconds = 2.0;
    timings.watchdogTickSeconds = 0.05;
    timings.switchProtocolSeconds = 0.3;
    timings.connectBoundSeconds = kWaitSeconds;
    SdkTimings::set(timings);
    OrviSDK::udp(udp());
    OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
    connectManager = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
    users = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
    service = std::make_unique<loopback::SignalService>(loopback::SignalService::Options{.candidates = 1});
    // Has to precede connect(), which would otherwise not know this test's service.
    OrviSDK::setSingalServerGroupUrl(service->groupUrl());
}

void RoomTest::TearDown() {
    // The client disconnects while its service still exists; the shared SDK state is reset so that
    // nothing carries over into the next test.
    connectManager->disconnect();
    OrviSDkPluginSignal::sharedInstance().resetForTesting();
    V3_NetManager::sharedInstance().resetForTesting();
    platform::Reachability::shared().clearInjection();
    service.reset();
    OrviSDK::resetForTesting();
    SdkTimings::reset();
}

bool RoomTest::connect() {
    Outcome out;
    connectManager->connect("user-me", "", out.receipt());
    return out.wait();
}

std::optional<Room> RoomTest::login(int role, const std::string& userId) {
    Outcome<Room> out;
    users->login(kRoom, userExtend(role, userId), out.receipt());
    if (!out.wait()) {
        // No error text means that the wait ran out before either completion was called.
        ADD_FAILURE() << "room login failed: " << out.error.value_or("(no answer)");
        return std::nullopt;
    }
    return *out.value;
}

std::string RoomTest::ownSessionId() const {
    auto session = connectManager->getSession();
    return session ? session->session_id : std::string();
}

std::optional<loopback::SignalServer::Connection> RoomTest::ownConnection() const {
    // Index 0 is the only server, as SetUp asks for one candidate.
    for (const auto& c : service->signal(0)->connections()) {
        if (c.sessionId == ownSessionId()) return c;
    }
    return std::nullopt;
}

}  // namespace orvi::test
