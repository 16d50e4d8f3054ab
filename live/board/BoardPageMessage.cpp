/*
 * Turns the JSON body a board page posts into a list of typed entries. decodePageMessage walks the
 * fixed key order for the kind of page, looks each key up by its keyName spelling and lets read
 * check the value. The result therefore follows the room's order, not the body's, and a key with
 * an unusable value is left out without affecting the others.
 */
#include "live/board/BoardPageMessage.h"

#include "foundation/tools/ModelMapping.h"

#include <array>
#include <span>

namespace orvi::board {

namespace {

using Key = PageMessageEntry::Key;

constexpr std::array kTeacherOrder{Key::OrviLogger, Key::PptChanged, Key::PptPaint, Key::PptPaintLive,
                                   Key::OrviPrepared};
// No PptChanged here: a page report in a follower's message is passed over even when it is well
// formed.
constexpr std::array kFollowerOrder{Key::OrviLogger, Key::OrviPrepared, Key::PptPaint, Key::PptPaintLive};
constexpr std::array kWhiteboardOrder{Key::OrviLogger, Key::PptPaint, Key::PptPaintLive, Key::OrviPrepared};

// The span points into the constexpr arrays above, which live as long as the program, so it may be
// returned. A value outside the enum gives an empty span, and so no entries.
std::span<const Key> orderOf(BoardPage page) {
    switch (page) {
        case BoardPage::TeacherDocument:
            return kTeacherOrder;
        case BoardPage::FollowerDocument:
            return kFollowerOrder;
        case BoardPage::Whiteboard:
            return kWhiteboardOrder;
    }
    return {};
}

// Nothing means "leave this key out", not that the whole message failed.
std::optional<PageMessageEntry> read(Key key, const platform::Json& value) {
    PageMessageEntry entry{.key = key, .text = {}, .report = std::nullopt};
    switch (key) {
        case Key::OrviLogger:
        case Key::PptPaint:
        case Key::PptPaintLive:
            if (!value.is_string()) return std::nullopt;
            entry.text = value.get<std::string>();
            return entry;
        case Key::PptChanged:
            // The text "loadingEnd" is accepted before the mapping is tried; its entry has no
            // report, which is how a caller tells it from a page report.
            if (value.is_string() && value.get<std::string>() == "loadingEnd") return entry;
            entry.report = modelWithJSON<OVHtmlPageModel>(value);
            if (!entry.report) return std::nullopt;
            return entry;
        case Key::OrviPrepared:
            // The type is tested before the text, so the number 1 or the value true does not count
            // as prepared.
            if (!value.is_string() || value.get<std::string>() != "1") return std::nullopt;
            return entry;
    }
    return std::nullopt;
}

}  // namespace

std::string_view keyName(Key key) {
    switch (key) {
        case Key::OrviLogger:
            return "orviLogger";
        case Key::PptChanged:
            return "pptChanged";
        case Key::PptPaint:
            return "pptPaint";
        case Key::PptPaintLive:
            return "pptPaintLive";
        case Key::OrviPrepared:
            return "orviPrepared";
    }
    return {};
}

// For a teacher's document page, a body with orviPrepared "1" and pptPaint "a" gives pptPaint
// first and orviPrepared second, whichever came first in the body.
std::vector<PageMessageEntry> decodePageMessage(const platform::Json& body, BoardPage page) {
    std::vector<PageMessageEntry> entries;
    if (!body.is_object()) return entries;
    for (Key key : orderOf(page)) {
        auto found = body.find(std::string(keyName(key)));
        if (found == body.end()) continue;
        if (auto entry = read(key, *found)) entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace orvi::board
