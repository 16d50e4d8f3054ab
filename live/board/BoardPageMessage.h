// Reading a board page's message (the body posted to the script handler "orvi"): the keys the room
// acts on, in the order it takes them for the kind of page and the member's role.
//
//   document page, teacher:   orviLogger, pptChanged, pptPaint, pptPaintLive, orviPrepared
//   document page, follower:  orviLogger, orviPrepared, pptPaint, pptPaintLive
//   whiteboard page:          orviLogger, pptPaint, pptPaintLive, orviPrepared
//
// A key counts only with the value it must carry: orviLogger, pptPaint and pptPaintLive a text;
// pptChanged the text "loadingEnd" or a page report object; orviPrepared the text "1". Any other
// value, a body that is not an object, and keys the room does not read ("pptSnapUploaded") give
// nothing. Which of these the room obeys (grant, readiness) is the room controllers' decision.
// Pure: no state, any thread.
#pragma once

#include "live/board/OVHtmlPageModel.h"
#include "platform/json/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::board {

enum class BoardPage { TeacherDocument, FollowerDocument, Whiteboard };

struct PageMessageEntry {
    enum class Key { OrviLogger, PptChanged, PptPaint, PptPaintLive, OrviPrepared };
    Key key;
    std::string text;                       // the logger text or the stroke payload
    std::optional<OVHtmlPageModel> report;  // pptChanged: the page report; none for "loadingEnd"

    bool operator==(const PageMessageEntry&) const = default;
};

// The message's key name ("orviLogger" …).
std::string_view keyName(PageMessageEntry::Key key);

std::vector<PageMessageEntry> decodePageMessage(const platform::Json& body, BoardPage page);

}  // namespace orvi::board
