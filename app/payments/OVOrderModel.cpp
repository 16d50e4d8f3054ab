/*
 * Turns an order reply into a record in two passes. The record mapper fills the fields, turning
 * nulls and missing keys into empty values and numbers into text where a text is wanted; the
 * status is then read again from the raw reply, because it decides whether the order counts as
 * paid.
 */
#include "app/payments/OVOrderModel.h"

#include "platform/core/Log.h"

#include <charconv>
#include <optional>

namespace {

// A status sent as text counts when the text is a whole decimal number, as the record mapper reads
// other records; any other text is refused.
std::optional<int64_t> integralText(const platform::Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    int64_t number = 0;
    // Parsing stops at the first character that is no digit, so the end check accepts "10" but
    // refuses "10.5" and "10 ". A number too large for 64 bits comes back as an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

OVOrderModel OVOrderModel::fromReply(const platform::JsonCursor& reply) {
    platform::MapPolicy policy;
    policy.onNull = platform::MapPolicy::Fill::Empty;
    policy.onMissing = platform::MapPolicy::Fill::Empty;
    policy.numberText = true;
    auto mapped = platform::mapRecord<OVOrderModel>(reply, policy);
    if (!mapped) return {};
    OVOrderModel order = std::move(mapped->record);
    if (auto status = reply.at("order_status_id"); status && !status->value().is_null()) {
        const platform::Json& value = status->value();
        if (auto integral = integralText(value)) {
            // A status of "10" sent as text becomes 10 here, so isPaid holds. A JSON integer
            // passes both branches and keeps the mapped value.
            order.order_status_id = *integral;
        } else if (!value.is_number_integer()) {
            platform::logWarn("payments", "order reply: order_status_id of type {} read as 0",
                              value.type_name());
            order.order_status_id = 0;
        }
    }
    return order;
}
