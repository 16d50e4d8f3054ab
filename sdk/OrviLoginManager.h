// Sign-in, sign-out, room lookup, role and the room logins, made through the business POST
// (BasePost) to the endpoints of OVApiManager. Blocks run on the main thread with (reply, none)
// or (none, error); callers judge "errorcode" themselves. The kept token, device and user record
// are used by the room logins; a sign-in with errorcode 0 sets token and record, a sign-out
// clears all three after its block (also when it failed). The fields are guarded by a lock.
#pragma once

#include "platform/core/OpStatus.h"
#include "sdk/OrviSysUserModel.h"
#include "sdk/v3/manager/NSObject+BasePost.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class OrviLoginManager {
public:
    using Block = BasePost::Block;

    static OrviLoginManager& sharedInstance();

    std::optional<std::string> device() const;
    void setDevice(std::optional<std::string> device);
    std::optional<std::string> token() const;
    void setToken(std::optional<std::string> token);
    std::optional<OrviSysUserModel> orviUserModel() const;
    void setOrviUserModel(std::optional<OrviSysUserModel> model);

    // A failed sign-in is logged (warn) with the URL and its cause; the block hears of it as before.
    void loginOrviUserSystem(const std::string& phone, const std::string& pwd, const std::string& device,
                             Block block);
    // Whether a sign-in reply is a success, and, for people, why not: the transport's cause
    // (refused, timed out, unknown host, TLS) with its detail, an unreadable reply, or the
    // service's errormsg and errorcode.
    static platform::OpStatus signInStatus(const std::optional<platform::Json>& reply,
                                           const std::optional<platform::NetError>& error);
    void logoutOrviUserSystem(const std::optional<std::string>& device,
                              const std::optional<std::string>& token, Block block);
    void getRoomRoleWithRoomID(const std::string& roomId, const std::optional<std::string>& token,
                               const std::optional<std::string>& device, Block block);
    void getRoomInfo(const std::string& alias, int64_t type, const std::optional<std::string>& device,
                     const std::optional<std::string>& token, Block block);
    void getRoomInfo(const std::string& alias, Block block);

    // Room logins by encryption code: 0 open, 1 class password, 2 white list, 3 call-back (app
    // URL), 4 paid course.
    void loginRoomWithRoomID(const std::string& roomId, Block block);
    void loginRoomWithRoomID(const std::string& roomId, const std::string& pwd, Block block);
    void loginWhiteListRoomWithRoomID(const std::string& roomId, const std::string& role, Block block);
    void loginCallBackRoomWithRoomID(const std::string& roomId, const std::string& loginId,
                                     const std::string& nickName, const std::string& token, int32_t role,
                                     Block block);
    void loginOrderRoomWithRoomID(const std::string& roomId, Block block);

    void resetForTesting();

private:
    OrviLoginManager() = default;
    platform::Json keptIdentity(platform::Json body) const;

    mutable std::mutex mu_;
    std::optional<std::string> device_;
    std::optional<std::string> token_;
    std::optional<OrviSysUserModel> orviUserModel_;
};
