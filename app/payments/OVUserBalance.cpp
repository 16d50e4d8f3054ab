/*
 * Reads the coin balance out of a service reply and measures it against a course price. The
 * balance stays text until `checkBalance` parses it, and prices arrive as whole hundredths, so
 * neither passes through a rounded number on the way in.
 */
#include "app/payments/OVUserBalance.h"

#include "app/payments/NSString+OVCoinTool.h"
#include "platform/core/Log.h"

#include <fmt/format.h>

OVUserBalance OVUserBalance::fromReply(const platform::JsonCursor& reply) {
    platform::MapPolicy policy;
    policy.numberText = true;  // a number becomes its exact text
    auto mapped = platform::mapRecord<OVUserBalance>(reply, policy);
    if (!mapped) return {};
    // The type is checked on the reply itself, because the mapped field is only text and no longer
    // shows what it came from.
    if (auto money = reply.at("user_money"); money && mapped->record.user_money) {
        const platform::Json& value = money->value();
        if (!value.is_string() && !value.is_number()) {
            platform::logWarn("payments", "balance reply: user_money of type {} ignored", value.type_name());
            mapped->record.user_money.reset();
        }
    }
    return std::move(mapped->record);
}

namespace orvi {

CoinAmount coursePriceAmount(int32_t hundredths) {
    return CoinAmount::fromHundredths(hundredths);
}

std::string coursePriceText(int32_t hundredths) {
    // Widened before the sign is turned, since the lowest int32_t has no positive counterpart in
    // 32 bits.
    int64_t magnitude = hundredths < 0 ? -int64_t{hundredths} : int64_t{hundredths};
    // The sign is printed apart because the whole part can be zero: -5 gives "-", 0 and "05", so
    // "-0.05".
    return fmt::format("{}{}.{:02}", hundredths < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

BalanceCheck checkBalance(const std::optional<std::string>& userMoney, const CoinAmount& price) {
    if (!userMoney) return BalanceCheck::Unknown;
    auto order = OVCoinTool::coin2Float(*userMoney) <=> price;
    // An unordered result is not below zero either, so without this line an unparsable balance
    // would fall through to `Enough`.
    if (order == std::partial_ordering::unordered) return BalanceCheck::Unknown;
    return order < 0 ? BalanceCheck::Short : BalanceCheck::Enough;
}

}  // namespace orvi
