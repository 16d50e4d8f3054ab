// Strokes drawn on a board page, forwarded to the room the same way by every role that draws
// (teacher, student, assistant). A stroke is {"id", "data"}: the document window's record id, or
// "whiteid" for the whiteboard, and the payload as the page reported it. It leaves either as
// classroom message 4010 (not stored: strokes carry no snapshot name) or as a package
// {"type": 4010, "message": <stroke JSON text>} to everybody in the room but the sender.
//
// A document window without a record id sends nothing: no board could take the stroke.
// Main thread; the package's outcome arrives on the main thread and holds the room weakly.
#pragma once

#include "live/room/OVBaseLiveViewController.h"

#include <memory>
#include <string>

class OVGestureWebView;

namespace orvi::strokes {

inline constexpr int32_t kPackageFailedCode = 1020;

void brushChange(const std::string& stroke, const OVGestureWebView& window);
void pkgBrushChange(const std::shared_ptr<OVBaseLiveViewController>& room, const std::string& stroke,
                    const OVGestureWebView& window);
void whiteBoardBrushChange(const std::string& stroke);
void pkgWhiteBoardBrushChange(const std::shared_ptr<OVBaseLiveViewController>& room,
                              const std::string& stroke);

}  // namespace orvi::strokes
