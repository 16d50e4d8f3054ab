// The rule by which a signalling reply counts as a success: a text that begins with "[" always
// does; otherwise the text must parse as JSON (bare values allowed) and its code must be 0. The
// code of an object is its "errorcode" (a number, or a text holding a decimal integer), 0 when the
// key is missing; a value that is not an object, or nothing, has code -100. So an HTML page, an
// empty body, a bare number or text, or an array after leading white space are all failures.
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <optional>
#include <string_view>

class ResponseUtils {
public:
    static constexpr int32_t kNoReply = -100;

    // Nothing (a body that was not UTF-8) is no success.
    static bool isSuccess(std::optional<std::string_view> text);
    static int32_t getCode(const std::optional<platform::Json>& reply);
    // The payload under "Data" (capital D), or nothing.
    static std::optional<platform::Json> getData(const std::optional<platform::Json>& reply);
};
