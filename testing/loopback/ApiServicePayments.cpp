// The API service's payment routes (ApiService.h, "Payments"): the ledger, top-up orders and
// their state.
#include "testing/loopback/ApiService.h"

#include <chrono>
#include <fmt/format.h>
#include <set>

namespace orvi::loopback {

namespace {

// The refusal of a course the account has bought already.
constexpr const char* kBoughtAlready = "您已购买过该课程";

struct PackPrice {
    const char* coins;
    const char* yuan;
};
// The order-create route finds a pack by its coin amount alone, so two packs with equal coins
// would hide the earlier one.
constexpr PackPrice kPackPrices[] = {{"12.6", "18"},   {"68.6", "98"},     {"208.6", "298"},
                                     {"488.6", "698"}, {"1048.6", "1498"}, {"1818.6", "2598"}};

// Wall-clock time for the ledger rows. The age of an order is measured on the steady clock
// instead, so the two must not be mixed.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A request value as a whole number: a JSON integer or a text of digits.
std::optional<int64_t> wholeValue(const platform::Json& v) {
    // A JSON integer passes with its sign and size unchecked, so a caller that needs a range tests
    // it itself, as the ledger route does for its page values.
    if (v.is_number_integer()) return v.get<int64_t>();
    if (!v.is_string()) return std::nullopt;
    const auto& t = v.get_ref<const std::string&>();
    // Nine digits at most keep the value within 999999999, so std::stoll below cannot throw. A
    // sign, a space or a point is refused as well; "007" gives 7.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(t);
}

// The exact text of a top-level number in a JSON object's source text ("order_total_fee":488.6).
std::optional<std::string> exactNumberText(const std::string& body, const std::string& key) {
    // The body is parsed again as a document, because numberText() needs the source text: a
    // fraction such as 488.6 has no exact double.
    auto doc = platform::parseJsonDocument(body);
    if (!doc || !doc.value().root.is_object()) return std::nullopt;
    const auto& root = doc.value().root;
    auto it = root.find(key);
    if (it == root.end()) return std::nullopt;
    // A text is handed back unchecked; the order-create route leaves it to coinThousandths() to
    // reject what is not an amount.
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    // The key is put into a JSON pointer as it stands, so it must not contain "/" or "~", which
    // have a meaning there.
    if (it->is_number()) return doc.value().numberText("/" + key);
    return std::nullopt;
}

// The code should not be 0, since the success replies carry 0 in the same field.
platform::Json payRefusal(int64_t code, const std::string& message) {
    return {{"errorcode", code}, {"errormsg", message}};
}

}  // namespace

// State shared by the route handlers and the scripting methods, guarded by mu. Where the account
// table is needed too, mu is taken first and the table's mutex inside it; the reverse order
// elsewhere could deadlock. mu is not recursive, so code that runs under it must not call a method
// that locks it.
struct ApiService::PaymentsStore {
    struct Order {
        std::string userId;
        // The amount in coins as text without a sign. Paying a course order puts "-" in front of
        // it; markOrderPaid() credits it as it is.
        std::string fee;
        // Set from the pack for a top-up and left empty for a course order.
        std::string yuan;
        // Steady clock, so a change of the system time neither hastens nor delays the automatic
        // payment.
        std::chrono::steady_clock::time_point created;
        bool paid = false;
        bool course = false;  // a course purchase (type 3), paid from the balance
        std::string subject;
        int64_t courseId = 0;
    };
    // Prices in hundredths of a coin by course id, while amounts are compared in thousandths: 1999
    // stands for 19.99 coins and is compared as 19990.
    std::map<int64_t, int32_t> coursePrices;
    // 0 means no scripted refusal. The pay route tests this before payBody, so the refusal wins
    // when both are set.
    int64_t payRefusal = 0;
    std::string payMessage;
    std::optional<std::string> payBody;
    mutable std::mutex mu;
    // Rows by user id in the order they were added; the ledger route reads them from the back.
    std::map<std::string, std::vector<LedgerRow>> ledgers;
    std::map<std::string, Order> orders;
    // Order numbers in order of creation, appended together with the entry in orders.
    std::vector<std::string> orderList;
    uint64_t nextOrder = 1;
    int64_t recordRefusal = 0;
    std::string recordMessage;
    std::optional<std::string> recordBody;
    int64_t createRefusal = 0;
    std::string createMessage;
    std::optional<std::string> createBody;
    // Unset, an info query pays nothing by itself. With 0 the first info query on an unpaid order
    // already finds it due.
    std::optional<double> autoPaySeconds;
};

// Rows are appended, so they should come oldest first: the last one given is the first one the
// ledger route shows.
void ApiService::addLedgerRows(const std::string& userId, const std::vector<LedgerRow>& rows) {
    std::lock_guard lock(payments_->mu);
    auto& ledger = payments_->ledgers[userId];
    ledger.insert(ledger.end(), rows.begin(), rows.end());
}

// Uses find() so that asking about an unknown user gives 0 without creating a ledger.
size_t ApiService::ledgerSize(const std::string& userId) const {
    std::lock_guard lock(payments_->mu);
    auto it = payments_->ledgers.find(userId);
    return it == payments_->ledgers.end() ? 0 : it->second.size();
}

// An errorcode of 0 lifts the refusal. While it is set, it also takes precedence over a body from
// setPayRecordBody().
void ApiService::refusePayRecord(int64_t errorcode, std::string message) {
    std::lock_guard lock(payments_->mu);
    payments_->recordRefusal = errorcode;
    payments_->recordMessage = std::move(message);
}

// The text is sent as it is, whatever page was asked for; std::nullopt brings the real ledger
// back.
void ApiService::setPayRecordBody(std::optional<std::string> body) {
    std::lock_guard lock(payments_->mu);
    payments_->recordBody = std::move(body);
}

// While a refusal is set no order is recorded and no order number is used up. An errorcode of 0
// lifts it.
void ApiService::refuseOrderCreate(int64_t errorcode, std::string message) {
    std::lock_guard lock(payments_->mu);
    payments_->createRefusal = errorcode;
    payments_->createMessage = std::move(message);
}

// A fixed body also keeps the route from recording an order, so orderNumbers() does not grow while
// it is set.
void ApiService::setOrderCreateBody(std::optional<std::string> body) {
    std::lock_guard lock(payments_->mu);
    payments_->createBody = std::move(body);
}

std::vector<std::string> ApiService::orderNumbers() const {
    std::lock_guard lock(payments_->mu);
    return payments_->orderList;
}

// Read at each info query, so a new value also applies to orders that exist already.
void ApiService::setAutoPaySeconds(std::optional<double> seconds) {
    std::lock_guard lock(payments_->mu);
    payments_->autoPaySeconds = seconds;
}

// Returns false for an unknown or already paid order; otherwise the result of addToBalance()
// decides.
bool ApiService::markOrderPaid(const std::string& orderNo) {
    std::string user, fee, yuan;
    {
        // The paid flag is tested and set under one lock, so of two concurrent calls one gets past
        // the test and the amount is credited once. The values needed later are copied out,
        // because the lock ends before the balance is changed.
        std::lock_guard lock(payments_->mu);
        auto it = payments_->orders.find(orderNo);
        if (it == payments_->orders.end() || it->second.paid) return false;
        it->second.paid = true;
        user = it->second.userId;
        fee = it->second.fee;
        yuan = it->second.yuan;
        payments_->ledgers[user].push_back({fmt::format("充值{}元", yuan), 1, nowMs(), fee});
    }
    return addToBalance(user, fee);
}

// The price is in hundredths of a coin. Without an entry here the order-create route does not sell
// the course, even if it is listed.
void ApiService::setCoursePrice(int64_t courseId, int32_t hundredths) {
    std::lock_guard lock(payments_->mu);
    payments_->coursePrices[courseId] = hundredths;
}

void ApiService::refuseOrderPay(int64_t errorcode, std::string message) {
    std::lock_guard lock(payments_->mu);
    payments_->payRefusal = errorcode;
    payments_->payMessage = std::move(message);
}

void ApiService::setOrderPayBody(std::optional<std::string> body) {
    std::lock_guard lock(payments_->mu);
    payments_->payBody = std::move(body);
}

bool ApiService::orderPaid(const std::string& orderNo) const {
    std::lock_guard lock(payments_->mu);
    auto it = payments_->orders.find(orderNo);
    return it != payments_->orders.end() && it->second.paid;
}

// Installs a new, empty store, so whatever was scripted or recorded before this call is gone. The
// handlers share ownership of the store and the table, but the pay and info handlers also use this
// object, which must therefore outlive their calls.
void ApiService::servePayments() {
    payments_ = std::make_shared<PaymentsStore>();
    auto store = payments_;
    auto table = table_;
    // The caller's user id by "user_token" ("" when unknown).
    auto caller = [table](const platform::Json& body) {
        const auto token = body.is_object() && body.contains("user_token") && body["user_token"].is_string()
                               ? body["user_token"].get<std::string>()
                               : std::string();
        // The table is locked for the search alone and released on return, so the handlers can
        // take the store's mutex next without reversing the lock order.
        std::lock_guard lock(table->mu);
        for (const auto& a : table->accounts)
            if (!token.empty() && a.token == token) return a.userId;
        return std::string();
    };

    // The checks run in a fixed order: unknown caller, scripted refusal, fixed body, then the
    // parameters. A scripted reply therefore still needs a known token.
    server_.on("POST", kPayRecordPath, [store, caller](const RecordedRequest& request) {
        const auto body = request.json().value_or(platform::Json::object());
        const std::string user = caller(body);
        if (user.empty()) return Reply::json(payRefusal(4, "账号不存在"));
        std::lock_guard lock(store->mu);
        if (store->recordRefusal != 0)
            return Reply::json(payRefusal(store->recordRefusal, store->recordMessage));
        if (store->recordBody) return Reply::text(*store->recordBody, "application/json");
        const auto size = wholeValue(body.value("pageSize", platform::Json()));
        const auto page = wholeValue(body.value("page", platform::Json()));
        if (!size || !page || *size < 1 || *page < 1) return Reply::json(payRefusal(3, "参数错误"));
        // A user without rows gets an empty ledger created here, which leads to an empty data
        // array instead of an error.
        const auto& ledger = store->ledgers[user];
        std::string rows;
        const size_t first = size_t((*page - 1) * *size);
        // With 25 rows, page 3 and pageSize 10, first is 20 and i runs from 20 to 24, reading
        // ledger[4] down to ledger[0]. A page past the end gives no rows.
        for (size_t i = first; i < first + size_t(*size) && i < ledger.size(); ++i) {
            const LedgerRow& row = ledger[ledger.size() - 1 - i];  // newest first
            if (!rows.empty()) rows += ",";
            // The row is built as text so that the fee keeps its exact digits, which means row.fee
            // must itself be a valid JSON number. The subject goes through dump() for its quotes
            // and escapes.
            rows += fmt::format(
                R"({{"order_subject":{},"order_type_id":{},"order_pay_time":{},"order_total_fee":{}}})",
                platform::Json(row.subject).dump(), row.typeId, row.payTimeMs, row.fee);
        }
        return Reply::text(fmt::format(R"({{"errorcode":0,"errormsg":"ok","data":[{}]}})", rows),
                           "application/json");
    });

    server_.on("POST", kOrderCreatePath, [store, table, caller](const RecordedRequest& request) {
        const auto body = request.json().value_or(platform::Json::object());
        const std::string user = caller(body);
        if (user.empty()) return Reply::json(payRefusal(4, "账号不存在"));
        // Held to the end of the handler, so taking a number, storing the order and listing it
        // form one step.
        std::lock_guard lock(store->mu);
        if (store->createRefusal != 0)
            return Reply::json(payRefusal(store->createRefusal, store->createMessage));
        if (store->createBody) return Reply::text(*store->createBody, "application/json");
        const auto type = wholeValue(body.value("order_type_id", platform::Json()));
        const auto fee = exactNumberText(request.body, "order_total_fee");
        if (type == 3) {
            const auto business = body.value("order_business_id", platform::Json());
            // The course id is accepted as a text of digits here; a JSON integer leaves course
            // empty and ends in the parameter refusal.
            const auto course = business.is_string() ? wholeValue(business) : std::nullopt;
            auto price = course ? store->coursePrices.find(*course) : store->coursePrices.end();
            const auto amount = fee ? coinThousandths(*fee) : std::nullopt;
            bool listed = false, bought = false;
            if (course) {
                std::lock_guard tableLock(table->mu);
                listed = courseIn(*table, *course) != nullptr;
                bought = holdingIn(*table, user, *course) == Holding::Bought;
            }
            // A course neither priced nor listed is unknown; a listed free course is not sold.
            if (price == store->coursePrices.end() && course && !listed)
                return Reply::json(payRefusal(10, "课程不存在"));
            // Hundredths times ten give thousandths: a price of 1999 needs an amount of 19990. The
            // cast comes before the multiplication, so a large int32_t price does not overflow. A
            // missing course id and a listed course without a price end here too.
            if (price == store->coursePrices.end() || !amount || *amount != int64_t(price->second) * 10)
                return Reply::json(payRefusal(3, "参数错误"));
            if (bought) return Reply::json(payRefusal(7, kBoughtAlready));
            const std::string orderNo = fmt::format("ORD{:010}", store->nextOrder++);
            const auto subject = body.value("order_subject", platform::Json(""));
            // The values follow the declaration order of Order, so a field added in the middle
            // shifts them. The fee is written anew from the parsed amount, not copied from the
            // request.
            store->orders[orderNo] = {user,
                                      coinText(*amount),
                                      "",
                                      std::chrono::steady_clock::now(),
                                      false,
                                      true,
                                      subject.is_string() ? subject.get<std::string>() : "",
                                      *course};
            store->orderList.push_back(orderNo);
            return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}, {"order_no", orderNo}});
        }
        if (type != 1) return Reply::json(payRefusal(3, "参数错误"));
        const auto amount = fee ? coinThousandths(*fee) : std::nullopt;
        const PackPrice* pack = nullptr;
        // Amounts are compared as numbers, not as texts. The test of amount matters because two
        // empty optionals compare equal.
        for (const auto& p : kPackPrices)
            if (amount && coinThousandths(p.coins) == amount) pack = &p;
        if (!pack) return Reply::json(payRefusal(3, "参数错误"));
        const std::string orderNo = fmt::format("ORD{:010}", store->nextOrder++);
        store->orders[orderNo] = {user,  pack->coins, pack->yuan, std::chrono::steady_clock::now(),
                                  false, false,       ""};
        store->orderList.push_back(orderNo);
        return Reply::json({{"errorcode", 0}, {"errormsg", "ok"}, {"order_no", orderNo}});
    });

    server_.on("POST", kOrderPayPath, [this, store, table, caller](const RecordedRequest& request) {
        const auto body = request.json().value_or(platform::Json::object());
        const std::string user = caller(body);
        if (user.empty()) return Reply::json(payRefusal(4, "账号不存在"));
        std::string orderNo, fee;
        {
            std::lock_guard lock(store->mu);
            if (store->payRefusal != 0) return Reply::json(payRefusal(store->payRefusal, store->payMessage));
            if (store->payBody) return Reply::text(*store->payBody, "application/json");
            const auto no = body.value("order_no", platform::Json());
            if (wholeValue(body.value("order_pay_type_id", platform::Json())) != 3 || !no.is_string())
                return Reply::json(payRefusal(3, "参数错误"));
            orderNo = no.get<std::string>();
            auto it = store->orders.find(orderNo);
            // An unknown order, another user's order and a top-up order get the same reply.
            if (it == store->orders.end() || it->second.userId != user || !it->second.course)
                return Reply::json(payRefusal(5, "订单不存在"));
            if (it->second.paid) return Reply::json(payRefusal(5, "订单已支付"));
            {
                // Tested again at payment, because a user can create two orders for one course:
                // once the first is paid, the second stops here with 7 and costs nothing. The
                // block releases the table before addToBalance() runs.
                std::lock_guard tableLock(table->mu);
                if (holdingIn(*table, user, it->second.courseId) == Holding::Bought)
                    return Reply::json(payRefusal(7, kBoughtAlready));
            }
            fee = it->second.fee;
            // Taken from the balance while the store is held, so one order is paid once.
            if (!addToBalance(user, "-" + fee)) return Reply::json(payRefusal(2, "余额不足"));
            // Reached after the balance was charged; a failed charge has returned above with the
            // order unpaid and without a ledger row or holding.
            it->second.paid = true;
            {
                // The buyer holds the course now: a student of its lessons.
                std::lock_guard tableLock(table->mu);
                table->holdings[{user, it->second.courseId}] = Holding::Bought;
            }
            store->ledgers[user].push_back(
                {fmt::format("购买课程《{}》", it->second.subject), 3, nowMs(), fee});
        }
        return Reply::json({{"errorcode", 0}, {"errormsg", "支付成功"}, {"order_no", orderNo}});
    });

    server_.on("POST", kOrderInfoPath, [this, store, caller](const RecordedRequest& request) {
        const auto body = request.json().value_or(platform::Json::object());
        const std::string user = caller(body);
        const std::string orderNo =
            body.is_object() && body.contains("order_no") && body["order_no"].is_string()
                ? body["order_no"].get<std::string>()
                : std::string();
        // Decided under the lock but acted on after it, because markOrderPaid() locks the same
        // mutex and would deadlock inside the block.
        bool due = false;
        {
            std::lock_guard lock(store->mu);
            auto it = store->orders.find(orderNo);
            // An unknown token also gets the missing-order reply here, not the code 4 of the other
            // payment routes.
            if (user.empty() || it == store->orders.end() || it->second.userId != user)
                return Reply::json(payRefusal(5, "订单不存在"));
            // No timer runs; payment happens when the order is asked about. With autoPaySeconds at
            // 2, a query after 1.5 seconds reports status 1 and one after 2 seconds reports 10.
            due = !it->second.paid && store->autoPaySeconds &&
                  std::chrono::steady_clock::now() - it->second.created >=
                      std::chrono::duration<double>(*store->autoPaySeconds);
        }
        // The result can be ignored: if another request paid the order in between, the call
        // changes nothing and the status is read afresh below.
        if (due) markOrderPaid(orderNo);
        std::lock_guard lock(store->mu);
        const auto& order = store->orders[orderNo];
        return Reply::text(
            fmt::format(R"({{"errorcode":0,"errormsg":"ok","order_no":"{}","order_type_id":"1",)"
                        R"("order_total_fee":{},"order_status_id":{}}})",
                        orderNo, order.fee, order.paid ? 10 : 1),
            "application/json");
    });
}

}  // namespace orvi::loopback
