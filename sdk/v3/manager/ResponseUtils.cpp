/*
 * Judges a signalling reply by its body alone: isSuccess parses the text and hands the result to
 * getCode, where 0 means success and kNoReply stands for whatever yields no code.
 */
#include "sdk/v3/manager/ResponseUtils.h"

#include "sdk/JsonUtils.h"
#include "sdk/mm/signal/PackageManager.h"

#include <charconv>
#include <string>

bool ResponseUtils::isSuccess(std::optional<std::string_view> text) {
    if (!text) return false;
    // Has to come before the parse, since getCode gives an array kNoReply.
    if (text->starts_with('[')) return true;
    if (!PackageManager::isValidUtf8(*text)) return false;
    return getCode(JsonUtils::getDictionaryByJsonString(*text)) == 0;
}

int32_t ResponseUtils::getCode(const std::optional<platform::Json>& reply) {
    if (!reply || !reply->is_object()) return kNoReply;
    auto it = reply->find("errorcode");
    if (it == reply->end()) return 0;
    if (it->is_number_integer()) return static_cast<int32_t>(it->get<int64_t>());
    if (it->is_number()) return static_cast<int32_t>(it->get<double>());
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        int32_t value = 0;
        // from_chars skips no white space and takes no plus sign, so "0" gives 0, while " 0",
        // "+0", "0x" and an empty text give kNoReply.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        // A text that is not a whole decimal integer is no code of success.
        if (ec != std::errc() || end != s.data() + s.size()) return kNoReply;
        return value;
    }
    return kNoReply;
}

std::optional<platform::Json> ResponseUtils::getData(const std::optional<platform::Json>& reply) {
    if (!reply || !reply->is_object()) return std::nullopt;
    auto it = reply->find("Data");
    if (it == reply->end()) return std::nullopt;
    return *it;
}
