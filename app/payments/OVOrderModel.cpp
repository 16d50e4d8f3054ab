#include "app/payments/OVOrderModel.h"

#include "platform/core/Log.h"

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
        if (!value.is_number_integer()) {
            platform::logWarn("payments", "order reply: order_status_id of type {} read as 0",
                              value.type_name());
            order.order_status_id = 0;
        }
    }
    return order;
}
