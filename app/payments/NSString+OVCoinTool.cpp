/*
 * Chains exact parsing and downward rounding; not-a-number passes through both.
 */
#include "app/payments/NSString+OVCoinTool.h"

namespace OVCoinTool {

orvi::CoinAmount coin2Float(std::string_view text) {
    return orvi::CoinAmount::parse(text).roundedDown(2);
}

}  // namespace OVCoinTool
