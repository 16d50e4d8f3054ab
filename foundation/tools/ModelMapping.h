// The JSON-to-object mapping of the client's records: keys are field names unless a record maps
// them otherwise; a missing key or a null leaves a field absent (nil text, 0, false); a number is
// read into a text field as its decimal text and a numeric text into a number field; texts that
// are nil are left out when a record is written.
#pragma once

#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvi {

inline constexpr platform::MapPolicy kModelPolicy{.onNull = platform::MapPolicy::Fill::Absent,
                                                  .onMissing = platform::MapPolicy::Fill::Absent,
                                                  .absent = platform::MapPolicy::Write::Omit,
                                                  .numberText = true,
                                                  .boolWords = true};

// The record read from a JSON object; nothing for any other value.
template <platform::MappedRecord T>
std::optional<T> modelWithJSON(const platform::Json& value) {
    return platform::readRecord<T>(value, kModelPolicy);
}

// The record read from JSON text holding an object; nothing for empty, unparsable or other text.
template <platform::MappedRecord T>
std::optional<T> modelWithJSONText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    platform::JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto doc = platform::parseJsonDocument(text, options);
    if (!doc) return std::nullopt;
    return platform::readRecord<T>(*doc, kModelPolicy);
}

template <platform::MappedRecord T>
platform::Json modelToJSONObject(const T& record) {
    return platform::writeRecord(record, kModelPolicy);
}

}  // namespace orvi

namespace orvi {

// The integer value of a JSON value as the phone platform reads it: numbers truncated (saturating),
// texts by their leading decimal number after blanks, flags as 0 or 1; 0 for anything else.
int64_t integerValue(const platform::Json& value);
int64_t integerValueOfText(std::string_view text);
// A text that is a whole decimal number and nothing else ("12", "-3"); nothing for "", "12a",
// " 12", "1.0" or a number out of range. Ids sent as numbers are read with it, never as 0.
std::optional<int64_t> wholeNumberOfText(std::string_view text);
// The text of a JSON value read into a text property: a text as it is, a number as its decimal
// text; nothing for anything else.
std::optional<std::string> textValue(const platform::Json& value);

}  // namespace orvi
