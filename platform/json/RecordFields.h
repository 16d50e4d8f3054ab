// A record's field list, as a record header declares it (see RecordMapper.h): the field
// descriptors and ORVI_FIELD / ORVI_FIELD_KEY, without the JSON library. Reading and writing
// records (RecordMapper.h) is for the sources.
#pragma once

#include <concepts>
#include <string_view>
#include <tuple>

namespace platform {

template <class R, class M>
struct Field {
    using RecordType = R;
    using MemberType = M;
    std::string_view name;  // member name
    std::string_view key;   // JSON key
    M R::*member;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, std::string_view key, M R::*member) {
    return {name, key, member};
}

template <class... F>
constexpr auto fieldList(F... fields) {
    return std::tuple<F...>(fields...);
}

// Inside a record that declares `using Self = ThisRecord;`.
#define ORVI_FIELD(member) ::platform::field(#member, #member, &Self::member)
#define ORVI_FIELD_KEY(member, jsonKey) ::platform::field(#member, jsonKey, &Self::member)

template <class T>
concept MappedRecord = std::default_initializable<T> && requires {
    T::fields();
};

}  // namespace platform
