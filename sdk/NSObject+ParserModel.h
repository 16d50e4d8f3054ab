// The second record mapper, used by the sign-in call, the classroom RPC catalogue and the media
// facade's records. Like JsonUtils it maps only the fields a record class declares itself, by
// field name, but with the opposite null rules:
// reading (`parser`) — a missing key gives the field its empty value (the empty text, 0), a JSON
// null leaves it absent; writing (`parserToDic`) — every field is written, an absent one as null,
// nested records as their own dictionaries.
// Text conversions log "json parser error …" on failure and give nothing.
#pragma once

#include "platform/json/RecordMapper.h"
#include "sdk/JsonUtils.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ParserModel {

inline constexpr platform::MapPolicy kPolicy{.onNull = platform::MapPolicy::Fill::Absent,
                                             .onMissing = platform::MapPolicy::Fill::Empty,
                                             .absent = platform::MapPolicy::Write::Null,
                                             .numberText = true,
                                             .boolWords = false,
                                             .ownFieldsOnly = true};

// Compact JSON text of a value; nothing (logged) when it holds text that is not UTF-8.
std::optional<std::string> dicToJsonString(const platform::Json& value);
// The parsed value; nothing for nothing, and nothing (logged) for text that is not a JSON object
// or array (bare numbers and texts are refused).
std::optional<platform::Json> jsonStringToDic(const std::optional<std::string>& text);

template <platform::MappedRecord T>
T parser(const platform::Json& object) {
    return JsonUtils::parserWith<T>(object, kPolicy);
}

template <platform::MappedRecord T>
std::vector<T> parserArr(const platform::Json& array) {
    return JsonUtils::parserArrWith<T>(array, kPolicy);
}

template <platform::MappedRecord T>
T jsonStrToModel(const std::optional<std::string>& text) {
    auto value = jsonStringToDic(text);
    return value ? parser<T>(*value) : T{};
}

template <platform::MappedRecord T>
platform::Json parserToDic(const T& record) {
    return platform::writeRecord(record, kPolicy);
}

template <platform::MappedRecord T>
std::optional<std::string> ModelToJsonString(const T& record) {
    return dicToJsonString(parserToDic(record));
}

template <platform::MappedRecord T, platform::MappedRecord S>
void copyAllProperties(T& target, const S& source) {
    JsonUtils::copyAllProperties(target, source);
}

template <platform::MappedRecord T>
std::vector<std::string> getAllProperties() {
    return JsonUtils::getAllProperties<T>();
}

}  // namespace ParserModel
