// One order as the order-information reply ("api/order/select/info.do") carries it.
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <string>

struct OVOrderModel {
    // order_status_id of a paid order.
    static constexpr int64_t kStatusPaid = 10;

    std::string order_business_id;  // id of the thing bought (the course id of a course purchase)
    std::string order_create_time;
    std::string order_id;
    std::string order_no;  // the key by which the client asks about an order
    std::string order_pay_time;
    int64_t order_status_id = 0;  // 10: paid
    std::string order_subject;
    std::string order_total_fee;  // the amount, by its exact text when it came as a number
    std::string order_type_id;    // a text here (1 top-up, 3 course purchase)
    std::string order_user_id;

    using Self = OVOrderModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(order_business_id), ORVI_FIELD(order_create_time),
                                   ORVI_FIELD(order_id), ORVI_FIELD(order_no), ORVI_FIELD(order_pay_time),
                                   ORVI_FIELD(order_status_id), ORVI_FIELD(order_subject),
                                   ORVI_FIELD(order_total_fee), ORVI_FIELD(order_type_id),
                                   ORVI_FIELD(order_user_id));
    }

    // The record of a whole reply, its top-level keys matched to the fields. A missing or null key
    // leaves its text empty and the status 0; numbers in text fields become their exact text. The
    // status counts only as a JSON integer: a text ("10"), a fraction or any other type reads as 0
    // and is logged. Anything but an object gives the empty record.
    static OVOrderModel fromReply(const platform::JsonCursor& reply);
    static OVOrderModel fromReply(const platform::Json& reply) {
        return fromReply(platform::JsonCursor(reply));
    }

    bool isPaid() const { return order_status_id == kStatusPaid; }
};
