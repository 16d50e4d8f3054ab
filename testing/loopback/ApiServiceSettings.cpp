// The settings routes of the loopback API service: the password change, the lowest accepted
// build, and the app store's lookup of the app.
#include "testing/loopback/ApiService.h"

#include <algorithm>
#include <regex>

namespace orvi::loopback {

// Shared with the handlers of the minimum-build and store-lookup routes; `mu` guards every field,
// as a setter may run during a request.
struct ApiService::SettingsScript {
    std::mutex mu;
    platform::Json minBuildReply = {{"errorcode", 0}, {"errormsg", "ok"}, {"version_min_code", 0}};
    bool minBuildSilent = false;
    std::map<std::string, platform::Json> storeEntries;  // app id → entries
    std::optional<std::string> lookupBody;
};

namespace {
// A missing key or a value that is no string reads as empty; a number is not converted.
std::string settingsText(const platform::Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Reply settingsAnswer(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}
}  // namespace

void ApiService::serveSettings() {
    settingsScript_ = std::make_shared<SettingsScript>();
    server_.on("POST", kUpdatePasswordPath, [table = table_](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        const std::string token = settingsText(body, "user_token");
        const std::string fresh = settingsText(body, "user_new_password");
        std::lock_guard lock(table->mu);
        // Without the check an empty token would match an account whose own token is empty.
        auto it = std::find_if(table->accounts.begin(), table->accounts.end(),
                               [&](const Account& a) { return !token.empty() && a.token == token; });
        if (it == table->accounts.end()) return settingsAnswer(4, "账号不存在");
        static const std::regex rule("^[0-9a-zA-Z]{6,18}$");
        // The new password is checked before the old one, so a bad new one answers 3 even when the
        // old is wrong too: "abc12" is too short, "abc123" passes, "abc_123" has a character
        // outside the rule.
        if (!std::regex_match(fresh, rule)) return settingsAnswer(3, "参数错误");
        // With a flag of "0" the old password is not asked for; the change sets the flag to "1",
        // so the next one needs it.
        if (it->flagPassword != "0" && settingsText(body, "user_password") != it->password)
            return settingsAnswer(2, "原密码错误");
        it->password = fresh;
        it->flagPassword = "1";
        return settingsAnswer(0, "ok");
    });
    server_.on("POST", kMinBuildPath, [script = settingsScript_](const RecordedRequest&) {
        std::lock_guard lock(script->mu);
        auto reply = Reply::json(script->minBuildReply);
        // The server waits out the delay after this handler has returned, so the lock is not held
        // meanwhile.
        if (script->minBuildSilent) reply.delaySeconds = 24 * 3600;  // cut short when the server stops
        return reply;
    });
    server_.on("GET", kStoreLookupPath, [script = settingsScript_](const RecordedRequest& request) {
        std::lock_guard lock(script->mu);
        // A scripted body answers every id, whatever entries are set.
        if (script->lookupBody) return Reply::text(*script->lookupBody, "text/javascript");
        auto it = script->storeEntries.find(request.queryValue("id"));
        // An unknown id gives a count of 0 and an empty list, the same as an id set to [].
        platform::Json entries = it != script->storeEntries.end() ? it->second : platform::Json::array();
        return Reply::json({{"resultCount", entries.size()}, {"results", entries}});
    });
}

// Replaces the whole reply, so the default's fields are gone unless given again.
void ApiService::setMinBuildReply(platform::Json reply) {
    std::lock_guard lock(settingsScript_->mu);
    settingsScript_->minBuildReply = std::move(reply);
}

void ApiService::setMinBuildSilent(bool silent) {
    std::lock_guard lock(settingsScript_->mu);
    settingsScript_->minBuildSilent = silent;
}

void ApiService::setStoreEntries(const std::string& appId, platform::Json entries) {
    std::lock_guard lock(settingsScript_->mu);
    settingsScript_->storeEntries[appId] = std::move(entries);
}

void ApiService::setStoreLookupBody(std::optional<std::string> body) {
    std::lock_guard lock(settingsScript_->mu);
    settingsScript_->lookupBody = std::move(body);
}

std::string ApiService::storeLookupUrl() const {
    return baseUrl() + kStoreLookupPath;
}

}  // namespace orvi::loopback
