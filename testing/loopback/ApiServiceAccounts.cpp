// The account routes of the loopback API service: SMS codes, registration, password reset, and
// the session reply the sign-in answers with.
#include "testing/loopback/ApiService.h"

#include <algorithm>
#include <fmt/format.h>
#include <random>

namespace orvi::loopback {

// Serves the send-code, registration and password-reset routes, and lets callers fix, read or
// refuse the SMS codes behind them. A code request files one code per phone and function;
// registration and reset consume it, then add or change an entry in the account table. Handlers
// and setters share this struct through smsCodes_ under its own mutex, while accounts sit in
// table_ under another. serveAccounts creates the struct, so it has to run before any call that
// fixes, refuses or reads codes.
struct ApiService::SmsCodes {
    std::mutex mu;
    std::map<std::pair<std::string, std::string>, std::string> last;  // (phone, function) → code
    std::string fixed;
    // Zero lets codes be issued; any other value becomes the errorcode of every code request.
    int64_t refusal = 0;
    std::string refusalMessage;
    std::mt19937 random{std::random_device{}()};
    int registered = 0;
};

namespace {
// A missing key and a value that is not a string both come back empty, so the routes check for
// emptiness alone.
std::string accountText(const platform::Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Reply accountAnswer(int64_t code, const std::string& message) {
    return Reply::json({{"errorcode", code}, {"errormsg", message}});
}

Reply accountAccepted() {
    return accountAnswer(0, "ok");
}
}  // namespace

// Takes no lock: a caller passing an entry of the shared table must hold that table's mutex or
// pass a copy.
platform::Json ApiService::sessionReply(const Account& a) {
    // The session is read from the top-level fields; the nested "user" stays for readers of the
    // SDK's user record.
    return {{"errorcode", 0},
            {"errormsg", "ok"},
            {"token", a.token},
            {"user_id", a.userId},
            {"user_nickname", a.nickname},
            {"user_phone_num", a.phone},
            {"num_type", a.numType},
            {"flag_password", a.flagPassword},
            {"user_extends", a.userExtends},
            {"user_avatar_url", a.avatarUrl},
            {"user_sex_id", a.sexId},
            {"user_area_id", a.areaId},
            {"user",
             {{"phone_num", a.phone},
              {"user_id", a.userId},
              {"user_nickname", a.nickname},
              {"user_area", "loopback"},
              {"user_room_max_user_num", "6"}}}};
}

namespace {
// Takes the code issued for (phone, function) when `code` is it: a code is good once.
bool takeCode(ApiService::SmsCodes& codes, const std::string& phone, const std::string& function,
              const std::string& code) {
    // The function is part of the key, so a code sent for "2" cannot complete a registration,
    // which looks under "1" or "4".
    auto it = codes.last.find({phone, function});
    if (code.empty() || it == codes.last.end() || it->second != code) return false;
    codes.last.erase(it);
    return true;
}
}  // namespace

// Handlers capture the shared pointers rather than the service object, so the stores live as long
// as the handlers do.
void ApiService::serveAccounts() {
    smsCodes_ = std::make_shared<SmsCodes>();
    auto hasAccount = [table = table_](const std::string& phone) {
        std::lock_guard lock(table->mu);
        return std::any_of(table->accounts.begin(), table->accounts.end(),
                           [&](const Account& a) { return a.phone == phone; });
    };
    server_.on("POST", kSendCodePath, [codes = smsCodes_, hasAccount](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        const std::string phone = accountText(body, "phone_num");
        const std::string function = accountText(body, "function_type");
        std::lock_guard lock(codes->mu);
        // The refusal comes before the parameter checks, so even a malformed request receives it.
        if (codes->refusal) return accountAnswer(codes->refusal, codes->refusalMessage);
        if (phone.empty() || function.empty()) return accountAnswer(3, "参数错误");
        // Locks the account table while the code mutex is held; code holding the table mutex must
        // not then wait for the code mutex, or the two can deadlock.
        const bool known = hasAccount(phone);
        // "1" and "4" need an unused phone and "2" an existing account; any other function gets a
        // code either way.
        if ((function == "1" || function == "4") && known) return accountAnswer(6, "手机号已注册");
        if (function == "2" && !known) return accountAnswer(4, "账号不存在");
        std::string code = codes->fixed;
        // Zero padding keeps the code at six characters: a draw of 42 is sent as "000042".
        if (code.empty())
            code = fmt::format("{:06}", std::uniform_int_distribution<int>(0, 999999)(codes->random));
        // A repeated request overwrites the earlier code, so only the newest one is accepted.
        codes->last[{phone, function}] = code;
        return accountAccepted();
    });
    server_.on("POST", kRegisterPath, [codes = smsCodes_, table = table_](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        const std::string phone = accountText(body, "user_phone_num");
        const std::string unionId = accountText(body, "user_unionid");
        const bool weChat = body.contains("user_unionid");
        // Both mutexes stay held from the duplicate check to the push_back, so two requests cannot
        // register the same phone. scoped_lock acquires them without deadlocking against the
        // nested locking in the send-code route.
        std::scoped_lock lock(codes->mu, table->mu);
        if (std::any_of(table->accounts.begin(), table->accounts.end(),
                        [&](const Account& a) { return a.phone == phone; }))
            return accountAnswer(6, "手机号已注册");
        if (weChat && unionId.empty()) return accountAnswer(3, "参数错误");
        // Checked last because a match erases the code; a request refused above leaves it usable.
        if (!takeCode(*codes, phone, weChat ? "4" : "1", accountText(body, "code")))
            return accountAnswer(5, "验证码错误");
        // Counts successful registrations only: the first gives user id "30001" and token
        // "tok-registered-1".
        const int n = ++codes->registered;
        Account account;
        account.phone = phone;
        account.password = weChat ? "" : accountText(body, "user_password");
        account.flagPassword = weChat ? "0" : "1";
        account.unionId = unionId;
        account.nickname = accountText(body, "user_nickname");
        account.userId = fmt::format("{}", 30000 + n);
        account.token = fmt::format("tok-registered-{}", n);
        table->accounts.push_back(account);
        return accountAccepted();
    });
    server_.on("POST", kForgetPath, [codes = smsCodes_, table = table_](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        const std::string phone = accountText(body, "user_phone_num");
        std::scoped_lock lock(codes->mu, table->mu);
        auto it = std::find_if(table->accounts.begin(), table->accounts.end(),
                               [&](const Account& a) { return a.phone == phone; });
        if (it == table->accounts.end()) return accountAnswer(4, "账号不存在");
        // A wrong code changes nothing, so the old password stays and the issued code can still be
        // used.
        if (!takeCode(*codes, phone, "2", accountText(body, "code"))) return accountAnswer(5, "验证码错误");
        it->password = accountText(body, "user_password");
        it->flagPassword = "1";
        return accountAccepted();
    });
}

void ApiService::setFixedSmsCode(std::string code) {
    std::lock_guard lock(smsCodes_->mu);
    smsCodes_->fixed = std::move(code);
}

// Reads the code without consuming it; the result is empty before a code is issued and again once
// a route has taken it.
std::optional<std::string> ApiService::lastSmsCode(const std::string& phone,
                                                   const std::string& functionType) const {
    std::lock_guard lock(smsCodes_->mu);
    auto it = smsCodes_->last.find({phone, functionType});
    if (it == smsCodes_->last.end()) return std::nullopt;
    return it->second;
}

// Passing 0 ends the refusal. Codes already issued stay valid, since only the send-code route
// looks at it.
void ApiService::refuseSmsCodes(int64_t errorcode, std::string message) {
    std::lock_guard lock(smsCodes_->mu);
    smsCodes_->refusal = errorcode;
    smsCodes_->refusalMessage = std::move(message);
}

// Returns a copy, so the caller can read it after the lock is gone but will not see later changes.
std::optional<ApiService::Account> ApiService::accountWithPhone(const std::string& phone) const {
    std::lock_guard lock(table_->mu);
    for (const auto& a : table_->accounts)
        if (a.phone == phone) return a;
    return std::nullopt;
}

}  // namespace orvi::loopback
