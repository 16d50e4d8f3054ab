// One row of the balance history ("api/order/pay/record.do"): the order's subject, its type (3 a
// course purchase, coins taken; any other coins added), its payment time in milliseconds since
// 1970 and its amount as the service words it.
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OVPayDetailModel {
    std::string order_subject;
    int64_t order_type_id = 0;
    // Absent when the service sent no usable time (a text, a fraction, a negative number).
    std::optional<int64_t> order_pay_time;
    // The amount's exact text ("12.60" stays "12.60"); "" when it is neither a number nor a
    // numeric text.
    std::string order_total_fee;

    // One element of the reply's "data" list (pass the cursor of a JsonDocument so numbers keep
    // their digits). Nothing for an element that is not an object. Bad fields are logged.
    static std::optional<OVPayDetailModel> fromJson(const platform::JsonCursor& element);
    // The records of a reply's "data" list; nothing when "data" is present and not a list.
    // A reply without "data" gives an empty list.
    static std::optional<std::vector<OVPayDetailModel>> listOf(const platform::JsonCursor& reply);

    // The row texts: "充值18元" → "充值18欧维豆"; "-12.6" for type 3, "+12.6" otherwise; the time as
    // "yyyy-MM-dd HH:mm" in the device's time zone ("" without a time).
    std::string subjectText() const;
    std::string moneyText() const;
    std::string timeText() const;
};
