/*
 * Reads balance history rows from the service's reply and words them for display. A reply is split
 * into its "data" elements, and each object becomes a record whose unusable fields fall back to
 * empty values, so one bad field does not cost the row. The amount is kept as text from reply to
 * label, which preserves its digits; the amount parser serves just to test that it is a number.
 * The text methods derive their strings from the stored fields on each call.
 */
#include "app/payments/OVPayDetailModel.h"

#include "app/payments/CoinAmount.h"
#include "app/payments/OVUserBalance.h"
#include "platform/core/Log.h"

#include <ctime>
#include <fmt/format.h>

namespace {

constexpr const char* kDetailTag = "payments";

// A whole number from a JSON integer or a text of decimal digits.
std::optional<int64_t> wholeNumber(const platform::Json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_unsigned()) return std::nullopt;
    if (!v.is_string()) return std::nullopt;
    const auto& text = v.get_ref<const std::string&>();
    // The parser refuses texts that are no number, and the search refuses fractions and exponents:
    // "3" passes, "3.0" and "3e0" do not. Without the parser, stoll would read "3 coins" as 3.
    const auto amount = orvi::CoinAmount::parse(text);
    if (amount.isNaN() || text.find_first_of(".eE") != std::string::npos) return std::nullopt;
    // stoll throws for a number beyond its range; that too counts as no whole number.
    try {
        return std::stoll(text);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<OVPayDetailModel> OVPayDetailModel::fromJson(const platform::JsonCursor& element) {
    const platform::Json& v = element.value();
    if (!v.is_object()) {
        platform::logWarn(kDetailTag, "a history row that is no object; left out");
        return std::nullopt;
    }
    OVPayDetailModel m;
    if (auto subject = element.at("order_subject")) {
        if (subject->value().is_string())
            m.order_subject = subject->value().get<std::string>();
        else if (subject->value().is_number())
            m.order_subject = subject->numberText();
    }
    // A missing or unreadable type becomes 0, which moneyText shows with a plus sign.
    if (auto type = element.at("order_type_id")) m.order_type_id = wholeNumber(type->value()).value_or(0);
    if (auto time = element.at("order_pay_time")) {
        if (time->value().is_number_integer() && time->value().get<int64_t>() >= 0)
            m.order_pay_time = time->value().get<int64_t>();
        else if (!time->value().is_null())
            platform::logWarn(kDetailTag, "a history row with an unusable pay time; no time shown");
    }
    if (auto fee = element.at("order_total_fee")) {
        const platform::Json& f = fee->value();
        if (f.is_number() && !f.is_number_float()) {
            m.order_total_fee = fee->numberText();
        } else if (f.is_number_float()) {
            // The parsed amount is a test of the number; what gets stored is the reply's own
            // digits.
            if (auto exact = orvi::CoinAmount::fromJson(*fee)) m.order_total_fee = fee->numberText();
        } else if (f.is_string() && !orvi::CoinAmount::parse(f.get<std::string>()).isNaN()) {
            m.order_total_fee = f.get<std::string>();
        } else if (!f.is_null()) {
            platform::logWarn(kDetailTag, "a history row whose amount is no number; shown empty");
        }
    }
    return m;
}

std::optional<std::vector<OVPayDetailModel>> OVPayDetailModel::listOf(const platform::JsonCursor& reply) {
    std::vector<OVPayDetailModel> out;
    if (!reply.value().is_object()) return std::nullopt;
    auto data = reply.at("data");
    // No list at all is an empty history, whereas a "data" of another type returns nothing, so the
    // caller can tell no rows from a broken reply.
    if (!data || data->value().is_null()) return out;
    if (!data->value().is_array()) return std::nullopt;
    // Elements that are no object are skipped, so the result can be shorter than the reply's list.
    for (const auto& item : data->value())
        if (auto m = fromJson(data->child(item))) out.push_back(std::move(*m));
    return out;
}

std::string OVPayDetailModel::subjectText() const {
    std::string text = order_subject;
    const std::string yuan = "元";
    // Positions count bytes. In "充值18元" the sign is found at byte 8, and the search resumes behind
    // the inserted coin name, so replaced text is not scanned again.
    for (size_t at = text.find(yuan); at != std::string::npos;
         at = text.find(yuan, at + orvi::kCoinName.size()))
        text.replace(at, yuan.size(), orvi::kCoinName);
    return text;
}

std::string OVPayDetailModel::moneyText() const {
    // Type 3 with "12.60" gives "-12.60". The sign is put in front of the text as it stands, so an
    // empty amount shows the sign alone.
    return fmt::format("{}{}", order_type_id == 3 ? "-" : "+", order_total_fee);
}

std::string OVPayDetailModel::timeText() const {
    if (!order_pay_time) return {};
    // Milliseconds to whole seconds: 59999 becomes 59.
    const std::time_t seconds = static_cast<std::time_t>(*order_pay_time / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return {};
    // The pattern takes 16 characters for a four-digit year, plus the closing zero.
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
    return out;
}
