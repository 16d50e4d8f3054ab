/*
 * Turns an object's fields into a JSON object tagged with a class name and reads them back. The
 * archiver sets the tag when constructed, the encode methods add one key each, and writeArchive
 * stores the result. On the way back readArchive loads the file, matchesClass checks the tag, and
 * the decode methods look keys up through find(). Missing keys and values of the wrong type give
 * empty optionals, zero or false rather than errors.
 */
#include "platform/storage/KeyedArchive.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr std::string_view kKeyedArchiveTag = "storage";
// The leading "$" keeps this key apart from field names, as reserved() refuses such keys when
// encoding.
constexpr const char* kClassKey = "$class";

}  // namespace

KeyedArchiver::KeyedArchiver(std::string_view className) : json_(Json::object()) {
    json_[kClassKey] = std::string(className);
}

// True means refused: the encode methods then leave the value out and carry on, with the warning
// as the only sign.
bool KeyedArchiver::reserved(std::string_view key) {
    if (!key.empty() && key.front() != '$') return false;
    logWarn(kKeyedArchiveTag, "archive key \"{}\" refused: empty or reserved", key);
    return true;
}

void KeyedArchiver::encodeString(const std::string& value, std::string_view key) {
    if (!reserved(key)) json_[std::string(key)] = value;
}

// An absent value writes no key at all, so decodeString later gives nothing and containsValue is
// false.
void KeyedArchiver::encodeString(const std::optional<std::string>& value, std::string_view key) {
    if (value) encodeString(*value, key);
}

void KeyedArchiver::encodeInteger(int64_t value, std::string_view key) {
    if (!reserved(key)) json_[std::string(key)] = value;
}

void KeyedArchiver::encodeDouble(double value, std::string_view key) {
    // JSON has no NaN or infinity, so these are stored as 0.0.
    if (!reserved(key)) json_[std::string(key)] = std::isfinite(value) ? value : 0.0;
}

void KeyedArchiver::encodeBool(bool value, std::string_view key) {
    if (!reserved(key)) json_[std::string(key)] = value;
}

void KeyedArchiver::encodeJson(const Json& value, std::string_view key) {
    if (!reserved(key)) json_[std::string(key)] = value;
}

Result<void> KeyedArchiver::writeArchive(const Json& archive, const std::string& path) {
    auto text = serializeJson(archive);
    // Serialising comes before any file work, so a failure here leaves an existing archive
    // untouched.
    if (!text) return makeErr("archive not written: " + text.error());
    // Mode 0600 lets only the owner read or write the archive.
    auto written = FileManager::writeFileAtomically(path, *text, 0600);
    if (!written) {
        logWarn(kKeyedArchiveTag, "archive not written: {}", written.error());
        return makeErr(written.error());
    }
    return {};
}

std::optional<Json> KeyedUnarchiver::readArchive(const std::string& path) {
    // A missing file is a normal case and gives nothing without a warning; unreadable or corrupt
    // ones are logged.
    if (!FileManager::fileExists(path)) return std::nullopt;
    auto bytes = FileManager::readFile(path, 16u << 20);
    if (!bytes) {
        logWarn(kKeyedArchiveTag, "archive unreadable: {}", bytes.error());
        return std::nullopt;
    }
    JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = parseJson(*bytes, options);
    if (!parsed) {
        logWarn(kKeyedArchiveTag, "archive {} corrupt: {}", path, parsed.error());
        return std::nullopt;
    }
    return std::move(parsed).value();
}

bool KeyedUnarchiver::matchesClass(const Json& archive, std::string_view className, std::string_view where) {
    if (!archive.is_object()) {
        logWarn(kKeyedArchiveTag, "archive {}: not an archived object", where);
        return false;
    }
    auto it = archive.find(kClassKey);
    // The order matters: the iterator is checked before use, and the type before the string is
    // taken by reference. The class name must match exactly.
    if (it == archive.end() || !it->is_string() || it->get_ref<const std::string&>() != className) {
        logWarn(kKeyedArchiveTag, "archive {}: holds {}, not {}", where,
                it != archive.end() && it->is_string() ? it->get<std::string>() : std::string("no class"),
                className);
        return false;
    }
    return true;
}

// The pointer leads into json_ and is good only while that stays unchanged. A stored JSON null is
// still found, so containsValue gives true for it.
const Json* KeyedUnarchiver::find(std::string_view key) const {
    auto it = json_.find(std::string(key));
    return it == json_.end() ? nullptr : &*it;
}

bool KeyedUnarchiver::containsValue(std::string_view key) const {
    return find(key) != nullptr;
}

std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

int64_t KeyedUnarchiver::decodeInteger(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return 0;
    // Unsigned is tested first so that large values are clamped: 18446744073709551615 becomes
    // 9223372036854775807 instead of wrapping to -1.
    if (v->is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        // The limit lies just below 2^63 (about 9.223e18), beyond which the cast is undefined.
        // Within it fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
        return static_cast<int64_t>(d);
    }
    return 0;
}

double KeyedUnarchiver::decodeDouble(std::string_view key) const {
    const Json* v = find(key);
    return v != nullptr && v->is_number() ? v->get<double>() : 0.0;
}

bool KeyedUnarchiver::decodeBool(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return false;
    if (v->is_boolean()) return v->get<bool>();
    // Compared as a double, so 0.5 counts as true; a string such as "true" gives false.
    if (v->is_number()) return v->get<double>() != 0.0;
    return false;
}

std::optional<Json> KeyedUnarchiver::decodeJson(std::string_view key) const {
    const Json* v = find(key);
    if (v == nullptr) return std::nullopt;
    // Returns a copy, and a stored null comes back as a JSON null rather than an empty optional.
    return *v;
}

}  // namespace platform
