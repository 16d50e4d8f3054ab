// The API service's profile routes (ApiService.h, "Profile").
#include "testing/loopback/ApiService.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace orvi::loopback {

namespace {

// A missing, unparsable or non-object body becomes an empty object, so the handlers can call
// find() on the result without further checks.
platform::Json profileBody(const RecordedRequest& request) {
    auto body = request.json();
    return body && body->is_object() ? *body : platform::Json::object();
}

// An absent key, a value that is not text and an empty text all come back as "", so callers cannot
// tell them apart and treat them as not given.
std::string profileText(const platform::Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Reply profileReply(int64_t code, const char* message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

}  // namespace

// Holds memberships and the scripted refusal; the accounts themselves live in table_ under another
// mutex. The handlers do not hold both mutexes at once, which leaves no lock order to keep.
struct ApiService::ProfileStore {
    std::mutex mu;
    std::map<std::string, Membership> members;  // by user id
    // 0 means no refusal. The update-info route is the one that reads it.
    int64_t refusalCode = 0;
    std::string refusalMessage;
};

// Without a value the entry is erased, and the member route then answers 2 for this user.
void ApiService::setMembership(const std::string& userId, std::optional<Membership> membership) {
    std::lock_guard lock(profileStore_->mu);
    if (membership) {
        profileStore_->members[userId] = *membership;
    } else {
        profileStore_->members.erase(userId);
    }
}

void ApiService::refuseProfileWrites(int64_t errorcode, std::string message) {
    std::lock_guard lock(profileStore_->mu);
    profileStore_->refusalCode = errorcode;
    profileStore_->refusalMessage = std::move(message);
}

// Returns a copy made under the lock, so later profile writes do not show in it.
std::optional<ApiService::Account> ApiService::accountWithId(const std::string& userId) const {
    std::lock_guard lock(table_->mu);
    for (const auto& a : table_->accounts)
        if (a.userId == userId) return a;
    return std::nullopt;
}

// A flat list in which parent_id links the levels and 0 marks the top: 440305 leads to 440300,
// then to 440000, then to 0. Each parent stands before its children, so a reader can build the
// tree in one pass.
platform::Json ApiService::defaultAreas() {
    const struct {
        int64_t id, parent;
        const char* name;
    } areas[] = {
        {110000, 0, "北京市"},      {110100, 110000, "北京市"}, {110101, 110100, "东城区"},
        {110105, 110100, "朝阳区"}, {440000, 0, "广东省"},      {440100, 440000, "广州市"},
        {440106, 440100, "天河区"}, {440300, 440000, "深圳市"}, {440305, 440300, "南山区"},
        {330000, 0, "浙江省"},      {330100, 330000, "杭州市"}, {330106, 330100, "西湖区"},
    };
    auto list = platform::Json::array();
    for (const auto& a : areas) list.push_back({{"id", a.id}, {"parent_id", a.parent}, {"name", a.name}});
    return list;
}

// An unknown user and an account without extends both give an empty text.
std::string ApiService::userExtends(const std::string& userId) const {
    std::lock_guard lock(table_->mu);
    for (const auto& a : table_->accounts)
        if (a.userId == userId) return a.userExtends;
    return {};
}

void ApiService::serveProfile() {
    server_.on("POST", kOpenWindowPath, [table = table_](const RecordedRequest& request) {
        const auto body = profileBody(request);
        const std::string token = profileText(body, "user_token");
        const auto flag = body.find("window_flag");
        // Held from the search to the write, because the extends text is read, changed and written
        // back; a write in between would be lost.
        std::lock_guard lock(table->mu);
        auto it = std::find_if(table->accounts.begin(), table->accounts.end(),
                               [&](const Account& a) { return !token.empty() && a.token == token; });
        if (it == table->accounts.end()) return profileReply(4, "账号不存在");
        // Accepts the JSON integers 0 and 1; true, "1" and 1.0 are refused. An unknown account has
        // been answered before this.
        if (flag == body.end() || !flag->is_number_integer() || (*flag != 0 && *flag != 1))
            return profileReply(3, "参数错误");
        // The extends are stored as text, so the flag is merged into the parsed object and other
        // keys survive: {"a":1} with flag 1 becomes {"a":1,"window_flag":1}. Text that is not a
        // JSON object is replaced by a new object.
        auto record = platform::parseJson(it->userExtends, {.logErrors = false}).valueOr(platform::Json());
        if (!record.is_object()) record = platform::Json::object();
        record["window_flag"] = *flag;
        it->userExtends = record.dump();
        return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
    });

    // Gives the user id by value and drops the table lock on return, so a handler can lock its own
    // store afterwards. An empty token matches no account.
    const auto userOf = [table = table_](const platform::Json& body) {
        const std::string token = profileText(body, "user_token");
        std::lock_guard lock(table->mu);
        for (const auto& a : table->accounts)
            if (!token.empty() && a.token == token) return a.userId;
        return std::string();
    };
    server_.on("POST", kChangeAuthTypePath,
               [userOf, certifications = certifications_](const RecordedRequest& request) mutable {
                   const auto body = profileBody(request);
                   const std::string user = userOf(body);
                   if (user.empty()) return profileReply(4, "账号不存在");
                   const std::string name = profileText(body, "organization_name");
                   if (name.empty()) return profileReply(3, "参数错误");
                   // Starts from the user's existing record, so fields not set below are kept.
                   auto record = certifications.record(user).value_or(platform::Json::object());
                   record["organizationName"] = name;
                   record["authType"] = 2;
                   // The same state is given twice, as text in the record and as a number to
                   // setState(); a change to one needs the other.
                   record["authStateId"] = "1";
                   certifications.setRecord(user, std::move(record));
                   certifications.setState(user, 1);
                   return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
               });

    // Must come before the two routes below that capture profileStore_: they copy the pointer when
    // they are registered and would otherwise hold the previous one.
    profileStore_ = std::make_shared<ProfileStore>();
    server_.on("POST", kMemberPath, [userOf, store = profileStore_](const RecordedRequest& request) {
        const std::string user = userOf(profileBody(request));
        if (user.empty()) return profileReply(4, "账号不存在");
        std::lock_guard lock(store->mu);
        auto it = store->members.find(user);
        if (it == store->members.end()) return profileReply(2, "不是会员");
        return Reply::json(
            {{"errorcode", 0},
             {"errormsg", "ok"},
             {"data", {{"member_id", it->second.memberId}, {"expire_time", it->second.expireTime}}}});
    });

    server_.on(
        "POST", kUpdateInfoPath, [table = table_, store = profileStore_](const RecordedRequest& request) {
            const auto body = profileBody(request);
            {
                // The refusal is tested before the token, so it also answers an unknown caller.
                // The block ends the lock before the table is locked.
                std::lock_guard lock(store->mu);
                if (store->refusalCode != 0)
                    return profileReply(store->refusalCode, store->refusalMessage.c_str());
            }
            const std::string token = profileText(body, "user_token");
            std::lock_guard lock(table->mu);
            auto it = std::find_if(table->accounts.begin(), table->accounts.end(),
                                   [&](const Account& a) { return !token.empty() && a.token == token; });
            if (it == table->accounts.end()) return profileReply(4, "账号不存在");
            // Pairs request keys with the Account members they set. The order matters, because the
            // loop below stops at the first key it can use.
            const std::pair<const char*, std::string Account::*> fields[] = {
                {"user_avatar_url", &Account::avatarUrl}, {"user_nickname", &Account::nickname},
                {"user_sex_id", &Account::sexId},         {"user_area_id", &Account::areaId},
                {"user_extends", &Account::userExtends},
            };
            // One request changes one field: a body with both user_nickname and user_sex_id
            // changes the nickname alone.
            for (const auto& [key, field] : fields) {
                auto value = body.find(key);
                // A value that is not text counts as absent, so a numeric user_sex_id on its own
                // ends in the parameter refusal. An empty text is accepted and clears the field.
                if (value == body.end() || !value->is_string()) continue;
                (*it).*field = value->get<std::string>();
                return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
            }
            return profileReply(3, "参数错误");
        });

    server_.on("POST", kConfigSelectPath, [userOf](const RecordedRequest& request) {
        const auto body = profileBody(request);
        if (userOf(body).empty()) return profileReply(4, "账号不存在");
        // The type has to be the text "2"; a JSON number reads as "" and is refused.
        if (profileText(body, "type") != "2") return profileReply(3, "参数错误");
        return Reply::json(defaultAreas());
    });
}

}  // namespace orvi::loopback
