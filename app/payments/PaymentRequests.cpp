/*
 * Sends the balance, order, payment and study-centre requests and hands each caller a single
 * `Reply`. The four senders differ in body and address but share `postExact`, which joins the
 * layer's document callback and outcome callback into one result. Buying a course takes two of
 * them in turn: `createCourseOrder` yields the number that `payOrder` needs.
 */
#include "app/payments/PaymentRequests.h"

#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/tools/ModelMapping.h"

#include <fmt/format.h>

namespace orvi::payments {

namespace {

void postExact(const platform::Json& body, OVBasePost::BodyWriter write, const std::string& url,
               ReplyHandler handler) {
    // Shared by both callbacks, which outlive this call: the first stores the document, the second
    // adds the outcome and runs the handler. The document therefore has to arrive first.
    auto reply = std::make_shared<Reply>();
    OVBasePost::postExactBodyHasDeviceAndToken(
        body, write, url,
        [reply](std::shared_ptr<const platform::JsonDocument> document, std::optional<platform::NetError>) {
            reply->document = std::move(document);
        },
        [reply, handler = std::move(handler)](OVBasePost::Outcome outcome) {
            reply->outcome = outcome;
            // Only a delivered reply keeps its document, so for any other outcome `succeeded` is
            // false and `errormsg` is empty.
            if (outcome != OVBasePost::Outcome::Delivered) reply->document.reset();
            if (handler) handler(*reply);
        });
}

std::optional<std::string> plainBody(const platform::Json& merged) {
    return platform::dumpJson(merged);
}

}  // namespace

bool Reply::succeeded() const {
    return document && document->root.is_object() && errorcodeOf(document->root) == 0;
}

std::string Reply::errormsg() const {
    return document && document->root.is_object() ? errormsgOf(document->root) : std::string();
}

std::string Reply::acceptedOrderNumber() const {
    if (!succeeded()) return {};
    auto no = document->root.find("order_no");
    // A fractional number is refused because its text, such as "12.0", would not be a usable order
    // number. Callers must treat "" as no order.
    if (no == document->root.end() || no->is_number_float()) return {};
    return textValue(*no).value_or("");
}

void fetchBalance(ReplyHandler handler) {
    postExact(platform::Json::object(), plainBody, OVOutdoorApiManager::shareInstance().queryUserBalance(),
              std::move(handler));
}

platform::Json courseOrderBody(const OVRoomModel& course, const OVRoomModel::Text& subject, bool typeAsText) {
    return {{"order_type_id", typeAsText ? platform::Json("3") : platform::Json(3)},
            {"order_subject", subject.value_or("")},
            {"order_business_id", fmt::format("{}", course.course_id)},
            {"course_code", course.course_code.value_or("")}};
}

void createCourseOrder(const platform::Json& body, const CoinAmount& fee, ReplyHandler handler) {
    // The fee is captured by value, since the writer may run after the caller's reference is gone.
    // It is added while the text is written, not put in `body`, so its digits do not depend on how
    // a JSON number is stored.
    postExact(
        body,
        [fee](const platform::Json& merged) {
            return jsonTextWithAmounts(merged, {{"order_total_fee", fee}});
        },
        OVOutdoorApiManager::shareInstance().creatOrderURL(), std::move(handler));
}

void payOrder(const std::string& orderNo, ReplyHandler handler) {
    postExact({{"order_pay_type_id", 3}, {"order_no", orderNo}}, plainBody,
              OVOutdoorApiManager::shareInstance().orderPayURL(), std::move(handler));
}

void enterStudyCentre(const OVRoomModel& course, ReplyHandler handler) {
    postExact({{"course_id", fmt::format("{}", course.course_id)},
               {"course_code", course.course_code.value_or("")}},
              plainBody, OVOutdoorApiManager::shareInstance().homepageStudyCenterURL(), std::move(handler));
}

}  // namespace orvi::payments
