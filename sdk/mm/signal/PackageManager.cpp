/*
 * Builds and takes apart signalling packages. On the way out writeTlv puts header and body into
 * the caller's buffer; on the way in readTlv makes a PackageBean from a complete package, and
 * readBody turns that bean into the JSON object a handler's record is parsed from. Bad input shows
 * in the result: -1, a bean without json, or an empty optional.
 */
#include "sdk/mm/signal/PackageManager.h"

#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

PackageManager& PackageManager::sharedInstance() {
    static PackageManager* instance = new PackageManager();
    return *instance;
}

int32_t PackageManager::writeTlv(int type, std::string_view json, std::vector<uint8_t>& buf) {
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(json.size(), UINT32_MAX));
    // buf grows but never shrinks, so the caller must send the returned count of bytes, not
    // buf.size().
    if (buf.size() < kHeaderLength) buf.resize(kHeaderLength);
    buf[0] = static_cast<uint8_t>(type);
    // Lowest byte first: a body of 300 bytes (0x12C) is announced as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) buf[1 + i] = static_cast<uint8_t>(n >> (8 * i));
    if (json.size() > static_cast<std::size_t>(kMaxBodyLength)) return -1;
    if (buf.size() < kHeaderLength + json.size()) buf.resize(kHeaderLength + json.size());
    std::memcpy(buf.data() + kHeaderLength, json.data(), json.size());
    return static_cast<int32_t>(json.size()) + kHeaderLength;
}

PackageBean PackageManager::readTlv(std::span<const uint8_t> package, int32_t length) {
    PackageBean bean;
    bean.length = length;
    if (package.empty()) return bean;
    bean.type = static_cast<int8_t>(package[0]);
    std::size_t available = package.size() > kHeaderLength ? package.size() - kHeaderLength : 0;
    // The smaller of the claimed and the present length wins: a 12-byte package with length 100
    // gives 7 body bytes, and a negative length gives none.
    std::size_t n = std::min<std::size_t>(length > 0 ? static_cast<std::size_t>(length) : 0, available);
    std::string_view body(reinterpret_cast<const char*>(package.data()) + kHeaderLength, n);
    // Cut before the UTF-8 check, so bytes behind the first zero cannot make the body invalid.
    if (auto zero = body.find('\0'); zero != std::string_view::npos) body = body.substr(0, zero);
    if (isValidUtf8(body)) bean.json = std::string(body);
    return bean;
}

std::optional<platform::Json> PackageManager::readBody(const PackageBean& package) {
    const int type = static_cast<uint8_t>(package.type);
    if (!package.json) {
        platform::logWarn("signal", "package {} dropped: body is not UTF-8", type);
        return std::nullopt;
    }
    if (package.json->empty()) {
        platform::logInfo("signal", "package {} dropped: empty body", type);
        return std::nullopt;
    }
    auto value = JsonUtils::getDictionaryByJsonString(*package.json);
    if (!value || !value->is_object()) {
        platform::logWarn("signal", "package {}: body is not a JSON object", type);
        return platform::Json::object();
    }
    return value;
}

bool PackageManager::isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        // C0 and C1 could start only overlong forms, so the range begins at C2 and two-byte values
        // need no range check below.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The whole sequence must be present: E2 82 at the end leaves 2 bytes where extra is 2,
        // and is refused.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}
