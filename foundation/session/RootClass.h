// The signed-in session: the service token, the device id of the sign-in, a few account fields and
// the user record. Stored as the keyed archive "rootEntityArchiver" in the documents folder
// (atomic, mode 0600), read anew on every rootEntity(); no archive, or one that cannot be read,
// means that nobody is signed in. Only token, device, user and flag_password are archived.
//
// The account operations (sign-in, sign-out, one profile field) change the session and its
// archive; their completions run on the main thread. Main thread only.
#pragma once

#include "foundation/session/OVUser.h"
#include "platform/json/RecordMapper.h"
#include "platform/net/HttpTypes.h"
#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Button;
}

class RootClass {
public:
    using Text = std::optional<std::string>;

    static constexpr const char* kArchiveName = "rootEntityArchiver";
    static constexpr const char* kPhoneNumKey = "UserDefaultPhoneNum";
    static constexpr const char* kFirstLoginKey = "firstLogin5";

    Text token;
    Text device;
    Text expire;
    Text num_type;
    Text user_area_id;
    Text user_avatar_url;
    Text user_birthday;
    Text user_extends;  // {"user_intro", "window_flag"} as JSON text
    Text user_id;
    Text user_nickname;
    Text user_phone_num;
    Text user_sex_id;
    Text connect_email;
    Text flag_password;
    Text home_page_name;
    std::optional<OVUser> user;

    // ---- Storage --------------------------------------------------------------------------
    // The stored session, or nothing.
    static std::optional<RootClass> rootEntity();
    // Archives the session; false (logged) when it could not be written.
    bool saveRoot() const;
    // Removes the archive when it exists.
    static void deleteRoot();
    // Gives `session` a new user made from its own flat fields.
    static void adepte(RootClass& session);

    // The session in a sign-in reply (top-level keys by field name); nothing for a non-object.
    static std::optional<RootClass> modelWithJSON(const platform::Json& reply);
    // Dictionary form: "token", "device", "user" (the user's dictionary) and "flagPassword"; null
    // values are skipped when reading.
    static RootClass initWithDictionary(const platform::Json& dictionary);
    platform::Json toDictionary() const;
    // A copy of token, device, flag_password and user; the other fields stay empty.
    RootClass copy() const;

    static constexpr std::string_view archiveClassName = "RootClass";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    void initWithCoder(const platform::KeyedUnarchiver& coder);

    // ---- Account operations ---------------------------------------------------------------
    using SignBlock =
        std::function<void(std::optional<RootClass> session, std::optional<platform::NetError> error)>;
    using LogoutBlock = std::function<void(bool removed, std::optional<std::string> error)>;
    using ModifyBlock =
        std::function<void(std::optional<platform::Json> reply, std::optional<platform::NetError> error)>;

    // Signs in through the SDK's login manager. The button is disabled while the call runs and
    // enabled again whatever the outcome. Transport error → (nothing, error); a reply whose
    // "errorcode" is not 0 → its "errormsg" in the window HUD and (nothing, nothing); success →
    // the session (with `device`) saved, the phone number under "UserDefaultPhoneNum",
    // "firstLogin5" YES, "登录成功" in the window HUD, then (session, nothing).
    static void sign(const std::string& phone, const std::string& pwd, const std::string& device,
                     const std::shared_ptr<platform::Button>& ctrlBtn, SignBlock block);
    // Signs out at the service, then removes the archive: (YES, nothing) or (NO, the reason);
    // no completion when there was no archive.
    void logout(LogoutBlock block) const;
    // Field types of modifyInfo.
    enum ModifyType : int64_t { kAvatar = 0, kNickname = 1, kSex = 2, kArea = 3, kIntroduction = 4 };
    // Sends one profile field to the service; when the service accepts it (errorcode 0) stores it
    // in the stored session and passes (reply, nothing) on. Transport error → (nothing, error);
    // a refusal (any other reply, or none) stores nothing and passes (nothing, nothing) on.
    void modifyInfo(int64_t type, const std::string& value, ModifyBlock block) const;

    using Self = RootClass;
    static constexpr auto fields() {
        return platform::fieldList(
            ORVI_FIELD(token), ORVI_FIELD(device), ORVI_FIELD(expire), ORVI_FIELD(num_type),
            ORVI_FIELD(user_area_id), ORVI_FIELD(user_avatar_url), ORVI_FIELD(user_birthday),
            ORVI_FIELD(user_extends), ORVI_FIELD(user_id), ORVI_FIELD(user_nickname),
            ORVI_FIELD(user_phone_num), ORVI_FIELD(user_sex_id), ORVI_FIELD(connect_email),
            ORVI_FIELD(flag_password), ORVI_FIELD(home_page_name), ORVI_FIELD(user));
    }
};
