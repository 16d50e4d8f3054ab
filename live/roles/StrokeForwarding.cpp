/*
 * Turns a stroke from a board page into a record with a target id and sends it by one of two
 * routes. Document strokes take their id from the window and are dropped when it has none;
 * whiteboard strokes use a fixed id and so need no such check. The classroom message route ignores
 * its outcome, while the package route records a failure in the room's log.
 */
#include "live/roles/StrokeForwarding.h"

#include "live/board/OVBrashModel.h"
#include "live/board/OVGestureWebView.h"
#include "live/room/OVNewInteractiveView.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/OrviPkgIOManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <optional>

namespace orvi::strokes {

namespace {

constexpr const char* kStrokeForwardingTag = "StrokeForwarding";

// An empty result tells the caller to send nothing; the warning here is the only trace of the
// dropped stroke.
std::optional<OVBrashModel> strokeOn(const OVGestureWebView& window, const std::string& data) {
    const auto& record = window.pptModel();
    if (!record || !record->ID) {
        platform::logWarn(kStrokeForwardingTag, "stroke of a window without a document id not sent");
        return std::nullopt;
    }
    return OVBrashModel{.ID = record->ID, .data = data};
}

OVBrashModel strokeOnWhiteboard(const std::string& data) {
    return OVBrashModel{.ID = std::string(OVNewInteractiveView::kWhiteBoardID), .data = data};
}

void sendRpc(const OVBrashModel& stroke) {
    // The null receipt means a failed send goes unnoticed here, unlike on the package route.
    OrviRpcIOManager::sharedInstance()->sendRpcFileAction(stroke.toJSONString(), std::nullopt, nullptr);
}

void sendPackage(const std::shared_ptr<OVBaseLiveViewController>& room, const OVBrashModel& stroke) {
    std::weak_ptr<OVBaseLiveViewController> weak = room;
    // Success needs no handling. The room is held weakly so that a pending package does not keep a
    // closed room alive.
    auto receipt = Receipt<>::init(nullptr, [weak](const std::string& error) {
        if (auto self = weak.lock()) {
            self->saveLog(2, kPackageFailedCode, error, OVBaseLiveViewController::kGeneralLog);
            self->uplog(OVBaseLiveViewController::kGeneralLog);
        }
    });
    // The stroke is serialized as text inside the outer record, so a receiver parses twice: first
    // the package, then its message.
    OrviPkgIOManager::sharedInstance()->sendPkgAction(OVPkgBrashModel::wrapping(stroke).toJSONString(),
                                                      std::move(receipt));
}

}  // namespace

void brushChange(const std::string& stroke, const OVGestureWebView& window) {
    if (auto record = strokeOn(window, stroke)) sendRpc(*record);
}

// `room` serves only to record a failure; the stroke's target comes from `window`.
void pkgBrushChange(const std::shared_ptr<OVBaseLiveViewController>& room, const std::string& stroke,
                    const OVGestureWebView& window) {
    if (auto record = strokeOn(window, stroke)) sendPackage(room, *record);
}

void whiteBoardBrushChange(const std::string& stroke) {
    sendRpc(strokeOnWhiteboard(stroke));
}

void pkgWhiteBoardBrushChange(const std::shared_ptr<OVBaseLiveViewController>& room,
                              const std::string& stroke) {
    sendPackage(room, strokeOnWhiteboard(stroke));
}

}  // namespace orvi::strokes
