/*
 * Turns the layout records' nested JSON texts into entry lists and rescales a sender's frame to
 * the receiver's view. The two stacking readers share one template, which answers unusable text
 * with an empty list; the two frame functions share one scaling routine, which answers an unusable
 * reference size with nullopt. No state is kept between calls.
 */
#include "live/room/LayoutRecords.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace orvi {

namespace {

constexpr std::string_view kLayoutRecordsTag = "layout";

template <platform::MappedRecord T>
std::vector<T> readStack(std::string_view zs) {
    if (zs.empty()) return {};
    platform::JsonParseOptions options;
    // The parser's own error logging is off, so a bad text leaves just the warning below, which
    // gives its size and not its content.
    options.logErrors = false;
    auto doc = platform::parseJsonDocument(zs, options);
    if (!doc || !doc->root.is_array()) {
        platform::logWarn(kLayoutRecordsTag, "stacking list is not a JSON array ({} bytes); read as empty",
                          zs.size());
        return {};
    }
    return platform::readRecords<T>(*doc, kModelPolicy);
}

}  // namespace

std::string videoPosSnapshotName(std::string_view streamKey) {
    return std::string(snapshot_names::kVideoPos).append(streamKey);
}

std::string docPosSnapshotName(std::string_view recordId) {
    return std::string(snapshot_names::kDocPos).append(recordId);
}

std::vector<OVVideoNSModel> videoStack(std::string_view zs) {
    return readStack<OVVideoNSModel>(zs);
}

std::vector<OVZSModel> fileStack(std::string_view zs) {
    return readStack<OVZSModel>(zs);
}

std::vector<OVZSModel> raisingOrder(std::vector<OVZSModel> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OVZSModel& a, const OVZSModel& b) { return a.z > b.z; });
    return entries;
}

std::optional<platform::Rect> getTrueFrameWithX(int32_t x, int32_t y, int32_t w, int32_t h, int32_t pW,
                                                int32_t pH, platform::Size bounds) {
    if (pW <= 0 || pH <= 0) {
        platform::logWarn(kLayoutRecordsTag, "layout record with reference size {} x {} skipped", pW, pH);
        return std::nullopt;
    }
    // Working in double keeps large int32_t products from overflowing: x 320 with pW 640 in a view
    // 1000 wide gives 1000 * 320 / 640 = 500.
    const double bw = bounds.width, bh = bounds.height;
    return platform::Rect{bw * x / pW, bh * y / pH, bw * w / pW, bh * h / pH};
}

std::optional<platform::Rect> getNewVideoFrame(const OVVideoMoveModel& r, platform::Size bounds) {
    return getTrueFrameWithX(r.x, r.y, r.width, r.height, r.pWidth, r.pHeight, bounds);
}

std::optional<platform::Rect> getNewFileFrame(const OVFileViewMoveModel& r, platform::Size bounds) {
    return getTrueFrameWithX(r.x, r.y, r.width, r.height, r.pWidth, r.pHeight, bounds);
}

}  // namespace orvi
