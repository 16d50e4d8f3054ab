// Fuzz target: arbitrary text through the number-preserving parser and the record mapper under
// every policy. Nothing may crash or throw, and a record written and read again is unchanged.
#include "platform/json/RecordMapper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::Json;
using platform::MapPolicy;

struct Inner {
    int32_t a = 0;
    std::optional<std::string> b;
    using Self = Inner;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(a), ORVI_FIELD(b)); }
    bool operator==(const Inner&) const = default;
};

struct Outer {
    std::string text;
    std::optional<std::string> maybe;
    int64_t number = 0;
    uint16_t small = 0;
    double real = 0;
    bool flag = false;
    Json any;
    std::optional<Inner> inner;
    std::vector<Inner> list;
    std::vector<std::string> texts;
    std::optional<std::string> alias;
    using Self = Outer;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(text), ORVI_FIELD(maybe), ORVI_FIELD(number), ORVI_FIELD(small),
                                   ORVI_FIELD(real), ORVI_FIELD(flag), ORVI_FIELD(any), ORVI_FIELD(inner),
                                   ORVI_FIELD(list), ORVI_FIELD(texts), ORVI_FIELD_KEY(alias, "text"));
    }
    bool operator==(const Outer&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::JsonParseOptions quiet;
    quiet.logErrors = false;
    auto doc = platform::parseJsonDocument(text, quiet);
    if (!doc.ok()) return 0;
    (void)platform::dumpJson(doc->root);
    for (int bits = 0; bits < 32; ++bits) {
        MapPolicy p;
        p.onNull = (bits & 1) ? MapPolicy::Fill::Empty : MapPolicy::Fill::Absent;
        p.onMissing = (bits & 2) ? MapPolicy::Fill::Empty : MapPolicy::Fill::Absent;
        p.absent = (bits & 4) ? MapPolicy::Write::Null : MapPolicy::Write::Omit;
        p.numberText = (bits & 8) != 0;
        p.boolWords = (bits & 16) != 0;
        p.keepUnknown = true;
        auto mapped = platform::mapRecord<Outer>(*doc, p);
        (void)platform::readRecords<Outer>(*doc, p);
        if (!mapped) continue;
        // The record's own writing reads back as the same record when absent stays absent (alias
        // shares its key with text, so it is left out of the comparison).
        Outer first = mapped->record;
        MapPolicy back = p;
        back.onNull = MapPolicy::Fill::Absent;
        back.onMissing = MapPolicy::Fill::Absent;
        auto again = platform::readRecord<Outer>(platform::writeRecord(first, p), back);
        if (!again) std::abort();
        again->alias = first.alias;
        if (!(*again == first)) std::abort();
    }
    return 0;
}
