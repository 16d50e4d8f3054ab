// The API service's balance route (ApiService.h, "Balance").
#include "testing/loopback/ApiService.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace orvi::loopback {

// Keeps account balances as decimal text and answers the balance route from them. Arithmetic goes
// through whole thousandths: coinThousandths parses the text, coinText writes it back, and
// setBalance and addToBalance store the result in the account table. This struct holds only what
// overrides the stored balance in a reply, namely a raw value per user or a refusal for all users.
// serveBalance creates it, so it must run before either override is set.
struct ApiService::BalanceStore {
    std::mutex mu;
    std::map<std::string, std::optional<std::string>> replyValues;  // user id → raw "user_money"
    int64_t refusal = 0;
    std::string refusalMessage;
};

// Parses an optional sign, one to 15 whole digits and up to three decimals, without floating
// point. "-12.5" gives whole 12 and fraction 5, padded to 500, so -12500.
std::optional<int64_t> ApiService::coinThousandths(const std::string& decimal) {
    std::string_view text = decimal;
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Refuses ".5", "12." and "1.2345"; a fourth decimal is rejected rather than rounded.
    if (whole.empty() || fraction.size() > 3 || (point != std::string_view::npos && fraction.empty()))
        return {};
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Fifteen whole digits times 1000 stays below 10^18, which fits int64_t, so the sum below
    // cannot overflow. A second point or sign fails the digit test.
    if (!digits(whole) || !digits(fraction) || whole.size() > 15) return {};
    int64_t units = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), units);
    int64_t thousandths = 0;
    // Missing decimals count as zeros: "5" becomes 500 and "05" becomes 050, that is 50.
    for (size_t i = 0; i < 3; ++i)
        thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    const int64_t value = units * 1000 + thousandths;
    return negative ? -value : value;
}

// The inverse of coinThousandths in shortest form: 12500 gives "12.5", 1050 gives "1.05" and 3000
// gives "3".
std::string ApiService::coinText(int64_t thousandths) {
    const bool negative = thousandths < 0;
    // Negating as unsigned also covers the smallest int64_t, whose magnitude has no signed
    // counterpart.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(thousandths) : static_cast<uint64_t>(thousandths);
    std::string text = std::to_string(magnitude / 1000);
    if (const uint64_t rest = magnitude % 1000; rest != 0) {
        // Padding to three digits keeps 50 as "050" before the trailing zeros go. The rest is not
        // zero, so the trimming loop stops at a digit.
        std::string fraction = fmt::format("{:03}", rest);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return negative ? "-" + text : text;
}

// Stores the normalised text, so "7.50" is kept as "7.5". Returns false for unparsable or negative
// input and for an unknown user.
bool ApiService::setBalance(const std::string& userId, const std::string& decimal) {
    const auto value = coinThousandths(decimal);
    if (!value || *value < 0) return false;
    std::lock_guard lock(table_->mu);
    for (auto& a : table_->accounts)
        if (a.userId == userId) {
            a.money = coinText(*value);
            return true;
        }
    return false;
}

bool ApiService::addToBalance(const std::string& userId, const std::string& delta) {
    const auto change = coinThousandths(delta);
    if (!change) return false;
    std::lock_guard lock(table_->mu);
    for (auto& a : table_->accounts)
        if (a.userId == userId) {
            // A balance that does not parse, such as an empty one, counts as zero.
            const auto now = coinThousandths(a.money).value_or(0);
            // A change that would go below zero is refused whole, and the balance stays as it was.
            if (now + *change < 0) return false;
            a.money = coinText(now + *change);
            return true;
        }
    return false;
}

std::string ApiService::balance(const std::string& userId) const {
    std::lock_guard lock(table_->mu);
    for (const auto& a : table_->accounts)
        if (a.userId == userId) return a.money;
    return {};
}

// The text goes into the reply as raw JSON, so a string value must bring its own quotes. Passing
// nothing restores the stored balance.
void ApiService::setBalanceReplyValue(const std::string& userId, std::optional<std::string> rawJson) {
    std::lock_guard lock(balance_->mu);
    if (rawJson)
        balance_->replyValues[userId] = std::move(rawJson);
    else
        balance_->replyValues.erase(userId);
}

void ApiService::refuseBalance(int64_t errorcode, std::string message) {
    std::lock_guard lock(balance_->mu);
    balance_->refusal = errorcode;
    balance_->refusalMessage = std::move(message);
}

void ApiService::serveBalance() {
    balance_ = std::make_shared<BalanceStore>();
    server_.on("POST", kBalancePath, [store = balance_, table = table_](const RecordedRequest& request) {
        const auto body = request.json().value_or(platform::Json::object());
        const auto token = body.is_object() && body.contains("user_token") && body["user_token"].is_string()
                               ? body["user_token"].get<std::string>()
                               : std::string();
        std::string user, money;
        {
            // The needed values are copied out so this lock ends before the override mutex is
            // taken; the two are not held together here.
            std::lock_guard lock(table->mu);
            for (const auto& a : table->accounts)
                if (!token.empty() && a.token == token) {
                    user = a.userId;
                    money = a.money;
                }
        }
        if (user.empty()) return Reply::json({{"errorcode", 4}, {"errormsg", "账号不存在"}});
        std::lock_guard lock(store->mu);
        // Checked after the token, so an unknown caller still gets errorcode 4 while a refusal is
        // set.
        if (store->refusal != 0)
            return Reply::json({{"errorcode", store->refusal}, {"errormsg", store->refusalMessage}});
        std::string value = money;
        if (auto scripted = store->replyValues.find(user); scripted != store->replyValues.end())
            value = *scripted->second;
        // With no value the reply still succeeds but leaves out "user_money".
        if (value.empty()) return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
        // Written as text so a number keeps its digits.
        return Reply::text(fmt::format(R"({{"errorcode":0,"errormsg":"ok","user_money":{}}})", value),
                           "application/json");
    });
}

}  // namespace orvi::loopback
