// The room controller's stored layout after a replay: the video records applied again to the tiles
// that play now, the sweep of tiles and shared media whose streams are gone, and the closing of
// document windows that no stored record names any more.
#include "foundation/tools/ModelMapping.h"
#include "live/room/EitherReceipt.h"
#include "live/room/InteractiveViewController.h"
#include "live/room/OVVideoMoveModel.h"
#include "media/OrviMediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* kInteractiveViewControllerSnapshotsTag = "InteractiveViewController";
// The tile sweep reads the stream statuses at most this often, this far apart, before it gives up.
constexpr int kSweepReads = 3;
constexpr double kSweepReadInterval = 1.0;

using Statuses = std::vector<std::shared_ptr<OrviStatus>>;

// A stored record read as the layout record its name announces; an unreadable one is empty and
// so names no stream and no window.
template <class Record>
Record recordOf(const OVSnapShotModel& stored) {
    return orvi::modelWithJSONText<Record>(stored.message.value_or("")).value_or(Record{});
}

bool sameStream(const OrviStatus& a, const OrviStatus& b) {
    return a.stream_info.aid == b.stream_info.aid && a.stream_info.vid == b.stream_info.vid;
}

bool hasStatusOf(const Statuses& streams, const OrviStatus& stream) {
    return std::ranges::any_of(streams,
                               [&](const auto& status) { return status && sameStream(*status, stream); });
}

// A window's key: its page record's id, else "obsVideo" for a window showing a stream; empty for
// neither.
std::string windowKey(const OVGestureWebView& window) {
    if (window.pptModel()) return window.pptModel()->ID.value_or("");
    if (window.status()) return OVNewInteractiveView::kSharedMediaID;
    return "";
}

}  // namespace

void InteractiveViewController::recoverVideoSnapShot(bool isTeacher) {
    const auto view = interactiveView();
    const auto streams = OrviMediaManager::sharedInstance()->getStreamArr();
    for (const auto& stored : videoFrameArr) {
        const auto record = recordOf<OVVideoMoveModel>(stored);
        for (const auto& status : streams) {
            if (status && fmt::format("{}_{}", status->stream_info.aid, status->stream_info.vid) == record.ID)
                view->videoMove(record, isTeacher);
        }
    }
    for (const auto& stored : videomainFrameArr)
        view->videoMove(recordOf<OVVideoMoveModel>(stored), isTeacher);
}

void InteractiveViewController::snapshotClearVideo() {
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    addTaskToQueue([weak] {
        auto main = platform::DispatchQueue::main();
        // The media facade and the views live on the main thread; only the waits stay here.
        Statuses streams;
        for (int read = 1;; ++read) {
            main->sync([&] { streams = OrviMediaManager::sharedInstance()->getStreamArr(); });
            if (!streams.empty()) break;
            platform::Clock::shared().sleepFor(kSweepReadInterval);
            if (read == kSweepReads) {
                platform::logInfo(kInteractiveViewControllerSnapshotsTag,
                                  "tile sweep: no stream statuses after {} reads", kSweepReads);
                return;
            }
            if (weak.expired()) return;
        }
        main->sync([&] {
            if (auto room = weak.lock()) room->sweepStaleStreams(streams);
        });
    });
}

void InteractiveViewController::sweepStaleStreams(const Statuses& streams) {
    if (!interactiveView_) return;
    auto facade = OrviMediaManager::sharedInstance();
    std::weak_ptr<OVNewInteractiveView> weakView = interactiveView_;
    const std::string& own = loginId();
    const Tiles tiles = interactiveView_->getAllStreamView();
    for (const auto& tile : tiles) {
        const auto stream = tile ? tile->stream() : nullptr;
        if (!stream) continue;
        if (!own.empty() && stream->user_extend.user_id == own) continue;
        if (hasStatusOf(streams, *stream)) continue;
        facade->stopPlay(stream, orvi::either<std::shared_ptr<platform::View>>([weakView, stream] {
                             if (auto view = weakView.lock()) view->removeStream(stream);
                         }));
    }
    // Only the first shared-media window is looked at.
    const auto& windows = interactiveView_->getStreamFileView();
    if (windows.empty() || !windows.front()->status()) return;
    const auto window = windows.front();
    if (hasStatusOf(streams, *window->status())) return;
    std::weak_ptr<OVGestureWebView> weakWindow = window;
    facade->stopPlay(window->status(), orvi::either<std::shared_ptr<platform::View>>([weakView, weakWindow] {
                         auto view = weakView.lock();
                         auto stopped = weakWindow.lock();
                         // The view removes its first window: only while that is still this one.
                         if (view && stopped && !view->getStreamFileView().empty() &&
                             view->getStreamFileView().front() == stopped)
                             view->removeFileWithContentType3();
                     }));
}

void InteractiveViewController::snapshotClearFile() {
    const auto view = interactiveView();
    std::vector<std::string> named;
    for (const auto& stored : docPagesArr) named.push_back(recordOf<OVHtmlPptModel>(stored).ID.value_or(""));
    for (const auto* store : {&docPosArr, &docsmainArr})
        for (const auto& stored : *store) named.push_back(recordOf<OVFileViewMoveModel>(stored).ID);
    std::weak_ptr<OVNewInteractiveView> weakView = view;
    const auto windows = view->getAllFileView();
    for (const auto& window : windows) {
        const std::string key = windowKey(*window);
        if (key == OVNewInteractiveView::kSharedMediaID) continue;
        if (!key.empty() && std::ranges::find(named, key) != named.end()) continue;
        if (!key.empty()) {
            view->removeFile(*window->pptModel());
            continue;
        }
        // No id to look it up by later: this very window goes after the same delay.
        std::weak_ptr<OVGestureWebView> weakWindow = window;
        platform::DispatchQueue::main()->after(OVNewInteractiveView::kRemoveFileDelay,
                                               [weakView, weakWindow] {
                                                   auto v = weakView.lock();
                                                   auto w = weakWindow.lock();
                                                   if (!v || !w) return;
                                                   auto& open = v->fileViewArr();
                                                   if (std::erase(open, w) == 0) return;
                                                   if (v->interactiveUserType() == 1) w->resetView();
                                                   w->removeFromSuperview();
                                               });
    }
}
