// Reading a reply of the service API: the bytes parsed as JSON (objects and arrays only; fragments,
// text that does not parse and invalid UTF-8 give nothing) and, for an object, its "errorcode".
//
// Only the integer 0 is success (D12). A code that is missing, null, a text "0", a fraction or
// anything else that is no whole number reads as kNoErrorcode, which is never success; a text
// holding a whole nonzero decimal number reads as that number (the service sends some codes as
// texts).
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orvi {

// The code of a reply object whose "errorcode" says nothing readable; no service code.
inline constexpr int64_t kNoErrorcode = std::numeric_limits<int64_t>::min();

struct ServiceReply {
    std::optional<platform::Json> value;  // the parsed reply, when it parsed
    int64_t errorcode = 0;                // of an object; 0 for anything else

    bool isObject() const { return value && value->is_object(); }
};

ServiceReply readServiceReply(std::string_view body);
// The "errorcode" of a reply object (above); kNoErrorcode for anything that is no object.
int64_t errorcodeOf(const platform::Json& reply);
// Whether the reply is an object whose "errorcode" is the integer 0.
bool isAccepted(const platform::Json& reply);
bool isAccepted(const std::optional<platform::Json>& reply);
// The "errormsg" text of a reply object; "" when it is absent or not a text.
std::string errormsgOf(const platform::Json& reply);

}  // namespace orvi
