/*
 * Converts property lists to the project's JSON values and back, with the plist library doing the
 * parsing and the XML output. Reading goes from the file's bytes through a size limit and a format
 * test, then for binary input through a scan of the dictionary keys, and only then to the library,
 * whose node tree is walked recursively into JSON. Writing runs the other way: a node tree is
 * built from the JSON, printed as XML and stored atomically. The inner helpers report failure as
 * an error text, with nothing meaning success, and the public functions turn that text into a log
 * line and an empty result.
 */
#include "platform/storage/PropertyList.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <plist/plist.h>

namespace platform::PropertyList {

namespace {

constexpr std::string_view kPropertyListTag = "storage.plist";
// 16 MiB. Besides bounding memory, this keeps the sizes passed to the library within 32 bits, so
// the casts in fromData lose nothing.
constexpr size_t kMaxBytes = 16u << 20;
// The root is at depth 0, so a value at depth 256 is still accepted and one at 257 is refused. The
// limit bounds the recursion of convert and toNode, and so their use of the stack.
constexpr int kMaxDepth = 256;
// 11323 days of 86400 seconds: 31 years of 365 days plus 8 leap days. The library counts dates
// from the start of 2001.
constexpr double kSecondsFrom1970To2001 = 978307200;

// Strict check: besides malformed sequences it refuses overlong forms, surrogates and values above
// 0x10FFFF. An empty string passes.
bool isUtf8(std::string_view s) {
    // The smallest code point that needs n continuation bytes, indexed by n. C0 80 decodes to 0
    // with n = 1, which is below 0x80, so this overlong form is refused.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = c;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            n = 1, cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            n = 2, cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + n, so that index has to exist before the loop reads
        // it.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = cp << 6 | (b & 0x3F);
        }
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Big-endian unsigned integer of `n` bytes at `at`; nullopt past the end or wider than 8 bytes.
std::optional<uint64_t> readBigEndian(std::string_view bytes, uint64_t at, uint64_t n) {
    // The order matters: once `at` is known to be within the bytes, the subtraction cannot wrap
    // round, as an addition of two large file values could.
    if (n == 0 || n > 8 || at > bytes.size() || n > bytes.size() - at) return std::nullopt;
    uint64_t v = 0;
    for (uint64_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The library asserts, and so aborts the process, when a dictionary key holds a NUL character.
// Before a binary list reaches it, every dictionary's keys are looked at: a key that is a string
// with a NUL, or a list whose trailer, offset table or references point outside it, is refused.
std::optional<std::string> checkBinaryKeys(std::string_view bytes) {
    // The smallest possible list is an 8-byte header and a 32-byte trailer. The trailer gives the
    // width of an offset (byte 6), the width of an object reference (byte 7), the number of
    // objects (bytes 8 to 15) and the position of the offset table (bytes 24 to 31).
    constexpr uint64_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer) return "too short";
    const uint64_t trailer = bytes.size() - kTrailer;
    const auto offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const auto refSize = static_cast<unsigned char>(bytes[trailer + 7]);
    const auto count = readBigEndian(bytes, trailer + 8, 8);
    const auto table = readBigEndian(bytes, trailer + 24, 8);
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || !count || !table)
        return "a bad trailer";
    // Dividing the room instead of multiplying the count avoids overflow with a huge count. With
    // the table at 100, the trailer at 120 and 2-byte offsets, at most 10 objects fit.
    if (*table > trailer || *count > (trailer - *table) / offsetSize) return "a bad offset table";
    // Turns an object's number into its position through the offset table; nothing when the number
    // is too large or the position falls in the header or the trailer.
    const auto objectAt = [&](uint64_t ref) -> std::optional<uint64_t> {
        if (ref >= *count) return std::nullopt;
        auto at = readBigEndian(bytes, *table + ref * offsetSize, offsetSize);
        if (!at || *at < kHeader || *at >= trailer) return std::nullopt;
        return at;
    };
    // The length of the object whose marker is at `at`, and where its content starts.
    const auto lengthOf = [&](uint64_t at) -> std::optional<std::pair<uint64_t, uint64_t>> {
        const auto marker = static_cast<unsigned char>(bytes[at]);
        // The low four bits hold the length unless they are all set, in which case an integer
        // object with the length follows. D3 means 3 entries with content at at + 1; DF 10 14
        // means 20 entries with content at at + 3.
        if ((marker & 0x0F) != 0x0F) return std::pair<uint64_t, uint64_t>{marker & 0x0Fu, at + 1};
        if (at + 1 >= trailer) return std::nullopt;
        const auto intMarker = static_cast<unsigned char>(bytes[at + 1]);
        // Only an integer marker is accepted here, and its low bits are the exponent of the width:
        // 0 to 3 give 1, 2, 4 or 8 bytes, the widest that readBigEndian takes.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return std::nullopt;
        const uint64_t width = 1u << (intMarker & 0x0F);
        auto n = readBigEndian(bytes, at + 2, width);
        if (!n) return std::nullopt;
        return std::pair<uint64_t, uint64_t>{*n, at + 2 + width};
    };
    // Goes through the offset table in order instead of following references from the root, so
    // lists that refer to each other in a circle cannot make it loop.
    for (uint64_t ref = 0; ref < *count; ++ref) {
        auto at = objectAt(ref);
        if (!at) return "an object outside the list";
        // The high four bits of a marker give the object's type, and 0xD is a dictionary. Other
        // objects need only a valid position.
        if ((static_cast<unsigned char>(bytes[*at]) & 0xF0) != 0xD0) continue;
        auto entries = lengthOf(*at);
        if (!entries || entries->first > (trailer - entries->second) / refSize) return "a bad dictionary";
        // The key references come first in a dictionary's content, ahead of those of the values,
        // so the first `entries->first` references are the keys.
        for (uint64_t k = 0; k < entries->first; ++k) {
            auto keyRef = readBigEndian(bytes, entries->second + k * refSize, refSize);
            auto keyAt = keyRef ? objectAt(*keyRef) : std::nullopt;
            if (!keyAt) return "a dictionary key outside the list";
            const auto type = static_cast<unsigned char>(bytes[*keyAt]) & 0xF0;
            if (type != 0x50 && type != 0x60 && type != 0x70) continue;  // not a string: the library decides
            auto length = lengthOf(*keyAt);
            // The length of a UTF-16 string (type 0x60) counts two-byte units, not bytes.
            const uint64_t unit = type == 0x60 ? 2 : 1;
            if (!length || length->first > (trailer - length->second) / unit) return "a bad dictionary key";
            const auto text = bytes.substr(length->second, length->first * unit);
            for (uint64_t i = 0; i < text.size(); i += unit) {
                // In UTF-16 only a unit with both bytes zero is a NUL: the letter A is 00 41 and
                // has to pass.
                if (text[i] == '\0' && (unit == 1 || text[i + 1] == '\0'))
                    return "a dictionary key with a NUL";
            }
        }
    }
    return std::nullopt;
}

// Converts one node; an error text on failure.
std::optional<std::string> convert(plist_t node, int depth, Json& out) {
    if (depth > kMaxDepth) return "nested too deeply";
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            out = v != 0;
            return std::nullopt;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            out = static_cast<int64_t>(v);  // negative integers are kept in two's complement
            return std::nullopt;
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            out = v;
            return std::nullopt;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            // The pointer belongs to the node, so it is not freed here, unlike the buffers of the
            // data and dictionary cases below.
            const char* p = plist_get_string_ptr(node, &length);
            std::string_view s = p ? std::string_view(p, length) : std::string_view();
            if (!isUtf8(s)) return "a string is not UTF-8";
            out = std::string(s);
            return std::nullopt;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // A date of 0 s and 500000 µs becomes 978307200.5.
            out = kSecondsFrom1970To2001 + sec + usec / 1e6;
            return std::nullopt;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            char* p = nullptr;
            // The library hands over an allocated copy, which has to be freed here. The bytes 0A
            // FF become the text "0aff".
            plist_get_data_val(node, &p, &length);
            std::string hex;
            hex.reserve(length * 2);
            for (uint64_t i = 0; i < length; ++i) hex += fmt::format("{:02x}", static_cast<uint8_t>(p[i]));
            free(p);
            out = std::move(hex);
            return std::nullopt;
        }
        case PLIST_ARRAY: {
            out = Json::array();
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                Json item;
                if (auto e = convert(plist_array_get_item(node, i), depth + 1, item)) return e;
                out.push_back(std::move(item));
            }
            return std::nullopt;
        }
        case PLIST_DICT: {
            out = Json::object();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::optional<std::string> error;
            while (!error) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A missing key or value marks the end of the dictionary. free accepts null, so
                // the key can be released in either case.
                if (!key || !value) {
                    free(key);
                    break;
                }
                // The key is copied and freed at once, so none of the paths below has to release
                // it. The value still belongs to the dictionary.
                std::string k(key);
                free(key);
                Json item;
                if (!isUtf8(k)) {
                    error = "a key is not UTF-8";
                } else if (auto e = convert(value, depth + 1, item)) {
                    error = e;
                } else {
                    // If a key comes up again, its later value replaces the earlier one.
                    out[k] = std::move(item);
                }
            }
            // Errors inside the loop are kept in `error` instead of being returned directly, so
            // that the iterator is freed on every way out.
            free(it);
            return error;
        }
        default:
            return "a value of an unknown type";
    }
}

using Node = std::unique_ptr<void, void (*)(plist_t)>;

// The library takes keys and strings as C strings, so a NUL inside would silently cut off the rest
// of the text.
bool writable(std::string_view s) {
    return isUtf8(s) && s.find('\0') == std::string_view::npos;
}

// The node of one JSON value; an error text on failure.
std::optional<std::string> toNode(const Json& value, int depth, Node& out) {
    if (depth > kMaxDepth) return "nested too deeply";
    switch (value.type()) {
        case Json::value_t::object: {
            Node dict(plist_new_dict(), plist_free);
            for (const auto& [key, item] : value.items()) {
                if (!writable(key)) return "a key is not UTF-8 or holds a NUL";
                Node child(nullptr, plist_free);
                if (auto e = toNode(item, depth + 1, child)) return e;
                // The dictionary takes ownership of the child, hence release(): keeping it in the
                // Node as well would free it twice. The array case does the same.
                plist_dict_set_item(dict.get(), key.c_str(), child.release());
            }
            out = std::move(dict);
            return std::nullopt;
        }
        case Json::value_t::array: {
            Node array(plist_new_array(), plist_free);
            for (const auto& item : value) {
                Node child(nullptr, plist_free);
                if (auto e = toNode(item, depth + 1, child)) return e;
                plist_array_append_item(array.get(), child.release());
            }
            out = std::move(array);
            return std::nullopt;
        }
        case Json::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            if (!writable(s)) return "a string is not UTF-8 or holds a NUL";
            out = Node(plist_new_string(s.c_str()), plist_free);
            return std::nullopt;
        }
        case Json::value_t::boolean:
            out = Node(plist_new_bool(value.get<bool>() ? 1 : 0), plist_free);
            return std::nullopt;
        case Json::value_t::number_integer:
            // Written as a signed integer, read back as one.
            out = Node(plist_new_uint(static_cast<uint64_t>(value.get<int64_t>())), plist_free);
            return std::nullopt;
        case Json::value_t::number_unsigned:
            // convert reads integers back as signed, so 9223372036854775808 would return as
            // -9223372036854775808. It is refused instead of changing its value.
            if (value.get<uint64_t>() > uint64_t(INT64_MAX)) return "an integer beyond 64-bit signed";
            out = Node(plist_new_uint(value.get<uint64_t>()), plist_free);
            return std::nullopt;
        case Json::value_t::number_float:
            out = Node(plist_new_real(value.get<double>()), plist_free);
            return std::nullopt;
        // Null ends up here, and one null anywhere in the value makes the whole conversion fail.
        default:
            return "a value a property list cannot hold";
    }
}

}  // namespace

std::optional<std::string> toXml(const Json& value) {
    Node root(nullptr, plist_free);
    if (auto error = toNode(value, 0, root)) {
        logWarn(kPropertyListTag, "cannot write a property list: {}", *error);
        return std::nullopt;
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) {
        logWarn(kPropertyListTag, "cannot write a property list");
        return std::nullopt;
    }
    // Copied by length into a string of our own, so that the library's buffer can be given back to
    // it at once.
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

// The XML is complete before the file is touched, so a value that cannot be converted leaves an
// existing file as it was.
bool writeToFile(const Json& value, const std::string& path) {
    auto xml = toXml(value);
    if (!xml) return false;
    auto written = FileManager::writeFileAtomically(path, *xml);
    if (!written.ok()) {
        logWarn(kPropertyListTag, "cannot write {}", path);
        return false;
    }
    return true;
}

std::optional<Json> fromData(std::string_view bytes) {
    if (bytes.size() > kMaxBytes) {
        logWarn(kPropertyListTag, "property list of {} bytes refused", bytes.size());
        return std::nullopt;
    }
    // Only what announces itself as a property list reaches the library.
    bool binary = bytes.substr(0, 6) == "bplist";
    // The tag is searched for in the whole text, since an XML declaration, a doctype or comments
    // may come before it.
    bool xml = !binary && bytes.find("<plist") != std::string_view::npos;
    if (!binary && !xml) {
        logWarn(kPropertyListTag, "not a property list ({} bytes)", bytes.size());
        return std::nullopt;
    }
    if (binary) {
        if (auto error = checkBinaryKeys(bytes)) {
            logWarn(kPropertyListTag, "binary property list refused: {}", *error);
            return std::nullopt;
        }
    }
    plist_t root = nullptr;
    if (binary) {
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    if (!root) {
        logWarn(kPropertyListTag, "malformed property list ({} bytes)", bytes.size());
        return std::nullopt;
    }
    // From here on the tree is freed on every return, including a refusal by convert. The JSON
    // holds copies and does not depend on it.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    Json out;
    if (auto error = convert(root, 0, out)) {
        logWarn(kPropertyListTag, "property list refused: {}", *error);
        return std::nullopt;
    }
    return out;
}

std::optional<Json> fromFile(const std::string& path) {
    std::error_code ec;
    // An error while looking for the file counts as missing too, and is not logged.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    // One byte more than fromData accepts, so content that fills this limit is refused there for
    // its size.
    auto bytes = FileManager::readFile(path, kMaxBytes + 1);
    if (!bytes.ok()) {
        logWarn(kPropertyListTag, "cannot read {}", path);
        return std::nullopt;
    }
    return fromData(bytes.value());
}

}  // namespace platform::PropertyList
