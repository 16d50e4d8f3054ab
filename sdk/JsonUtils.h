// The signalling side's record mapper and JSON text conversions. Records are platform record-mapper
// records (fields declared once, key = field name); only the fields a record class declares itself
// are mapped, never those of its base.
//
// Reading (`parser`): a JSON null gives a field its empty value (the empty text, 0, false), a
// missing key leaves the field as the record was created (absent), a text is read into a number by
// its leading decimal number ("8080" → 8080, "80.5" → 80, none → 0), a number into a text as its
// decimal text, and a flag takes true/false or a number (non-zero is true). Anything but an object
// gives the empty record. Writing (`toJson`): absent fields are left out; numbers and flags are
// always written.
//
// The text conversions never throw and never log: unparsable text gives nothing.
#pragma once

#include "platform/json/RecordMapper.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class JsonUtils {
public:
    static constexpr platform::MapPolicy kReadPolicy{.onNull = platform::MapPolicy::Fill::Empty,
                                                     .onMissing = platform::MapPolicy::Fill::Absent,
                                                     .absent = platform::MapPolicy::Write::Omit,
                                                     .numberText = true,
                                                     .boolWords = false,
                                                     .ownFieldsOnly = true};

    template <platform::MappedRecord T>
    static T parser(const platform::Json& object) {
        return parserWith<T>(object, kReadPolicy);
    }

    // One parser per element, in order; anything but an array gives an empty list.
    template <platform::MappedRecord T>
    static std::vector<T> parserArr(const platform::Json& array) {
        return parserArrWith<T>(array, kReadPolicy);
    }

    // The same under another mapper's policy: a record (empty for anything but an object), and one
    // record per array element.
    template <platform::MappedRecord T>
    static T parserWith(const platform::Json& object, const platform::MapPolicy& policy) {
        return platform::readRecord<T>(object, policy).value_or(T{});
    }
    template <platform::MappedRecord T>
    static std::vector<T> parserArrWith(const platform::Json& array, const platform::MapPolicy& policy) {
        std::vector<T> out;
        if (!array.is_array()) return out;
        out.reserve(array.size());
        for (const auto& element : array) out.push_back(parserWith<T>(element, policy));
        return out;
    }

    template <platform::MappedRecord T>
    static std::string toJson(const T& record) {
        return getJsonStringByDictionary(platform::writeRecord(record, kReadPolicy));
    }

    // Copies every field the class declares itself from source to target; records of different
    // classes are left alone.
    template <platform::MappedRecord T, platform::MappedRecord S>
    static void copyAllProperties(T& target, const S& source) {
        if constexpr (std::is_same_v<T, S>) {
            platform::mapping::forEachField<T>(
                true, [&](const auto& f) { target.*(f.member) = source.*(f.member); });
        }
    }

    template <platform::MappedRecord T>
    static std::vector<std::string> getAllProperties() {
        std::vector<std::string> names;
        for (auto name : platform::recordFieldNames<T>(true)) names.emplace_back(name);
        return names;
    }

    // Compact JSON text in UTF-8 (invalid UTF-8 inside texts is replaced, never thrown).
    static std::string getJsonStringByDictionary(const platform::Json& object);
    static std::string getJsonStringByArray(const platform::Json& array);
    // What the text parses to, whatever its kind (bare numbers and texts allowed); nothing when
    // the text does not parse.
    static std::optional<platform::Json> getDictionaryByJsonString(std::string_view text);
    static std::optional<platform::Json> getArrayByJsonString(std::string_view text);

    // Text encodings of the conversions that take one; 0 means none. The client's texts are UTF-8.
    enum class Encoding { None = 0, UTF8 = 4 };
    static std::optional<std::string> getJsonStringByDictionary(const platform::Json& object,
                                                                Encoding encoding);
    static std::optional<std::string> getJsonStringByArray(const platform::Json& array, Encoding encoding);
    static std::optional<platform::Json> getDictionaryByJsonString(std::string_view text, Encoding encoding);
    static std::optional<platform::Json> getArrayByJsonString(std::string_view text, Encoding encoding);
    static std::optional<std::string> getJSONDataFromString(std::string_view text, Encoding encoding);
    static std::string getJSONDataFromObject(const platform::Json& value);
};
