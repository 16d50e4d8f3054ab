// The room managers against the loopback signalling service: a connected and logged-in client,
// extra members driven from inside the service, and completions that record what they got.
#pragma once

#include "platform/json/Json.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_UserManager.h"
#include "testing/loopback/SignalService.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvi::test {

// How long the room tests wait for an event: generous, since a sanitizer build on a busy machine
// runs many times slower (a passing test does not wait for it).
inline constexpr double kWaitSeconds = 30.0;

// Pumps the main loop until `done()` holds or the time is up; done().
bool runUntil(const std::function<bool()>& done, double seconds = kWaitSeconds);

// The error's SDK code and message (errorcode, errormsg); 0 and the text when not SDK JSON.
int sdkErrorCode(const std::optional<std::string>& error);
std::string sdkErrorMessage(const std::optional<std::string>& error);

// A completion that keeps its one result: what a request of T answers (an empty mark for a
// request that answers nothing), or its error.
template <class T = void>
struct Outcome {
    std::optional<typename Receipt<T>::Value> value;
    std::optional<std::string> error;
    std::shared_ptr<Receipt<T>> receipt() {
        auto failed = [this](const std::string& e) { error = e; };
        if constexpr (std::is_void_v<T>) {
            return Receipt<T>::init([this] { value.emplace(); }, failed);
        } else {
            return Receipt<T>::init([this](const T& v) { value = v; }, failed);
        }
    }
    bool done() const { return value || error; }
    // Waits (pumping the main loop) for the result; true for a success.
    bool wait(double seconds = kWaitSeconds) {
        runUntil([&] { return done(); }, seconds);
        return value.has_value();
    }
    int errorCode() const { return sdkErrorCode(error); }
    std::string errorMessage() const { return sdkErrorMessage(error); }
};

// A receipt of T that reports to `to`, its success as one of nothing: for tables of requests that
// answer different things and are only checked for how they end.
template <class T>
std::shared_ptr<Receipt<T>> reporting(const std::shared_ptr<Receipt<>>& to) {
    return Receipt<T>::init([to](const T&) { to->onSuccess(); },
                            [to](const std::string& e) { to->onError(e); });
}

// The user_extend text of a member of that role.
std::string userExtend(int role, const std::string& userId, const std::string& nickname = "n");

// A member driven from inside the service: its pushes, and calls with its token.
class RoomMember {
public:
    RoomMember(loopback::SignalRooms& rooms, const std::string& roomId, int role, const std::string& userId);
    const std::string& sessionId() const { return member_.sessionId; }
    platform::Json call(const std::string& path, platform::Json body);
    // Pushes of that type received so far (bodies parsed).
    std::vector<platform::Json> received(uint8_t type) const;
    // Pumps the main loop until `count` pushes of that type arrived.
    bool waitFor(uint8_t type, std::size_t count, double seconds = kWaitSeconds) const;

private:
    loopback::SignalRooms& rooms_;
    loopback::SignalRooms::Member member_;
    struct Inbox;
    std::shared_ptr<Inbox> inbox_;
};

class RoomTest : public ::testing::TestWithParam<loopback::SignalTransport> {
protected:
    static constexpr const char* kRoom = "room-1";
    void SetUp() override;
    void TearDown() override;

    bool udp() const { return GetParam() == loopback::SignalTransport::Kcp; }
    // Connects the client; false when it failed.
    bool connect();
    // Logs the client into kRoom as that role; the Room, or nothing (with a test failure).
    std::optional<Room> login(int role = 2, const std::string& userId = "me");
    std::string ownSessionId() const;
    // The client's connection on the server.
    std::optional<loopback::SignalServer::Connection> ownConnection() const;

    std::unique_ptr<loopback::SignalService> service;
    std::shared_ptr<V3_ConnectManager> connectManager;
    std::shared_ptr<V3_UserManager> users;
};

}  // namespace orvi::test
