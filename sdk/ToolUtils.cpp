/*
 * Decides blankness by JSON type: null or discarded values first, then containers, texts and
 * binary data by emptiness.
 */
#include "sdk/ToolUtils.h"

bool ToolUtils::isBlank(const platform::Json& value) {
    if (isNull(value)) return true;
    if (value.is_array() || value.is_object()) return value.empty();
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_binary()) return value.get_binary().empty();
    return false;
}
