// Fuzz target: arbitrary bytes as a received signalling stream, cut into reads of varying sizes,
// through the package reader, the framer's reader and the body rule into a record. Nothing may
// crash; every delivered package must be whole and within the limit, and the same bytes read in
// one piece must give the same packages.
#include "sdk/JsonUtils.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/mm/signal/PackageReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

struct AnyRecord {
    std::optional<std::string> session_id;
    std::optional<std::string> user_extend;
    int64_t server_port = 0;
    bool flag = false;
    platform::Json room;
    using Self = AnyRecord;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(session_id), ORVI_FIELD(user_extend), ORVI_FIELD(server_port),
                                   ORVI_FIELD(flag), ORVI_FIELD(room));
    }
};

std::vector<std::string> readAll(std::span<const uint8_t> bytes, std::size_t pattern, bool& oversized) {
    orvi::PackageReader reader;
    std::vector<std::string> packages;
    auto deliver = [&](const uint8_t* p, int32_t n) {
        if (n < 5 || n > PackageManager::kMaxPackageLength) std::abort();
        uint64_t length = uint64_t{p[1]} | uint64_t{p[2]} << 8 | uint64_t{p[3]} << 16 | uint64_t{p[4]} << 24;
        if (length + 5 != static_cast<uint64_t>(n)) std::abort();
        packages.emplace_back(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        PackageBean bean = PackageManager::sharedInstance().readTlv({p, static_cast<std::size_t>(n)}, n - 5);
        if (auto body = PackageManager::readBody(bean)) {
            AnyRecord record = JsonUtils::parser<AnyRecord>(*body);
            (void)JsonUtils::toJson(record);
        }
    };
    oversized = false;
    std::size_t at = 0, step = 0;
    while (at < bytes.size()) {
        std::size_t n = pattern == 0 ? bytes.size() : 1 + (step++ * 7 + pattern) % 13;
        n = std::min(n, bytes.size() - at);
        if (!reader.feed(bytes.subspan(at, n), deliver)) {
            oversized = true;
            break;
        }
        at += n;
    }
    return packages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    bool wholeOversized = false, piecesOversized = false;
    auto whole = readAll(bytes, 0, wholeOversized);
    auto pieces = readAll(bytes, 1 + data[0] % 11, piecesOversized);
    if (whole != pieces || wholeOversized != piecesOversized) std::abort();
    return 0;
}
