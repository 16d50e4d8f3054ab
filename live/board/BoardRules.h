// The board's rules that need no controller: the page-state records the teacher builds from a
// page report, a list pick and a player report; the page-script version parameter of document
// addresses; the conversion reply; the page-change sequence; and the sequence's seed from a
// room's stored page snapshots. Pure values, any thread.
#pragma once

#include "live/board/OVH5PPTModel.h"
#include "live/board/OVHtmlPageModel.h"
#include "live/board/OVHtmlPptModel.h"
#include "live/board/OVWebFileModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvi {
struct SnapshotReplay;
}

namespace orvi::board {

// The page-script version used when the live library has none set.
inline constexpr std::string_view kDefaultPageVersion = "5.4";

// The record a document page's report becomes: mode "1", page = the report's slide, step, count =
// its lastSlideIndex (texts read by their leading integer, 0 when none), the window record's url,
// id and docName, ppt true, view 1.
OVHtmlPptModel pageStateFromReport(const OVHtmlPageModel& report, const OVHtmlPptModel& window);

// The record of a document picked on the list, with `newId` (a new UUID text) as its id:
// "doc"/"pdf"/"xls"/"ppt" → view 1, the url with the page-script version (`withPageVersion`);
// "img" → nothing (the image goes on the whiteboard); any other type ("audio", "video", "mp3" …) →
// view 3 with media {pos 0, not playing, isAudio only for "audio"}, the url as it is. Nothing for an
// address that is not http(s) (D4).
std::optional<OVHtmlPptModel> pageStateFromListPick(const OVWebFileModel& file, const std::string& newId,
                                                    const std::optional<std::string>& ptvVersion);

// A courseware player's report: view 3 and media.pos = seconds × 1000, truncated (0 for a value
// that is not finite, held within 32 bits). A play-state change also stores the state and returns
// true: only then is the record sent. A slider move (`always`) stores the state and is always sent.
bool applyPlayerReport(OVHtmlPptModel& record, double seconds, bool playing, bool always = false);

// `url` with "ptv=" + the version percent-encoded: after "&" when the url has a query, after "?"
// when it has none; a url already holding "ptv=" stays as it is.
std::string withPageVersion(const std::string& url, std::string_view version);

// What the conversion reply says.
struct Converted {
    std::string url;  // root + first converted file, with the version parameter
};
struct ConversionQueued {};  // codes "0" and "1": shown as "排队中"
struct ConversionFailed {
    std::string msg;  // shown to the user
};
using ConversionOutcome = std::variant<Converted, ConversionQueued, ConversionFailed>;

// Code "2" gives the converted address: with a query "&ptv=5.4", without "?ptv=" + the version
// (or "5.4"). A code-"2" reply without a converted file counts as failed.
ConversionOutcome conversionOutcome(const OVH5PPTModel& reply, const std::optional<std::string>& ptvVersion);

// The page-change sequence a room controller keeps. The number after the largest 32-bit value is
// 0, for the sender and the receivers alike.
class PageSequence {
public:
    struct Gap {
        int32_t currentNums;  // the record's number
        int32_t lastNums;     // the number expected
        bool operator==(const Gap&) const = default;
    };

    explicit PageSequence(int32_t counter = 0) : counter_(counter) {}
    int32_t counter() const { return counter_; }
    void reset(int32_t counter) { counter_ = counter; }

    // The number for the next record sent; the counter moves on.
    int32_t stamp();
    // A received record's number: the expected one moves the counter on; any other is a gap,
    // after which the counter follows the record.
    std::optional<Gap> check(int32_t received);

private:
    int32_t counter_;
};

// The sequence's start after joining: the page of the newest (largest add_time) page snapshot
// whose record has view 1. Nothing when no snapshot reads so, or that page is not a 32-bit value.
std::optional<int32_t> pageSequenceSeed(const SnapshotReplay& replay);

}  // namespace orvi::board
