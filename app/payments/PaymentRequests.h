// The requests of the course payment pages, each through the request layer's exact-body post (the
// reply as a document that keeps the digits of its numbers) with one handler that runs once, after
// the layer is done with the request, whatever became of it.
#pragma once

#include "app/payments/CoinAmount.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/records/OVRoomModel.h"

#include <functional>
#include <memory>
#include <string>

namespace orvi::payments {

struct Reply {
    std::shared_ptr<const platform::JsonDocument> document;  // a JSON reply the handler may read
    OVBasePost::Outcome outcome = OVBasePost::Outcome::Failed;

    // The reply was no JSON (the layer showed nothing).
    bool unreadable() const { return outcome == OVBasePost::Outcome::Unreadable; }
    // -100, -1 or 40: the layer showed its own text and keeps the reply.
    bool kept() const { return outcome == OVBasePost::Outcome::Kept; }
    // An object whose "errorcode" is the integer 0 (D12).
    bool succeeded() const;
    // The reply's "errormsg" ("" without one).
    std::string errormsg() const;
    // The "order_no" (a text or a whole number) of a succeeded reply; "" otherwise.
    std::string acceptedOrderNumber() const;
};
using ReplyHandler = std::function<void(const Reply&)>;

// "api/user/select/money.do" with the session's token and device.
void fetchBalance(ReplyHandler handler);
// The body of a course order: "order_type_id" 3 (the text "3" with `typeAsText`), "order_subject"
// (`subject`, "" when absent), "order_business_id" ("%ld" of the course id) and "course_code".
platform::Json courseOrderBody(const OVRoomModel& course, const OVRoomModel::Text& subject, bool typeAsText);
// "api/order/create.do" with that body and "order_total_fee" written with the fee's exact digits.
void createCourseOrder(const platform::Json& body, const CoinAmount& fee, ReplyHandler handler);
// "api/order/pay.do": "order_pay_type_id" 3 (from the coin balance) and the order number.
void payOrder(const std::string& orderNo, ReplyHandler handler);
// "api/homepage/study/center.do": the course's id as a decimal text and its code.
void enterStudyCentre(const OVRoomModel& course, ReplyHandler handler);

}  // namespace orvi::payments
