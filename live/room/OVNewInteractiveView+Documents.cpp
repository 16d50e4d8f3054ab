// The document side of the room's main view: the whiteboard page, document windows opened, paged,
// raised and closed from page-state records, strokes, shared-media windows and the drawings'
// restore after a rejoin.
#include "foundation/catalog/CatalogSupport.h"
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/board/BoardScript.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/room/OVNewInteractiveView.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"

#include <algorithm>

namespace {

constexpr const char* kOVNewInteractiveViewDocumentsTag = "live";

using Window = OVNewInteractiveView::Window;

// Two missing values do not match, so records without an id, or without a url, are not taken for
// the same document on that account.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b && *a == *b;
}

// A window without a record, or whose record has no id, matches no id at all, not even the empty
// text that callers pass for a record without one.
bool hasID(const Window& window, const std::string& id) {
    const auto& record = window->pptModel();
    return record && record->ID && *record->ID == id;
}

// The window's callbacks hand over a plain reference, while the lists hold shared pointers. This
// pointer shares ownership with those, so it compares equal to the list's entry and moveToFront
// can find it.
Window windowOf(OVGestureWebView& window) {
    return std::static_pointer_cast<OVGestureWebView>(window.shared_from_this());
}

// Moves `window` to the front of `list` when it is there.
bool moveToFront(std::vector<Window>& list, const Window& window) {
    auto it = std::find(list.begin(), list.end(), window);
    if (it == list.end()) return false;
    // Only the part up to the window turns, so the others keep their order: A, B, C, D with C
    // raised becomes C, A, B, D.
    std::rotate(list.begin(), it, it + 1);
    return true;
}

}  // namespace

// ---- Whiteboard and addresses -----------------------------------------------------------------

void OVNewInteractiveView::loadWhiteBoardWith(const std::string& roomId) {
    clearWebViewCache();
    // The parameters are joined with "&", so the configured address must already carry a query for
    // them to be read as part of it. The room id is percent-encoded because a "&" or "#" in it
    // would otherwise cut the value short.
    tempWhiteBoardUrl_ = OVApiRoomInManager::sharedInstance().whiteBoardH5URL() +
                         "&room_id=" + orvi::catalog::percentEncode(roomId) + "&document_id=" + kWhiteBoardID;
    loadAddress(*whiteBoardWebView_, *tempWhiteBoardUrl_);
}

void OVNewInteractiveView::loadWhiteBoard() {
    clearWebViewCache();
    tempWhiteBoardUrl_ = OVApiRoomInManager::sharedInstance().whiteBoardH5URL();
    loadAddress(*whiteBoardWebView_, *tempWhiteBoardUrl_);
}

// Every page load of the whiteboard and of the documents passes through here. The matching gate
// learns the address before the request starts, so it already knows the page by the time that page
// can send a message; a load that went round this method would leave the gate with the old
// address.
void OVNewInteractiveView::loadAddress(platform::WebView& web, const std::string& address) {
    if (&web == whiteBoardWebView_.get())
        whiteBoardGate_.loaded(address);
    else
        documentGates_.loaded(web, address);
    platform::UrlRequest request;
    request.url = address;
    web.loadRequest(request);
}

void OVNewInteractiveView::clearWebViewCache() {
    platform::WebsiteDataStore::defaultDataStore()->removeDataOfTypes(
        platform::WebsiteDataStore::allWebsiteDataTypes(), platform::Clock::shared().wallMs(), [] {});
}

// Gives nothing for a record without url, and the url unchanged when there is no room id or when
// it already names both room and document. Otherwise both are appended: url "p?x=1", room "7" and
// id "d2" give "p?x=1&room_id=7&document_id=d2". A url that names just one of the two still gets
// both.
std::optional<std::string> OVNewInteractiveView::documentAddress(const OVHtmlPptModel& record,
                                                                 const std::optional<std::string>& roomId) {
    if (!record.url) return std::nullopt;
    const std::string& url = *record.url;
    if (!roomId || roomId->empty()) return url;
    if (url.find("document_id") != std::string::npos && url.find("room_id=") != std::string::npos) return url;
    return url + "&room_id=" + orvi::catalog::percentEncode(*roomId) +
           "&document_id=" + orvi::catalog::percentEncode(record.ID.value_or(""));
}

void OVNewInteractiveView::loadModel(const OVHtmlPptModel& record,
                                     const std::shared_ptr<platform::WebView>& web,
                                     const std::optional<std::string>& roomId) {
    clearWebViewCache();
    auto address = documentAddress(record, roomId);
    // Addresses come from peers' records: only web pages are loaded (D4).
    if (!web || !address || !orvi::board::isWebAddress(*address)) {
        platform::logWarn(kOVNewInteractiveViewDocumentsTag,
                          "document page of '{}' not loaded: no web address", record.ID.value_or(""));
        return;
    }
    loadAddress(*web, *address);
}

// ---- Opening ----------------------------------------------------------------------------------

void OVNewInteractiveView::observeDocuments() {
    // The notification centre stores the callback, so it holds the view weakly; a strong pointer
    // there would keep the view alive for as long as the observer is registered.
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), OVGestureWebView::kCloseWebViewNotification,
        [weak](const platform::Notification& n) {
            auto self = weak.lock();
            const auto* record = n.object.as<OVHtmlPptModel>();
            if (self && record) self->removeWebView(*record);
        });
}

// Only passes the request on to the owner and leaves the window open. The window goes when a page
// state with the closed view reaches updateFilePage, which calls removeFile.
void OVNewInteractiveView::removeWebView(const OVHtmlPptModel& record) {
    if (webCloseBtnBlock) webCloseBtnBlock(record);
}

// Chooses the layer for a new window: under the first stream tile if there are tiles, else under
// the room status view while it is shown, else under the menu button. Documents therefore never
// cover the tiles or the controls when they open.
void OVNewInteractiveView::insertWindow(const Window& window) {
    if (!allStreamStreamViewArr_.empty()) {
        insertSubviewBelow(window, allStreamStreamViewArr_.front().get());
    } else if (!roomStatusView_->isHidden()) {
        insertSubviewBelow(window, roomStatusView_.get());
    } else {
        insertSubviewBelow(window, menuBtn_.get());
    }
}

void OVNewInteractiveView::addFile(const OVHtmlPptModel& record, const std::optional<std::string>& roomId) {
    if (!record.url || !orvi::board::isWebAddress(*record.url)) {
        platform::logWarn(kOVNewInteractiveViewDocumentsTag, "document '{}' not opened: no web address",
                          record.ID.value_or(""));
        return;
    }
    // An open document is not opened twice; the record is treated as a page state instead. The two
    // methods call each other but cannot loop, because updateFilePage comes back here only when
    // isHasFile is false.
    if (isHasFile(record)) {
        updateFilePage(record);
        return;
    }
    auto window = OVGestureWebView::create();
    fileViewArr_.push_back(window);
    // The record is what isHasFile and searchFileView look at. Without it the next page state for
    // this document would find no window and open a second one.
    window->setPptModel(record);
    oneFileLayout(window);
    insertWindow(window);
    wireDocumentWindow(window);
    // The window knows two kinds of user: 0 stays 0 and every other type becomes 1, so type 2 is
    // passed on as 1.
    window->setUserType(interactiveUserType_ != 0 ? 1 : 0);
    showRecord(window, record, roomId);
}

// Connects the window's events to this view and its owner's blocks. The move and tap blocks are
// tested at this moment, so the owner has to set them before a document opens: without a tap block
// now, the window gets no tap handler and a tap does not raise it. The callbacks the window keeps
// hold this view weakly, since the view owns the window through its list and a strong pointer
// would form a cycle.
void OVNewInteractiveView::wireDocumentWindow(const Window& window) {
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    if (fileMoveEndBlock) window->setMoveEndBlock(fileMoveEndBlock);
    if (fileTapBlock) {
        window->setTapBlock([weak](OVGestureWebView& w, platform::GestureRecognizer& tap) {
            auto self = weak.lock();
            if (!self) return;
            if (self->fileTapBlock) self->fileTapBlock(w, tap);
            self->webViewToUp(windowOf(w));
        });
    }
    window->setLargeOrShrinkBlock([weak](OVGestureWebView& w) {
        auto self = weak.lock();
        if (!self) return;
        // The window is raised and its new frame set before the owner hears of it, so the owner's
        // block sees the new layout.
        self->webViewDoubleHandle(windowOf(w));
        if (self->largeOrShrinkBlock) self->largeOrShrinkBlock(w);
    });
    window->setEditBlock([weak](bool shown, OVGestureWebView& w) {
        // Only showing the editor raises the window; hiding it leaves the order as it is.
        if (auto self = weak.lock(); self && shown) self->webViewToUp(windowOf(w));
    });
    if (interactiveUserType_ == 1) {
        window->setCanDoubleTap(false);
        window->canMove(false);
    }
    // A message of the page the room loaded is relayed, then closes the colour picker; one of
    // another frame changes nothing.
    window->setReceiveScriptMessageBlock(
        [weak](OVGestureWebView& w, const std::shared_ptr<platform::WebView>& web,
               platform::UserContentController& controller, const platform::ScriptMessage& message) {
            auto self = weak.lock();
            if (!self || !web || !self->documentGates_.admits(*web, message)) return;
            if (self->receiveScriptMessageBlock) self->receiveScriptMessageBlock(w, web, controller, message);
            self->hidColorSelectView();
        });
    window->setRunJavaScriptAlertPanelWithMessageBlock(
        [weak](platform::WebView& web, const std::string& message, const platform::FrameInfo& frame,
               const std::function<void()>& completion) {
            if (auto self = weak.lock(); self && self->runJavaScriptAlertPanelWithMessageBlock) {
                self->runJavaScriptAlertPanelWithMessageBlock(web, message, frame, completion);
            }
        });
}

// Picks what the window shows from the record: view type 5 for audio, 4 for video, 6 for the page
// with kMoveWhiteID, and 0 for any other document. A media record without media details is handled
// with the default values of OVMediaJsonModel.
void OVNewInteractiveView::showRecord(const Window& window, const OVHtmlPptModel& record,
                                      const std::optional<std::string>& roomId) {
    if (record.view == OVHtmlPptModel::kViewMedia) {
        const OVMediaJsonModel media = record.media.value_or(OVMediaJsonModel{});
        std::shared_ptr<orvi::CoursewarePlayerView> player;
        if (media.isAudio) {
            window->setViewType(5);
            player = window->playerAudioView();
        } else {
            window->setViewType(4);
            player = window->playerVideoView();
        }
        player->setTitleText("  " + record.docName.value_or(""));
        std::weak_ptr<OVNewInteractiveView> weak =
            std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
        // Takes a pointer to the member rather than the block itself, so the block is looked up at
        // each time report and one assigned after the window opened is still called. The record is
        // captured by value: reports carry the record the window opened with, not later page
        // states.
        auto forward = [weak, record](MediaBlock OVNewInteractiveView::*block) {
            return [weak, record, block](float current, float total, bool playing) {
                auto self = weak.lock();
                if (self && (*self).*block) ((*self).*block)(record, current, total, playing);
            };
        };
        player->setTimeBlock(
            forward(media.isAudio ? &OVNewInteractiveView::audioBlock : &OVNewInteractiveView::videoBlock));
        player->setProgressSliderTimeBlock(forward(media.isAudio
                                                       ? &OVNewInteractiveView::progressAudioTimeBlock
                                                       : &OVNewInteractiveView::progressVideoTimeBlock));
        player->setFileURL(record.url);
        // Media that is not playing is only loaded: its position is not applied now, and a later
        // playing record brings its own.
        if (media.isPlay) driveMedia(window, media, true);
        return;
    }
    if (record.ID == kMoveWhiteID) {
        window->setViewType(6);
        loadModel(record, window->webView(), roomId);
        platform::logDebug(kOVNewInteractiveViewDocumentsTag, "file.moveWhite = {}",
                           record.moveWhite ? "YES" : "NO");
        if (record.moveWhite) {
            platform::logDebug(kOVNewInteractiveViewDocumentsTag, "file.moveWhite.isHide = {}",
                               record.moveWhite->isHide ? "YES" : "NO");
            // Without moveWhite details the window keeps the visibility it has; only a record that
            // carries them shows or hides it.
            window->setHidden(record.moveWhite->isHide);
        }
        return;
    }
    window->setViewType(0);
    loadModel(record, window->webView(), roomId);
}

// A new player seeks first and then plays; an open one plays first and then seeks. Not playing
// pauses.
void OVNewInteractiveView::driveMedia(const Window& window, const OVMediaJsonModel& media, bool opening) {
    // The position arrives in thousandths and is cut, not rounded, to whole seconds: 2750 seeks to
    // 2.
    const int64_t seconds = media.pos / 1000;
    if (media.isAudio) {
        auto player = window->playerAudioView();
        // A pause ignores the position in the record, so the player stays where it is.
        if (!media.isPlay) return player->pauseAudio();
        if (opening) player->seekToTime(seconds);
        player->playAudio();
        if (!opening) player->seekToTime(seconds);
    } else {
        auto player = window->playerVideoView();
        if (!media.isPlay) return player->pause();
        if (opening) player->seekToTime(seconds);
        player->play();
        if (!opening) player->seekToTime(seconds);
    }
}

// ---- Page states and strokes ------------------------------------------------------------------

void OVNewInteractiveView::updateFilePage(const OVHtmlPptModel& record) {
    // Closing is settled before the url check, so a closing record needs only its id. Open and
    // media records go on below; any other view value is logged and changes nothing.
    switch (record.view) {
        case OVHtmlPptModel::kViewOpen:
        case OVHtmlPptModel::kViewMedia:
            break;
        case OVHtmlPptModel::kViewClosed:
            removeFile(record);
            return;
        default:
            platform::logInfo(kOVNewInteractiveViewDocumentsTag,
                              "page state of '{}' with view {} asks for nothing", record.ID.value_or(""),
                              record.view);
            return;
    }
    if (!record.url) {
        platform::logWarn(kOVNewInteractiveViewDocumentsTag, "page state of '{}' without url ignored",
                          record.ID.value_or(""));
        return;
    }
    // A page state for a document that is not open opens it, so someone who missed the opening
    // record still gets the window from the next one. addFile then shows the record itself, and
    // nothing further is sent from here.
    if (!isHasFile(record)) {
        addFile(record);
        return;
    }
    const std::string id = record.ID.value_or("");
    // A record whose url is open under another id finds no window here.
    auto window = searchFileView(id);
    // Runs before the check for a window because it also raises the kMoveWhiteID window and the
    // control buttons, which happens even when no window has this id.
    setFileViewToUp(id);
    if (!window) return;
    if (record.view == OVHtmlPptModel::kViewMedia) {
        driveMedia(window, record.media.value_or(OVMediaJsonModel{}), false);
        return;
    }
    if (id == kMoveWhiteID) {
        if (record.moveWhite) window->setHidden(record.moveWhite->isHide);
        return;
    }
    // The window keeps the newest position: a page that says it is ready is brought to the window's
    // record, and records that came while it loaded reached no page yet (mended: it was brought
    // back to the record the window opened with).
    if (auto kept = window->pptModel()) {
        // Only the position is taken over. The id and url stay those the window opened with, so
        // searchFileView and isHasFile go on finding it by them.
        kept->page = record.page;
        kept->step = record.step;
        kept->count = record.count;
        window->setPptModel(*kept);
    }
    const std::string page = std::to_string(record.page), count = std::to_string(record.count);
    const auto& web = window->webView();
    FileCtrlJS::callJsPageWithPageCount(web, count);
    FileCtrlJS::callJsPageWithPage(web, page);
    // User type 0 gets the page count and page number only; the others also jump to the step. For
    // page 3 of 12 at step 2, type 1 is sent count "12", page "3", then the jump to "3" and "2".
    if (interactiveUserType_ != 0) FileCtrlJS::callJsJump(web, page, std::to_string(record.step));
    window->pageView()->setPageCurrent(page, count);
}

void OVNewInteractiveView::updateBrush(const OVBrashModel& stroke) {
    if (!stroke.ID || !stroke.data) {
        platform::logWarn(kOVNewInteractiveViewDocumentsTag, "stroke without id or data ignored");
        return;
    }
    // The whiteboard is not in the list of document windows, so its id is tested first and its
    // strokes go through their own queue object. A stroke for a document that is not open here is
    // dropped.
    if (*stroke.ID == kWhiteBoardID) {
        whiteBoardStrokes_.draw(whiteBoardWebView_, *stroke.data);
    } else if (auto window = searchFileView(*stroke.ID)) {
        window->drawStroke(*stroke.data);
    }
}

// ---- Closing ----------------------------------------------------------------------------------

void OVNewInteractiveView::removeFile(const OVHtmlPptModel& record) {
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    const std::string id = record.ID.value_or("");
    // The task keeps the id and a weak pointer, not the window, and searches the list when the
    // delay has passed. If the view or the window has gone by then, nothing happens.
    platform::DispatchQueue::main()->after(kRemoveFileDelay, [weak, id] {
        auto self = weak.lock();
        if (!self) return;
        auto& windows = self->fileViewArr_;
        for (auto it = windows.begin(); it != windows.end(); ++it) {
            // A copy of the pointer, not a reference into the list: erase destroys the list's
            // entry, and the window is still needed afterwards to leave its superview.
            const Window window = *it;
            platform::logDebug(kOVNewInteractiveViewDocumentsTag, "-------1{}",
                               window->pptModel() ? window->pptModel()->ID.value_or("") : "");
            platform::logDebug(kOVNewInteractiveViewDocumentsTag, "-------2{}", id);
            if (!hasID(window, id)) continue;
            if (self->interactiveUserType_ == 1) window->resetView();
            windows.erase(it);
            window->removeFromSuperview();
            // The search must stop here, since erase has made the iterator invalid. Only the first
            // window with this id is removed.
            return;
        }
    });
}

// Shared streams have a list of their own, and their windows are given no record here, so they are
// not found by a document id but through kSharedMediaID in searchFileView. A status without a view
// still opens a window, just without a picture in it.
void OVNewInteractiveView::addFileWithContentType3(const std::shared_ptr<OrviStatus>& status) {
    if (!status) {
        platform::logWarn(kOVNewInteractiveViewDocumentsTag, "room view: no stream to share");
        return;
    }
    auto window = OVGestureWebView::create();
    streamFileViewArr_.push_back(window);
    if (fileTapBlock) window->setTapBlock(fileTapBlock);
    if (fileMoveEndBlock) window->setMoveEndBlock(fileMoveEndBlock);
    if (interactiveUserType_ == 1) {
        window->setCanDoubleTap(false);
        window->canMove(false);
    }
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    window->setLargeOrShrinkBlock([weak](OVGestureWebView& w) {
        // Unlike a document window, this one is only raised and enlarged; the owner's
        // largeOrShrinkBlock is not called.
        if (auto self = weak.lock()) self->webViewDoubleHandle(windowOf(w));
    });
    window->setStatus(status);
    if (status->view) {
        const auto& holder = window->contentType3VideoView();
        holder->addSubview(status->view);
        // The view has to be inside the holder before this, because constraints between two views
        // need a common ancestor.
        status->view->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(*holder); });
    }
    window->setViewType(2);
    window->setUserType(interactiveUserType_ != 0 ? 1 : 0);
    insertWindow(window);
    oneFileLayout(window);
}

void OVNewInteractiveView::removeFileWithContentType3() {
    if (streamFileViewArr_.empty()) return;
    // The front entry is the shared window raised last, or the oldest one if none was raised,
    // since new ones join at the back. The copy keeps the window alive past the erase.
    const Window window = streamFileViewArr_.front();
    streamFileViewArr_.erase(streamFileViewArr_.begin());
    window->removeFromSuperview();
}

// ---- Finding and raising ----------------------------------------------------------------------

Window OVNewInteractiveView::searchFileView(const std::string& id) const {
    for (const auto& window : fileViewArr_) {
        if (hasID(window, id)) return window;
    }
    // Reached only when no document window has the id; it stands for the front shared window,
    // whichever stream that shows.
    if (id == kSharedMediaID && !streamFileViewArr_.empty()) return streamFileViewArr_.front();
    return nullptr;
}

// Either the same id or the same url is enough. A url open under another id therefore counts as
// open, although searchFileView, which goes by id alone, will not find it.
bool OVNewInteractiveView::isHasFile(const OVHtmlPptModel& record) const {
    return std::any_of(fileViewArr_.begin(), fileViewArr_.end(), [&](const Window& window) {
        const auto& open = window->pptModel();
        return open && (sameText(open->ID, record.ID) || sameText(open->url, record.url));
    });
}

void OVNewInteractiveView::webViewToUp(const Window& window) {
    // Callers pass the result of searchFileView straight in, so a missing window is normal here.
    if (!window) return;
    if (window->superview().get() == this) window->removeFromSuperview();
    if (!roomStatusView_->isHidden()) {
        insertSubviewBelow(window, roomStatusView_.get());
    } else {
        insertSubviewBelow(window, menuBtn_.get());
    }
    if (!allStreamStreamViewArr_.empty()) {
        for (const Tiles* set : {&originStreamViewArr_, &moveStreamViewArr_, &fullScreenStreamViewArr_}) {
            // The window was just placed directly under the status view or the menu button, which
            // puts it above the tiles. Inserting each tile again under the menu button lifts them
            // back over it; later sets end up higher, so the full-screen tiles come out on top.
            for (const auto& tile : *set) insertSubviewBelow(tile, menuBtn_.get());
        }
    }
    // The list order follows the raise, which decides which shared window searchFileView and
    // removeFileWithContentType3 take first. A window sits in one of the two lists, so the second
    // is tried only when the first does not hold it.
    if (!moveToFront(fileViewArr_, window)) moveToFront(streamFileViewArr_, window);
}

// The order of the calls sets the layers: the document first, then the kMoveWhiteID window over
// it, then the control buttons over both.
void OVNewInteractiveView::setFileViewToUp(const std::string& id) {
    webViewToUp(searchFileView(id));
    webViewToUp(searchFileView(kMoveWhiteID));
    upCtrlBtn();
}

void OVNewInteractiveView::fillView(const Window& window) {
    const platform::Rect whole{0, 0, bounds().width(), bounds().height()};
    platform::animateWithDuration(kFileAnimation, [&] { window->setFrame(whole); });
}

// Sets all windows of both lists to the full size of this view, not just the given one, which is
// raised above the rest. Nothing here returns a window to its earlier size.
void OVNewInteractiveView::webViewDoubleHandle(const Window& window) {
    webViewToUp(window);
    for (const auto* list : {&fileViewArr_, &streamFileViewArr_}) {
        for (const auto& w : *list) fillView(w);
    }
}

// ---- Restoring --------------------------------------------------------------------------------

void OVNewInteractiveView::recoverySnapShot() {
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    // Runs in a later turn of the main queue, so the windows asked to restore are those open at
    // that time, not those open at the call.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        for (const auto& window : self->fileViewArr_) FileCtrlJS::callJsRecoverySnap(window->webView());
        FileCtrlJS::callJsRecoverySnap(self->whiteBoardWebView_);
    });
}

// Loads the pages again with the room id in their addresses, the whiteboard first. Each window
// uses its own kept record, whose page and step updateFilePage has kept current.
void OVNewInteractiveView::refreshAllBrashSnapShotWithRoomID(const std::string& roomId) {
    loadWhiteBoardWith(roomId);
    for (const auto& window : fileViewArr_) {
        if (window->pptModel()) loadModel(*window->pptModel(), window->webView(), roomId);
    }
}

void OVNewInteractiveView::refreshSnapShot(const OVHtmlPptModel& record, const std::string& roomId) {
    auto window = searchFileView(record.ID.value_or(""));
    if (!window) return;
    // Media windows only get their view type again and their player is left alone. A record with
    // moveWhite details changes nothing; any other document is loaded anew from the record passed
    // in, not from the one the window keeps.
    if (record.media) {
        window->setViewType(record.media->isAudio ? 5 : 4);
    } else if (!record.moveWhite) {
        loadModel(record, window->webView(), roomId);
    }
}
