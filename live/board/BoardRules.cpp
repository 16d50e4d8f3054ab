/*
 * Computes the board's records, addresses and sequence numbers from plain values. Page reports and
 * list picks become new page-state records, while player reports update an existing record in
 * place. Document picks and conversion replies both get their page-script version through
 * withPageVersion. PageSequence numbers outgoing records with stamp and compares incoming ones
 * with check, both advancing one counter by the same wrapping step; pageSequenceSeed finds a
 * starting value for it in stored snapshots.
 */
#include "live/board/BoardRules.h"

#include "foundation/catalog/CatalogSupport.h"
#include "foundation/tools/ModelMapping.h"
#include "live/board/BoardScript.h"
#include "live/board/SnapshotReplay.h"

#include <cmath>
#include <limits>

namespace orvi::board {

namespace {

// Wraps by hand because adding 1 to the largest signed value is undefined: 2147483647 is followed
// by 0.
int32_t next(int32_t n) {
    return n == std::numeric_limits<int32_t>::max() ? 0 : n + 1;
}

// The limits are compared while the value is still a double, since casting one that does not fit
// is undefined. 1.2345 s gives 1234; 2147484 s would be 2147484000 ms and is held at 2147483647.
int32_t milliseconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    double ms = std::trunc(seconds * 1000);
    if (ms >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ms);
}

}  // namespace

// Position comes from the report, identity from the window's record. A text missing from the
// report is read as an empty one and so becomes 0.
OVHtmlPptModel pageStateFromReport(const OVHtmlPageModel& report, const OVHtmlPptModel& window) {
    OVHtmlPptModel record;
    record.mode = "1";
    record.page = integerValueOfText(report.slide.value_or(""));
    record.step = integerValueOfText(report.step.value_or(""));
    record.count = integerValueOfText(report.lastSlideIndex.value_or(""));
    record.url = window.url;
    record.ID = window.ID;
    record.docName = window.docName;
    record.ppt = true;
    record.view = OVHtmlPptModel::kViewOpen;
    return record;
}

std::optional<OVHtmlPptModel> pageStateFromListPick(const OVWebFileModel& file, const std::string& newId,
                                                    const std::optional<std::string>& ptvVersion) {
    // A missing type becomes empty text, which matches none of the named types and so ends in the
    // media branch below.
    const std::string type = file.type.value_or("");
    const std::string url = file.url.value_or("");
    if (!isWebAddress(url)) return std::nullopt;
    OVHtmlPptModel record;
    record.docName = file.name;
    record.ID = newId;
    if (type == "doc" || type == "pdf" || type == "xls" || type == "ppt") {
        record.url = withPageVersion(url, ptvVersion.value_or(std::string(kDefaultPageVersion)));
        record.view = OVHtmlPptModel::kViewOpen;
        return record;
    }
    if (type == "img") return std::nullopt;
    // Every other type is courseware played in a window: audio only for "audio".
    record.url = url;
    record.view = OVHtmlPptModel::kViewMedia;
    record.media = OVMediaJsonModel{.isAudio = type == "audio", .isPlay = false, .pos = 0};
    return record;
}

// The position is stored even when the result is false. With a record already playing, a report of
// 12.5 s and playing sets pos to 12500 and returns false; the same report with playing false
// returns true.
bool applyPlayerReport(OVHtmlPptModel& record, double seconds, bool playing, bool always) {
    record.view = OVHtmlPptModel::kViewMedia;
    auto& media = record.media ? *record.media : record.media.emplace();
    media.pos = milliseconds(seconds);
    if (!always && media.isPlay == playing) return false;
    media.isPlay = playing;
    return true;
}

// "a.html" with version 5.4 becomes "a.html?ptv=5.4", and "a.html?x=1" becomes
// "a.html?x=1&ptv=5.4". Applying it twice changes nothing more, because the second call finds
// "ptv=".
std::string withPageVersion(const std::string& url, std::string_view version) {
    if (url.find("ptv=") != std::string::npos) return url;
    const char* joint = url.find('?') == std::string::npos ? "?ptv=" : "&ptv=";
    return url + joint + catalog::percentEncode(version);
}

// A reply without a code, or with one not handled here, falls through to the failed outcome, whose
// message is empty when the reply has none.
ConversionOutcome conversionOutcome(const OVH5PPTModel& reply, const std::optional<std::string>& ptvVersion) {
    const std::string code = reply.code.value_or("");
    if (code == "0" || code == "1") return ConversionQueued{};
    // The list must be known to hold a file before front() is called on it.
    if (code == "2" && reply.data && !reply.data->file_transfer_result.empty()) {
        std::string url =
            reply.data->file_transfer_root.value_or("") + reply.data->file_transfer_result.front();
        // With a query the converted page takes the public version; without, the library's.
        bool hasQuery = url.find('?') != std::string::npos;
        std::string version = hasQuery ? std::string(kDefaultPageVersion)
                                       : ptvVersion.value_or(std::string(kDefaultPageVersion));
        return Converted{withPageVersion(url, version)};
    }
    return ConversionFailed{reply.msg.value_or("")};
}

// Returns the number before the step: a counter at 7 gives 7 and moves to 8.
int32_t PageSequence::stamp() {
    int32_t n = counter_;
    counter_ = next(n);
    return n;
}

// With 5 expected, receiving 8 returns the gap {8, 5} and makes 9 the next expected number. A
// repeated 4 is a gap too, {4, 5}, after which 5 is expected again. One lost record is thus
// reported once, not for every later record.
std::optional<PageSequence::Gap> PageSequence::check(int32_t received) {
    if (received == counter_) {
        counter_ = next(counter_);
        return std::nullopt;
    }
    Gap gap{received, counter_};
    counter_ = next(received);
    return gap;
}

std::optional<int32_t> pageSequenceSeed(const SnapshotReplay& replay) {
    for (const auto& snapshot : newestFirst(replay.docPages)) {
        auto record = OVHtmlPptModel::fromMessage(snapshot.message.value_or(""));
        if (record.view != OVHtmlPptModel::kViewOpen) continue;
        // An unusable page ends the search: older snapshots are not tried, as they would give an
        // outdated number.
        if (record.page < std::numeric_limits<int32_t>::min() ||
            record.page > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return static_cast<int32_t>(record.page);
    }
    return std::nullopt;
}

}  // namespace orvi::board
