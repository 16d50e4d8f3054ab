/*
 * Builds system rows and limits the length of received text, both single strings and those nested
 * in JSON.
 */
#include "live/tools/OVChatModel.h"

#include "platform/ui/TextRange.h"

std::string OVChatModel::cutToUnits(std::string text, std::size_t units) {
    // Only a text of more bytes than units can have more units than allowed.
    if (text.size() <= units || platform::utf16Length(text) <= units) return text;
    // The unit limit is turned into a byte offset first, because resize counts bytes.
    text.resize(platform::utf8Offset(text, units));
    return text;
}

platform::Json OVChatModel::cutTexts(platform::Json value, std::size_t units) {
    if (value.is_string()) return cutToUnits(value.get<std::string>(), units);
    if (value.is_object() || value.is_array())
        for (auto& item : value) item = cutTexts(std::move(item), units);
    return value;
}

OVChatModel OVChatModel::systemMessage(std::string text) {
    OVChatModel row;
    row.messageType = kSystem;
    row.chat.message = std::move(text);
    return row;
}

bool OVChatModel::biggerOneMin() const {
    constexpr double kReference = 1234234234;
    // The cast drops the fraction, so 59 seconds either side gives 0 and 60 gives 1 or -1.
    return static_cast<int64_t>((tempTime - kReference) / 60) != 0;
}
