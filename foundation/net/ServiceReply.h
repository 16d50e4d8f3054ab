// Reading a reply of the service API: the bytes parsed as JSON (objects and arrays only; fragments,
// text that does not parse and invalid UTF-8 give nothing) and, for an object, its "errorcode"
// (a number, or a text holding a decimal integer; absent counts as 0).
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvi {

struct ServiceReply {
    std::optional<platform::Json> value;  // the parsed reply, when it parsed
    int64_t errorcode = 0;                // of an object; 0 for anything else

    bool isObject() const { return value && value->is_object(); }
};

ServiceReply readServiceReply(std::string_view body);
// The "errorcode" of a reply object (absent = 0).
int64_t errorcodeOf(const platform::Json& reply);
// The "errormsg" text of a reply object; "" when it is absent or not a text.
std::string errormsgOf(const platform::Json& reply);

}  // namespace orvi
