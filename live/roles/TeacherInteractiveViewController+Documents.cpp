// The teacher's documents: the document list page and its picks, page records sent for every page
// change, close and courseware play, pause and seek of a document window, and the teacher's
// strokes.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/RandomUuid.h"
#include "live/board/BoardRules.h"
#include "live/board/BoardScript.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/OVWebPPTListView.h"
#include "live/roles/StrokeForwarding.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

namespace {

// Turns the teacher's handling of documents into page records for the room. Picks from the list
// page, page reports, closing a window and a player's play, pause or seek build or update an
// OVHtmlPptModel, and sendHtml stamps and sends it. The open window keeps the current record: page
// reports are merged with it, and player reports are written back into it before anything is sent.
// The rpcNums counter is shared by every record sent here, whichever document it belongs to.
// Strokes and incoming board messages are only handed on to their handlers.
constexpr const char* kTeacherDocumentsTag = "TeacherInteractiveViewController";
constexpr int32_t kPageRecordCode = 634;
constexpr int32_t kDocumentOpenedCode = 584;
constexpr int32_t kImageOpenedCode = 586;
constexpr int32_t kCoursewareOpenedCode = 587;
constexpr const char* kSnapshotPrefix = "docpage_";

// The pick sits under "orviOpenFile", either as JSON text or as a nested object, and both forms
// read into the same model. A body that is not an object, or that lacks the key, gives nothing,
// which openListFile logs and ignores.
std::optional<OVWebFileModel> pickedFile(const platform::Json& body) {
    if (!body.is_object()) return std::nullopt;
    auto value = body.find("orviOpenFile");
    if (value == body.end()) return std::nullopt;
    if (value->is_string()) return orvi::modelWithJSONText<OVWebFileModel>(value->get<std::string>());
    return orvi::modelWithJSON<OVWebFileModel>(*value);
}

}  // namespace

// ---- Document list ----------------------------------------------------------------------------------

void TeacherInteractiveViewController::showView() {
    auto list = OVWebPPTListView::create();
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    // The list keeps this block, so it holds the controller weakly; a pick that arrives after the
    // controller is gone is dropped. The block is set before the page address, so the page has a
    // receiver from its first message on.
    list->setScriptMessageBlock([weak](OVWebPPTListView&, const std::shared_ptr<platform::WebView>&,
                                       platform::UserContentController&,
                                       const platform::ScriptMessage& message) {
        if (auto self = weak.lock()) self->openListFile(message.body);
    });
    list->setContentUrl(
        OVApiRoomInManager::sharedInstance().pptListH5URLWithLoginID(loginId(), roomModel.room_id));
    list->showInView(view());
}

// A pick ends in one of three ways. An image goes onto the whiteboard, a document opens a window
// and waits for its page report, and other courseware opens a window and sends its record at once.
void TeacherInteractiveViewController::openListFile(const platform::Json& body) {
    const auto file = pickedFile(body);
    if (!file) {
        platform::logInfo(kTeacherDocumentsTag, "document list message without a file: ignored");
        return;
    }
    const std::string type = file->type.value_or("");
    const std::string url = file->url.value_or("");
    // Only web addresses are opened or put on the board (D4).
    if (!orvi::board::isWebAddress(url)) {
        platform::logWarn(kTeacherDocumentsTag, "document '{}' of type '{}' not opened: no web address",
                          file->name.value_or(""), type);
        return;
    }
    // The address is optional because a record's url may be absent; it is then logged as empty
    // text.
    const auto logPick = [&](int32_t code, const std::optional<std::string>& address) {
        const platform::Json pick = {{"url", address.value_or("")}, {"name", file->name.value_or("")}};
        saveLog(1, code, pick.dump(), kGeneralLog);
    };
    auto& room = *interactiveView();
    // An image gets no window and no page record, so this case returns before a record is built.
    if (type == "img") {
        logPick(kImageOpenedCode, url);
        FileCtrlJS::callJsAddImage(room.whiteBoardWebView(), url);
        return;
    }
    // Each pick passes a newly made random id. When no record comes back, nothing is logged, sent
    // or opened.
    auto record = orvi::board::pageStateFromListPick(*file, orvi::randomUuid(),
                                                     OVApiRoomInManager::sharedInstance().ptvVersion());
    if (!record) return;
    if (record->view == OVHtmlPptModel::kViewOpen) {
        // The document's first page report sends its first record.
        logPick(kDocumentOpenedCode, record->url);
    } else {
        logPick(kCoursewareOpenedCode, record->url);
        sendHtml(record);
    }
    room.addFile(*record, roomModel.room_alias);
    // The window is raised by its record's ID, so this has to follow addFile, which brings the
    // window in.
    room.setFileViewToUp(record->ID.value_or(""));
}

// ---- Page records -----------------------------------------------------------------------------------

void TeacherInteractiveViewController::sendHtml(const std::optional<OVHtmlPptModel>& record) {
    // Without a record nothing is sent and the counter does not move, so callers may pass on an
    // optional result unchecked.
    if (!record) return;
    // The stamp goes on a copy; the caller's record keeps its own rpcNums.
    OVHtmlPptModel stamped = *record;
    orvi::board::PageSequence sequence(rpcNums);
    stamped.rpcNums = sequence.stamp();
    // The advanced counter must be stored back, or the next record would start from the same
    // number as this one.
    rpcNums = sequence.counter();
    // The text is kept for the receipt, so the success log holds exactly what was sent.
    const std::string text = stamped.toJSONString();
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    auto receipt = Receipt<>::init(
        [weak, text] {
            if (auto self = weak.lock()) self->saveLog(1, kPageRecordCode, text, kGeneralLog);
        },
        [weak](const std::string& error) {
            // A failure logs the error instead of the record, and also calls uplog, which a
            // success does not.
            if (auto self = weak.lock()) {
                self->saveLog(2, kPageRecordCode, error, kGeneralLog);
                self->uplog(kGeneralLog);
            }
        });
    // The name depends on the document alone: a record with ID "a1" goes out as "docpage_a1"
    // whether it tells of a page, a pause or a close. A record without an ID gets the bare prefix.
    OrviRpcIOManager::sharedInstance()->sendRpcFilePageChange(text, kSnapshotPrefix + stamped.ID.value_or(""),
                                                              std::move(receipt));
}

// The reported slide and count are handed to the page's scripts, shown in the window's page view
// and merged with the window's record for sending. Both guards come first, so an unreadable report
// or a window without a record changes nothing.
void TeacherInteractiveViewController::h5PageChange(const std::string& page,
                                                    const std::shared_ptr<platform::WebView>& webView,
                                                    OVGestureWebView& window) {
    const auto report = orvi::modelWithJSONText<OVHtmlPageModel>(page);
    if (!report) {
        platform::logWarn(kTeacherDocumentsTag, "page report that is not a JSON object: ignored");
        return;
    }
    if (!window.pptModel()) {
        platform::logWarn(kTeacherDocumentsTag, "page report of a window without a record: ignored");
        return;
    }
    // Fields missing from the report become empty text and still go to the scripts and the page
    // view.
    const std::string slide = report->slide.value_or(""), count = report->lastSlideIndex.value_or("");
    FileCtrlJS::callJsPageWithPageCount(webView, count);
    FileCtrlJS::callJsPageWithPage(webView, slide);
    window.pageView()->setPageCurrent(slide, count);
    sendHtml(orvi::board::pageStateFromReport(*report, *window.pptModel()));
}

// ---- Document windows -------------------------------------------------------------------------------

void TeacherInteractiveViewController::configDocumentCallBacks() {
    // The main view stores these blocks, so they hold the controller weakly and do nothing once it
    // is gone. Audio and video share their handlers; the second float of each player block is not
    // used.
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    auto& room = *interactiveView();
    room.webCloseBtnBlock = [weak](const OVHtmlPptModel& record) {
        if (auto self = weak.lock()) self->closeFile(record);
    };
    room.audioBlock = [weak](const OVHtmlPptModel& record, float current, float, bool playing) {
        if (auto self = weak.lock()) self->coursewarePlayChange(record, current, playing);
    };
    room.videoBlock = [weak](const OVHtmlPptModel& record, float current, float, bool playing) {
        platform::logDebug(kTeacherDocumentsTag, "currentTime = {:f}", current);
        if (auto self = weak.lock()) self->coursewarePlayChange(record, current, playing);
        platform::logDebug(kTeacherDocumentsTag, "endHtml:PptModel currentTime = {:f}", current);
    };
    // One block serves both progress slots, so a seek is treated alike for audio and video.
    const auto moved = [weak](const OVHtmlPptModel& record, float current, float, bool playing) {
        if (auto self = weak.lock()) self->coursewareProgressChange(record, current, playing);
    };
    room.progressAudioTimeBlock = moved;
    room.progressVideoTimeBlock = moved;
}

// Closing is sent as an ordinary page record whose view is kViewClosed. It keeps the document's ID
// and therefore goes under the same name as the records before it.
void TeacherInteractiveViewController::closeFile(const OVHtmlPptModel& record) {
    interactiveView()->removeFile(record);
    OVHtmlPptModel closed = record;
    closed.view = OVHtmlPptModel::kViewClosed;
    sendHtml(closed);
}

// The window's record is preferred to the reported one because keepCoursewareRecord stores earlier
// player reports there. The reported record serves only when the window is gone or holds none. The
// result is a copy, so changes must be stored back.
OVHtmlPptModel TeacherInteractiveViewController::coursewareRecord(const OVHtmlPptModel& reported) {
    if (auto window = interactiveView()->searchFileView(reported.ID.value_or(""));
        window && window->pptModel())
        return *window->pptModel();
    return reported;
}

// If the window has been closed meanwhile, nothing is stored and no window is opened.
void TeacherInteractiveViewController::keepCoursewareRecord(const OVHtmlPptModel& record) {
    if (auto window = interactiveView()->searchFileView(record.ID.value_or(""))) window->setPptModel(record);
}

void TeacherInteractiveViewController::coursewarePlayChange(const OVHtmlPptModel& reported, double seconds,
                                                            bool playing) {
    OVHtmlPptModel record = coursewareRecord(reported);
    const bool changed = orvi::board::applyPlayerReport(record, seconds, playing);
    // The record is stored even when the report counts as no change; only the sending below
    // depends on that.
    keepCoursewareRecord(record);
    if (!changed) return;
    sendHtml(record);
    // Starting playback also asks for the room-wide audio ban, without a receipt. A pause sends no
    // request to lift it.
    if (playing) {
        OrviRpcIOManager::sharedInstance()->sendRpcAudioAllBanWithRoomID(roomModel.room_id.value_or(""), true,
                                                                         loginId(), nullptr);
    }
}

void TeacherInteractiveViewController::coursewareProgressChange(const OVHtmlPptModel& reported,
                                                                double seconds, bool playing) {
    OVHtmlPptModel record = coursewareRecord(reported);
    // The last argument sets a seek apart from a play or pause report. The result is not looked
    // at, so every seek is sent.
    orvi::board::applyPlayerReport(record, seconds, playing, true);
    keepCoursewareRecord(record);
    sendHtml(record);
}

// ---- Strokes and the room's board traffic -----------------------------------------------------------

void TeacherInteractiveViewController::brushChange(const std::string& stroke, OVGestureWebView& window) {
    orvi::strokes::brushChange(stroke, window);
}

// The pkg forms also hand over the controller; the plain forms work from the stroke, and the
// window where there is one.
void TeacherInteractiveViewController::pkgBrushChange(const std::string& stroke, OVGestureWebView& window) {
    orvi::strokes::pkgBrushChange(selfPtr(), stroke, window);
}

void TeacherInteractiveViewController::whiteBoardBrushChange(const std::string& stroke) {
    orvi::strokes::whiteBoardBrushChange(stroke);
}

void TeacherInteractiveViewController::pkgWhiteBoardBrushChange(const std::string& stroke) {
    orvi::strokes::pkgWhiteBoardBrushChange(selfPtr(), stroke);
}

void TeacherInteractiveViewController::receiveRpcFilePageChange(const Rpc& rpc) {
    h5PPTRpc(rpc);
}

void TeacherInteractiveViewController::receiveRpcFileAction(const Rpc& rpc) {
    H5ActionRpc(rpc);
}

void TeacherInteractiveViewController::recivePkgAction(const std::string& body) {
    pkgH5ActionRpc(body);
}
