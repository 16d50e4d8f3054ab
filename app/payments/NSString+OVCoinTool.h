// The coin tool on texts: the balance text the service sends, read as a coin amount.
#pragma once

#include "app/payments/CoinAmount.h"

#include <string_view>

namespace OVCoinTool {

// The text read as a decimal number (see CoinAmount::parse: a point as the separator whatever the
// locale, an optional exponent, nothing else) and rounded toward negative infinity to two decimals:
// "12.345" → 12.34, "0.005" → 0, "-0.001" → -0.01, "1e2" → 100. Text that is not such a number,
// "12abc" and "1,5" among them, gives not-a-number. Despite its name no binary float is involved.
// An absent text has no amount: callers holding an optional text check it first (checkBalance
// does so for a balance).
orvi::CoinAmount coin2Float(std::string_view text);

}  // namespace OVCoinTool
