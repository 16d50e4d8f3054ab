/*
 * Turns reply bytes into a JSON value plus an int64 code and tells whether a reply counts as
 * success. Parsing and both acceptance checks take the code from errorcodeOf, so the rule for
 * reading it lives in one place.
 */
#include "foundation/net/ServiceReply.h"

#include "foundation/tools/ModelMapping.h"

#include <cmath>

namespace orvi {

ServiceReply readServiceReply(std::string_view body) {
    ServiceReply reply;
    platform::JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = platform::parseJson(body, options);
    // The early return leaves errorcode at 0 with no value, so a 0 means success only together
    // with isObject().
    if (!parsed) return reply;
    reply.value = std::move(parsed).value();
    if (reply.value->is_object()) reply.errorcode = errorcodeOf(*reply.value);
    return reply;
}

int64_t errorcodeOf(const platform::Json& reply) {
    if (!reply.is_object()) return kNoErrorcode;
    auto code = reply.find("errorcode");
    if (code == reply.end()) return kNoErrorcode;
    if (code->is_number_integer()) {
        // Past the int64 maximum the conversion would wrap: 18446744073709551615 would read as -1.
        if (code->is_number_unsigned() &&
            code->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return kNoErrorcode;
        return code->get<int64_t>();
    }
    std::optional<int64_t> value;
    if (code->is_number_float()) {
        const double d = code->get<double>();
        // 40.0 gives 40, 40.5 gives nothing. The bound lies below 2^53, so the cast stays in range
        // and exact.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) value = static_cast<int64_t>(d);
    } else if (code->is_string()) {
        value = wholeNumberOfText(code->get_ref<const std::string&>());
    }
    // Only the integer itself says success: 0 written any other way is no code.
    return value && *value != 0 ? *value : kNoErrorcode;
}

bool isAccepted(const platform::Json& reply) {
    return reply.is_object() && errorcodeOf(reply) == 0;
}

bool isAccepted(const std::optional<platform::Json>& reply) {
    return reply && isAccepted(*reply);
}

std::string errormsgOf(const platform::Json& reply) {
    if (!reply.is_object()) return {};
    auto msg = reply.find("errormsg");
    return msg != reply.end() && msg->is_string() ? msg->get<std::string>() : std::string();
}

}  // namespace orvi
