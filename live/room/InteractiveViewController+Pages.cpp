// The interactive controller's board traffic: the page messages of the document windows and of the
// whiteboard, handed to the role's hooks, and the page changes and strokes the room sends, applied
// to the main view.
#include "live/board/BoardPageMessage.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/PageMessageGate.h"
#include "live/room/InteractiveViewController.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/RoomCalls.h"

namespace {

constexpr const char* kInteractiveViewControllerPagesTag = "InteractiveViewController";
// These codes mark log entries so that logger lines, page changes and gaps in the page count can
// be told apart: logger lines and gaps are saved with level argument 2, applied page changes with
// 1.
constexpr int32_t kPageLoggerCode = 631;
constexpr int32_t kPageChangeCode = 635;
constexpr int32_t kPageSequenceCode = 636;

using orvi::board::BoardPage;
using Key = orvi::board::PageMessageEntry::Key;

}  // namespace

// Both handlers capture the controller weakly: it owns the view and the view owns the handlers, so
// a strong capture would keep all of them alive for good.
void InteractiveViewController::installPageMessageHandlers() {
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    auto& view = *interactiveView();
    view.receiveScriptMessageBlock =
        [weak](OVGestureWebView& window, const std::shared_ptr<platform::WebView>& web,
               platform::UserContentController& controller, const platform::ScriptMessage& message) {
            if (auto room = weak.lock()) room->receiveScript(window, web, controller, message);
        };
    view.whiteBoardBlock = [weak](platform::UserContentController& controller,
                                  const platform::ScriptMessage& message) {
        if (auto room = weak.lock()) room->whiteBoardScript(controller, message);
    };
}

// Puts the tool recorded in the view's flags back in force, for a page that has just reported
// ready. The order decides when several flags are set: brush, then edit, then wipe. With none set,
// nothing changes.
void InteractiveViewController::reapplyBoardTool() {
    auto& view = *interactiveView();
    if (view.getBrushStatus()) {
        view.openBrush();
        view.changeBrushStatusImage();
    } else if (view.getBrushEditStatus()) {
        view.closeBrush();
        view.changeEditStatusImage();
    } else if (view.getBrushWipeStatus()) {
        view.openWipe();
        view.changeWipeStatusImage();
    }
}

// An empty own session id matches nobody, so a message whose sender is also empty is not mistaken
// for an echo.
bool InteractiveViewController::isOwnEcho(const Rpc& rpc) const {
    const std::string own = orvi::currentSessionId();
    return !own.empty() && rpc.send_session_id == own;
}

// ---- Page messages ----------------------------------------------------------------------------------

void InteractiveViewController::receiveScript(OVGestureWebView& window,
                                              const std::shared_ptr<platform::WebView>& webView,
                                              platform::UserContentController& controller,
                                              const platform::ScriptMessage& message) {
    (void)controller;
    const bool teacher = interactiveView()->interactiveUserType() == kTeacherUserType;
    const auto entries = orvi::board::decodePageMessage(
        message.body, teacher ? BoardPage::TeacherDocument : BoardPage::FollowerDocument);
    // One message can carry several entries; they are handled in the order the decoder returns
    // them, so a ready entry placed before a stroke already opens the gate for that stroke.
    for (const auto& entry : entries) {
        switch (entry.key) {
            case Key::OrviLogger:
                saveLog(2, kPageLoggerCode, orvi::pageLoggerLine(entry.text), kGeneralLog);
                break;
            case Key::PptChanged:
                // Only the teacher's pages report page changes to the room.
                if (!entry.report)
                    loadingEnd = true;
                else
                    h5PageChange(message.body.at("pptChanged").dump(), webView, window);
                break;
            case Key::PptPaint:
                // A follower's strokes pass only with the brush granted and after a document page
                // has reported ready; the teacher's pass without either condition.
                if (teacher || (grantBrush && orviPreparedH5)) brushChange(entry.text, window);
                break;
            case Key::PptPaintLive:
                if (teacher || (grantBrush && orviPreparedH5)) pkgBrushChange(entry.text, window);
                break;
            case Key::OrviPrepared:
                orviPreparedH5 = true;
                // The teacher's page gets its first page and the current tool, and the break
                // leaves the switch before the follower's steps below.
                if (teacher) {
                    FileCtrlJS::callJsPageWithPage(webView, "1");
                    reapplyBoardTool();
                    break;
                }
                // A follower's fresh page does not know which page the class is on, so the
                // window's stored record is applied to it again.
                if (window.pptModel()) interactiveView()->updateFilePage(*window.pptModel());
                FileCtrlJS::callJsFilp(webView, "0");
                // Type 1 shuts the brush in this page alone, type 2 restores whichever tool the
                // view's flags name, and other values leave the page as it loaded.
                switch (interactiveView()->hoverButtonType()) {
                    case 1:
                        FileCtrlJS::callJsBrushClose(webView);
                        break;
                    case 2:
                        reapplyBoardTool();
                        break;
                    default:
                        break;
                }
                break;
        }
    }
}

// Works like receiveScript, but readiness of the whiteboard leaves orviPreparedH5 alone: that flag
// speaks for document pages only.
void InteractiveViewController::whiteBoardScript(platform::UserContentController& controller,
                                                 const platform::ScriptMessage& message) {
    (void)controller;
    const bool teacher = interactiveView()->interactiveUserType() == kTeacherUserType;
    for (const auto& entry : orvi::board::decodePageMessage(message.body, BoardPage::Whiteboard)) {
        switch (entry.key) {
            case Key::OrviLogger:
                saveLog(2, kPageLoggerCode, orvi::pageLoggerLine(entry.text), kGeneralLog);
                break;
            case Key::PptPaint:
                whiteBoardBrushChange(entry.text);
                break;
            case Key::PptPaintLive:
                pkgWhiteBoardBrushChange(entry.text);
                break;
            case Key::OrviPrepared:
                if (teacher)
                    reapplyBoardTool();
                else
                    FileCtrlJS::callJsFilp(interactiveView()->whiteBoardWebView(), "0");
                break;
            case Key::PptChanged:
                break;  // the whiteboard reports no pages
        }
    }
}

// ---- Appliers -------------------------------------------------------------------------------------

void InteractiveViewController::h5PPTRpc(const Rpc& rpc) {
    // An echo returns before the page count is compared or changed and before the page is applied
    // a second time.
    if (isOwnEcho(rpc)) return;
    // Text that is not JSON and JSON that is not a page record both end as an empty record, so one
    // check covers the two.
    const auto body = platform::parseJson(rpc.message);
    const auto record = body ? OVHtmlPptModel::modelWithJSON(*body) : std::nullopt;
    if (!record) {
        // Read as an empty record it would reset the page-change count and be logged as a gap.
        platform::logWarn(kInteractiveViewControllerPagesTag,
                          "page change from {} is not a page record; ignored", rpc.send_session_id);
        return;
    }
    saveLog(1, kPageChangeCode, rpc.message, kGeneralLog);
    // rpcNums holds the number expected next. After record 5 it is 6; if 8 arrives, the gap is
    // logged with currentNums 8 and lastNums 6, the page is still applied, and 9 is expected next.
    if (record->rpcNums != rpcNums) {
        const platform::Json gap = {{"currentNums", record->rpcNums}, {"lastNums", rpcNums}};
        saveLog(2, kPageSequenceCode, gap.dump(), kGeneralLog);
        uplog(kGeneralLog);
    }
    // Wraps rather than overflows at the largest number.
    rpcNums = static_cast<int32_t>(static_cast<int64_t>(record->rpcNums) + 1);
    interactiveView()->updateFilePage(*record);
}

void InteractiveViewController::H5ActionRpc(const Rpc& rpc) {
    if (isOwnEcho(rpc)) return;
    interactiveView()->updateBrush(OVBrashModel::fromMessage(rpc.message));
}

// Takes the bare body without a sender, so it cannot recognise an echo as H5ActionRpc does; a
// caller that must skip its own strokes does so beforehand. A package that yields no stroke draws
// nothing.
void InteractiveViewController::pkgH5ActionRpc(const std::string& body) {
    if (auto stroke = OVPkgBrashModel::strokeOfPackage(body)) interactiveView()->updateBrush(*stroke);
}
