// Fuzz target: any text as a coin amount. Nothing may crash; a parsed amount's text form parses
// back to the same value, rounding down never raises it and is stable, and an amount written into
// JSON reads back exactly.
#include "app/payments/CoinAmount.h"
#include "app/payments/NSString+OVCoinTool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using orvi::CoinAmount;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CoinAmount amount = CoinAmount::parse(text);
    CoinAmount rounded = OVCoinTool::coin2Float(text);
    if (amount.isNaN() != rounded.isNaN()) std::abort();
    if (amount.isNaN()) {
        if (amount.text() != "NaN" || amount == amount) std::abort();
        return 0;
    }
    if (!(CoinAmount::parse(amount.text()) == amount)) std::abort();
    if (!(CoinAmount::parse(rounded.text()) == rounded)) std::abort();
    if (rounded > amount || !(rounded.roundedDown(2) == rounded)) std::abort();
    if ((amount <=> rounded) != (0 <=> (rounded <=> amount))) std::abort();
    auto json = orvi::jsonTextWithAmounts(platform::Json::object(), {{"v", amount}});
    if (!json) std::abort();
    auto doc = platform::parseJsonDocument(*json);
    if (!doc) std::abort();
    auto back = CoinAmount::fromJson(*platform::JsonCursor(*doc).at("v"));
    if (!back || !(*back == amount)) std::abort();
    return 0;
}
