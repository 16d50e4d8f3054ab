// The balance reply record, course prices as coin amounts, and the comparison of a balance with
// a price.
#pragma once

#include "app/payments/CoinAmount.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The reply of the balance request ("api/user/select/money.do"), read once and thrown away;
// screens keep its `user_money` text.
struct OVUserBalance {
    std::optional<std::string> user_money;  // the balance as a decimal text, such as "12.5"

    using Self = OVUserBalance;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(user_money)); }

    // The record of the whole reply. A text "user_money" is taken as it stands and a number by its
    // exact source text (pass the JsonDocument the reply was parsed into, so 19.90 stays "19.90").
    // Missing, null, an object, an array or a flag leave it absent (the last three are logged),
    // as does a reply that is not an object.
    static OVUserBalance fromReply(const platform::JsonCursor& reply);
    static OVUserBalance fromReply(const platform::JsonDocument& reply) {
        return fromReply(platform::JsonCursor(reply));
    }
    static OVUserBalance fromReply(const platform::Json& reply) {
        return fromReply(platform::JsonCursor(reply));
    }
};

namespace orvi {

// The unit shown after amounts and the coin's name in texts.
inline constexpr std::string_view kCoinUnit = "币";
inline constexpr std::string_view kCoinName = "欧维豆";

// A course price (hundredths of a coin, as the course record holds it) as a coin amount, exactly:
// 1990 → 19.9, 13107201 → 131072.01.
CoinAmount coursePriceAmount(int32_t hundredths);
// The price with exactly two decimals, as the order rows show it: 1990 → "19.90", 0 → "0.00".
std::string coursePriceText(int32_t hundredths);

enum class BalanceCheck {
    Enough,   // the balance is at least the price (an equal balance is enough)
    Short,    // the balance is strictly smaller than the price
    Unknown,  // no balance text, or one that is not a number: never enough
};

// The balance text of a reply (coin2Float of it: two decimals, rounded down) against a price.
BalanceCheck checkBalance(const std::optional<std::string>& userMoney, const CoinAmount& price);

}  // namespace orvi
