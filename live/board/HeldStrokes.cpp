/*
 * Queues strokes while a page loads and sends them in arrival order once the load ends; another
 * load starting makes draw queue again.
 */
#include "live/board/HeldStrokes.h"

#include "live/board/NSObject+FileCtrlJS.h"
#include "platform/core/Log.h"

namespace orvi::board {

void HeldStrokes::loading(bool loading, const std::shared_ptr<platform::WebView>& web) {
    loaded_ = !loading;
    if (loading) return;
    // The member is emptied before anything is sent, so a later load end cannot send these strokes
    // twice.
    auto held = std::move(held_);
    held_.clear();
    for (const auto& stroke : held) FileCtrlJS::callJsAction(web, stroke);
}

void HeldStrokes::draw(const std::shared_ptr<platform::WebView>& web, const std::string& data) {
    if (loaded_) {
        FileCtrlJS::callJsAction(web, data);
        return;
    }
    if (held_.size() == kLimit) {
        platform::logWarn("board", "{} strokes held while the page loads: the oldest dropped", kLimit);
        held_.erase(held_.begin());
    }
    held_.push_back(data);
}

}  // namespace orvi::board
