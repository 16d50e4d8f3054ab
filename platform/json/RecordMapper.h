// The record mapper: records declare their fields once and are read from and written to JSON under
// a mapping policy chosen per call.
//
// Declaring a record:
//
//     struct RoomModel {
//         std::optional<std::string> room_id;     // a text that can be absent
//         int64_t course_chapter_id = 0;
//         std::vector<Member> members;            // array of records
//         using Self = RoomModel;
//         static constexpr auto fields() {
//             return platform::fieldList(ORVI_FIELD_KEY(room_id, "course_chapter_id"),
//                                        ORVI_FIELD(course_chapter_id),   // same key fills both
//                                        ORVI_FIELD(members));
//         }
//     };
//
// A derived record declares `using RecordBase = Base;` and its own fields(); the base's fields are
// mapped first unless the policy says `ownFieldsOnly`.
//
// Member types: std::string, bool, integers (saturating), float/double, Json (any value; null counts
// as absent when written), records, std::vector<X> (elements that do not convert are skipped) and
// std::optional<X> (nullopt = absent) of any of these.
//
// Reading a field (key K): K missing → `onMissing`; K null → `onNull` (Absent leaves the field as
// the record was created, Empty gives its empty value: "" / 0 / false / {} — engaged for optionals);
// another value is converted, or the field is left alone and reported as Mismatch. With `numberText`
// a number for a text field becomes its exact decimal text (the source text when read from a
// JsonDocument), a text for a number field is read by its leading decimal number (0 when none;
// "80.5" → 80 for integers), an object or array for a text field becomes its compact JSON text, a JSON
// text for a record field is parsed, and flags take numbers (non-zero is true) and give "1"/"0". With
// `boolWords` the texts true/false/yes/no (any case) are flags.
// Writing: for each key, the first declared field holding a value writes it; an absent field is
// left out or written as null per `absent`.
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordFields.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

enum class Presence : uint8_t { Absent, Null, Value, Mismatch };

struct MapPolicy {
    enum class Fill : uint8_t { Absent, Empty };
    enum class Write : uint8_t { Omit, Null };
    Fill onNull = Fill::Absent;     // what a JSON null gives a field
    Fill onMissing = Fill::Absent;  // what a missing key gives a field
    Write absent = Write::Omit;     // how an absent field is written
    bool numberText = true;         // number ↔ text coercion (see above)
    bool boolWords = true;          // "true"/"false"/"yes"/"no" read as flags
    bool ownFieldsOnly = false;     // a derived record maps only the fields it declares itself
    bool keepUnknown = false;       // keys that fill no field are kept in Mapped::unknown
};

// One field's outcome of a read.
struct FieldState {
    std::string_view name;
    std::string_view key;
    Presence presence;
};

// A JSON value being read, with the exact number texts of its document when there are any.
class JsonCursor {
public:
    explicit JsonCursor(const Json& value, const JsonNumberTexts* numbers = nullptr)
        : value_(&value), numbers_(numbers != nullptr && !numbers->empty() ? numbers : nullptr) {}

    explicit JsonCursor(const JsonDocument& doc) : JsonCursor(doc.root, &doc.numberTexts) {}

    const Json& value() const { return *value_; }
    // The member `key` of an object; nothing for a missing key or a value that is not an object.
    std::optional<JsonCursor> at(std::string_view key) const;
    // A member or element of the value under the cursor, with the same number texts.
    JsonCursor child(const Json& value) const { return JsonCursor(value, numbers_); }
    // Decimal text of the number under the cursor, as written in the source when known.
    std::string numberText() const;

private:
    const Json* value_;
    const JsonNumberTexts* numbers_;
};

template <MappedRecord T>
Json writeRecord(const T& rec, const MapPolicy& p = {});

namespace mapping {

bool readText(const JsonCursor& c, std::string& out, const MapPolicy& p);
bool readFlag(const JsonCursor& c, bool& out, const MapPolicy& p);
bool readSigned(const JsonCursor& c, int64_t lo, int64_t hi, int64_t& out, const MapPolicy& p);
bool readUnsigned(const JsonCursor& c, uint64_t hi, uint64_t& out, const MapPolicy& p);
bool readReal(const JsonCursor& c, double& out, const MapPolicy& p);
// A JSON text holding an object, for a record field under number/text coercion.
std::optional<Json> embeddedObject(const Json& text);
Json realToJson(double v);

template <class T, class F>
void forEachField(bool ownOnly, F&& fn) {
    if constexpr (requires { typename T::RecordBase; }) {
        static_assert(!std::is_same_v<typename T::RecordBase, T>, "RecordBase names the record itself");
        if (!ownOnly) forEachField<typename T::RecordBase>(false, fn);
    }
    std::apply([&](const auto&... f) { (fn(f), ...); }, T::fields());
}

template <class M>
struct Codec {
    static_assert(sizeof(M) == 0, "member type not supported by the record mapper");
};

template <>
struct Codec<std::string> {
    static bool read(const JsonCursor& c, std::string& out, const MapPolicy& p) {
        return readText(c, out, p);
    }
    static void empty(std::string& out) { out.clear(); }
    static std::optional<Json> write(const std::string& v, const MapPolicy&) { return Json(v); }
};

template <>
struct Codec<bool> {
    static bool read(const JsonCursor& c, bool& out, const MapPolicy& p) { return readFlag(c, out, p); }
    static void empty(bool& out) { out = false; }
    static std::optional<Json> write(bool v, const MapPolicy&) { return Json(v); }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Codec<I> {
    static bool read(const JsonCursor& c, I& out, const MapPolicy& p) {
        if constexpr (std::is_signed_v<I>) {
            int64_t v = 0;
            if (!readSigned(c, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), v, p))
                return false;
            out = static_cast<I>(v);
        } else {
            uint64_t v = 0;
            if (!readUnsigned(c, std::numeric_limits<I>::max(), v, p)) return false;
            out = static_cast<I>(v);
        }
        return true;
    }
    static void empty(I& out) { out = 0; }
    static std::optional<Json> write(I v, const MapPolicy&) { return Json(v); }
};

template <class D>
requires std::is_floating_point_v<D>
struct Codec<D> {
    static bool read(const JsonCursor& c, D& out, const MapPolicy& p) {
        double v = 0;
        if (!readReal(c, v, p)) return false;
        out = static_cast<D>(v);
        return true;
    }
    static void empty(D& out) { out = 0; }
    static std::optional<Json> write(D v, const MapPolicy&) { return realToJson(static_cast<double>(v)); }
};

template <>
struct Codec<Json> {
    static bool read(const JsonCursor& c, Json& out, const MapPolicy&) {
        out = c.value();
        return true;
    }
    static void empty(Json& out) { out = Json(); }
    static std::optional<Json> write(const Json& v, const MapPolicy&) {
        if (v.is_null() || v.is_discarded()) return std::nullopt;
        return v;
    }
};

template <class X>
struct Codec<std::optional<X>> {
    static bool read(const JsonCursor& c, std::optional<X>& out, const MapPolicy& p) {
        X x{};
        if (!Codec<X>::read(c, x, p)) return false;
        out = std::move(x);
        return true;
    }
    static void empty(std::optional<X>& out) {
        out.emplace();
        Codec<X>::empty(*out);
    }
    static std::optional<Json> write(const std::optional<X>& v, const MapPolicy& p) {
        if (!v) return std::nullopt;
        return Codec<X>::write(*v, p);
    }
};

template <class X>
struct Codec<std::vector<X>> {
    static bool read(const JsonCursor& c, std::vector<X>& out, const MapPolicy& p) {
        const Json& v = c.value();
        if (!v.is_array()) return false;
        std::vector<X> items;
        items.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            X x{};
            if (Codec<X>::read(c.child(v[i]), x, p)) items.push_back(std::move(x));
        }
        out = std::move(items);
        return true;
    }
    static void empty(std::vector<X>& out) { out.clear(); }
    static std::optional<Json> write(const std::vector<X>& v, const MapPolicy& p) {
        Json arr = Json::array();
        for (const X& x : v) {
            auto j = Codec<X>::write(x, p);
            arr.push_back(j ? std::move(*j) : Json());
        }
        return arr;
    }
};

template <MappedRecord T>
void readFields(const JsonCursor& c, T& rec, const MapPolicy& p, std::vector<FieldState>* states,
                Json* unknown) {
    const Json& obj = c.value();
    std::vector<std::string_view> keys;
    forEachField<T>(p.ownFieldsOnly, [&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::MemberType;
        M& dst = rec.*(f.member);
        Presence presence;
        auto it = obj.find(std::string(f.key));
        if (it == obj.end()) {
            presence = Presence::Absent;
            if (p.onMissing == MapPolicy::Fill::Empty) Codec<M>::empty(dst);
        } else if (it->is_null()) {
            presence = Presence::Null;
            if (p.onNull == MapPolicy::Fill::Empty) Codec<M>::empty(dst);
        } else {
            presence = Codec<M>::read(c.child(*it), dst, p) ? Presence::Value : Presence::Mismatch;
        }
        if (states != nullptr) states->push_back({f.name, f.key, presence});
        if (unknown != nullptr) keys.push_back(f.key);
    });
    if (unknown != nullptr) {
        // An ordered object finds a key by walking its entries, so inserting each kept key with
        // operator[] made a record of many unknown keys cost quadratic time. The source's keys are
        // unique, so into an empty object they are appended as they are.
        const bool append = !unknown->is_object() || unknown->empty();
        if (append) *unknown = Json::object();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (auto k : keys) known = known || k == it.key();
            if (known) continue;
            if (append) {
                unknown->get_ref<Json::object_t&>().push_back({it.key(), it.value()});
            } else {
                (*unknown)[it.key()] = it.value();
            }
        }
    }
}

template <MappedRecord T>
struct Codec<T> {
    static bool read(const JsonCursor& c, T& out, const MapPolicy& p) {
        const Json& v = c.value();
        if (v.is_object()) {
            T rec{};
            readFields(c, rec, p, nullptr, nullptr);
            out = std::move(rec);
            return true;
        }
        if (p.numberText && v.is_string()) {
            if (auto obj = embeddedObject(v)) {
                T rec{};
                readFields(JsonCursor(*obj), rec, p, nullptr, nullptr);
                out = std::move(rec);
                return true;
            }
        }
        return false;
    }
    static void empty(T& out) { out = T{}; }
    static std::optional<Json> write(const T& v, const MapPolicy& p) { return writeRecord(v, p); }
};

}  // namespace mapping

// The record with what the read found for each field.
template <MappedRecord T>
struct Mapped {
    T record{};
    std::vector<FieldState> fields;  // mapped fields in order (base fields first)
    Json unknown = Json::object();   // keys that filled no field, with MapPolicy::keepUnknown
    bool ownFieldsOnly = false;

    // Presence of the first field read from `key` (Absent when no field has that key).
    Presence presenceOfKey(std::string_view key) const {
        for (const auto& f : fields) {
            if (f.key == key) return f.presence;
        }
        return Presence::Absent;
    }
    // Presence of the field of that member.
    template <class M, class C>
    Presence presenceOf(M C::*member) const {
        std::size_t i = 0;
        std::optional<Presence> found;
        mapping::forEachField<T>(ownFieldsOnly, [&](const auto& f) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.member)>, M C::*>) {
                if (!found && f.member == member && i < fields.size()) found = fields[i].presence;
            }
            ++i;
        });
        return found.value_or(Presence::Absent);
    }
};

// Reads a record from a JSON object; nothing for any other value.
template <MappedRecord T>
std::optional<Mapped<T>> mapRecord(const JsonCursor& c, const MapPolicy& p = {}) {
    if (!c.value().is_object()) return std::nullopt;
    Mapped<T> m;
    m.ownFieldsOnly = p.ownFieldsOnly;
    mapping::readFields(c, m.record, p, &m.fields, p.keepUnknown ? &m.unknown : nullptr);
    return m;
}
template <MappedRecord T>
std::optional<Mapped<T>> mapRecord(const Json& value, const MapPolicy& p = {}) {
    return mapRecord<T>(JsonCursor(value), p);
}
template <MappedRecord T>
std::optional<Mapped<T>> mapRecord(const JsonDocument& doc, const MapPolicy& p = {}) {
    return mapRecord<T>(JsonCursor(doc), p);
}

template <MappedRecord T>
std::optional<T> readRecord(const JsonCursor& c, const MapPolicy& p = {}) {
    auto m = mapRecord<T>(c, p);
    if (!m) return std::nullopt;
    return std::move(m->record);
}
template <MappedRecord T>
std::optional<T> readRecord(const Json& value, const MapPolicy& p = {}) {
    return readRecord<T>(JsonCursor(value), p);
}
template <MappedRecord T>
std::optional<T> readRecord(const JsonDocument& doc, const MapPolicy& p = {}) {
    return readRecord<T>(JsonCursor(doc), p);
}
// Parses the text keeping exact number texts, then reads the record. Bad text → nothing (logged).
template <MappedRecord T>
std::optional<T> readRecordFromText(std::string_view text, const MapPolicy& p = {}) {
    auto doc = parseJsonDocument(text);
    if (!doc) return std::nullopt;
    return readRecord<T>(*doc, p);
}

// Reads every element of a JSON array; elements that are not objects are skipped; not an array → {}.
template <MappedRecord T>
std::vector<T> readRecords(const JsonCursor& c, const MapPolicy& p = {}) {
    std::vector<T> out;
    if (!c.value().is_array()) return out;
    mapping::Codec<std::vector<T>>::read(c, out, p);
    return out;
}
template <MappedRecord T>
std::vector<T> readRecords(const Json& value, const MapPolicy& p = {}) {
    return readRecords<T>(JsonCursor(value), p);
}
template <MappedRecord T>
std::vector<T> readRecords(const JsonDocument& doc, const MapPolicy& p = {}) {
    return readRecords<T>(JsonCursor(doc), p);
}

template <MappedRecord T>
Json writeRecord(const T& rec, const MapPolicy& p) {
    Json out = Json::object();
    std::vector<std::string_view> valued;
    mapping::forEachField<T>(p.ownFieldsOnly, [&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::MemberType;
        std::optional<Json> v = mapping::Codec<M>::write(rec.*(f.member), p);
        std::string key(f.key);
        if (v) {
            for (auto k : valued) {
                if (k == f.key) return;
            }
            valued.push_back(f.key);
            out[key] = std::move(*v);
        } else if (p.absent == MapPolicy::Write::Null && !out.contains(key)) {
            out[key] = nullptr;
        }
    });
    return out;
}

template <MappedRecord T>
Json writeRecords(const std::vector<T>& records, const MapPolicy& p = {}) {
    Json arr = Json::array();
    for (const T& r : records) arr.push_back(writeRecord(r, p));
    return arr;
}

// Member names of the record's fields, in mapping order.
template <MappedRecord T>
std::vector<std::string_view> recordFieldNames(bool ownFieldsOnly = false) {
    std::vector<std::string_view> names;
    mapping::forEachField<T>(ownFieldsOnly, [&](const auto& f) { names.push_back(f.name); });
    return names;
}

}  // namespace platform
