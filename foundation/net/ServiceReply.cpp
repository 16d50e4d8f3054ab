#include "foundation/net/ServiceReply.h"

#include "foundation/tools/ModelMapping.h"

namespace orvi {

ServiceReply readServiceReply(std::string_view body) {
    ServiceReply reply;
    platform::JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = platform::parseJson(body, options);
    if (!parsed) return reply;
    reply.value = std::move(parsed).value();
    if (reply.value->is_object()) reply.errorcode = errorcodeOf(*reply.value);
    return reply;
}

int64_t errorcodeOf(const platform::Json& reply) {
    if (!reply.is_object()) return 0;
    auto code = reply.find("errorcode");
    return code == reply.end() ? 0 : integerValue(*code);
}

std::string errormsgOf(const platform::Json& reply) {
    if (!reply.is_object()) return {};
    auto msg = reply.find("errormsg");
    return msg != reply.end() && msg->is_string() ? msg->get<std::string>() : std::string();
}

}  // namespace orvi
