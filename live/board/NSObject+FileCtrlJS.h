// The board command bridge: each operation builds the script call of one board page function (or a
// short fixed sequence of them) and evaluates it in the given web view without waiting. Arguments
// are written by the one script encoder (BoardScript.h, D4); an argument it refuses (invalid
// UTF-8, a non-finite number, text that is not JSON for the answer card, an image address that is
// not http(s)) evaluates nothing and writes a log line. A missing web view evaluates and logs
// nothing. A script error reported by the page is handed to the SDK's log writer with its
// userInfo; results are ignored. The resize command writes its text to the console and does not
// log its errors.
//
// Every operation returns whether it evaluated its script(s). Main thread only.
//
//   FileCtrlJS::callJsBrushWithColorName(web, "cd3131", 3);
//   // orviPen(), orviColor("cd3131"), orviLineWidth(3.000000)
//
// The same operations are reachable under the name BusinessLogic (using-declarations only).
#pragma once

#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace FileCtrlJS {

using WebViewPtr = std::shared_ptr<platform::WebView>;

bool callJsPrevious(const WebViewPtr& web);                                            // orviPrevious()
bool callJsNext(const WebViewPtr& web);                                                // orviNext()
bool callJsJump(const WebViewPtr& web, std::string_view page, std::string_view step);  // orviJump("3","0")
bool callJsAction(const WebViewPtr& web, std::string_view action);                     // orviAction("…")
bool callJsPageWithPage(const WebViewPtr& web, std::string_view page);                 // orviPage(3)
bool callJsPageWithPageCount(const WebViewPtr& web, std::string_view pageCount);       // orviPageCount(9)
bool callJsBrushOpen(const WebViewPtr& web);                                           // orviPen()
bool callJsBrushClose(const WebViewPtr& web);                                          // orviClose()
bool callJsBrushEdit(const WebViewPtr& web);                                           // orviEdit()
bool callJsFilp(const WebViewPtr& web, std::string_view filpNum);                      // orviFilp(0)
bool callJsBack(const WebViewPtr& web);                                                // orviBack()
bool callJsEraser(const WebViewPtr& web);                                              // orviEraser()
bool callJsClear(const WebViewPtr& web);                                               // orviClear()
bool callJsDelete(const WebViewPtr& web);                                              // orviDelete()
bool callJsWipe(const WebViewPtr& web);                                                // orviWipe()
bool callJsOrviClicker(const WebViewPtr& web, std::string_view jsonStr);               // orviClicker({…})
bool callJsAddImage(const WebViewPtr& web, std::string_view imageURL);  // javascript:orviAddImg("https://…")
bool callJsSaveSnap(const WebViewPtr& web);                             // orviSaveSnap()
bool callJsRecoverySnap(const WebViewPtr& web);                         // orviLoadSnap()
bool callJsResizeWithWidth(int32_t width, int32_t height, const WebViewPtr& web);  // orviWinResize(533,300)

// Colours: "orviColor(…)" with the text as it is, with "#" before six hexadecimal digits, or as
// "rgba(r,g,b,a)" with the components without decimals and alpha with one.
bool callJsColorWithColorName(const WebViewPtr& web, std::string_view colorName);
bool callJsColorWithColor16(const WebViewPtr& web, std::string_view color16);
bool callJsColor(const WebViewPtr& web, double red, double green, double blue, double alpha);

// Drawing tools: the tool, then the colour, then "orviLineWidth(%f)", three scripts in that order.
// Refused as a whole when any argument is refused.
bool callJsBrushWithColorName(const WebViewPtr& web, std::string_view colorName, double width);
bool callJsBrushWithColor16(const WebViewPtr& web, std::string_view color16, double width);
bool callJsBrush(const WebViewPtr& web, double red, double green, double blue, double alpha, double width);
bool callJsLightPen(const WebViewPtr& web, std::string_view colorName, double width);  // = the brush
bool callJsLightPen(const WebViewPtr& web, double red, double green, double blue, double width);  // alpha 0.4
bool callJsLine(const WebViewPtr& web, std::string_view colorName, double width);
bool callJsLine(const WebViewPtr& web, double red, double green, double blue, double alpha, double width);
bool callJsRect(const WebViewPtr& web, std::string_view colorName, double width);
bool callJsRect(const WebViewPtr& web, double red, double green, double blue, double alpha, double width);
bool callJsCircle(const WebViewPtr& web, std::string_view colorName, double width);
bool callJsCircle(const WebViewPtr& web, double red, double green, double blue, double alpha, double width);

}  // namespace FileCtrlJS

// The second name of the bridge; the same functions, not a copy. (The namespace also holds the
// classroom tools' view extension.)
namespace BusinessLogic {
using FileCtrlJS::callJsAction;
using FileCtrlJS::callJsAddImage;
using FileCtrlJS::callJsBack;
using FileCtrlJS::callJsBrush;
using FileCtrlJS::callJsBrushClose;
using FileCtrlJS::callJsBrushEdit;
using FileCtrlJS::callJsBrushOpen;
using FileCtrlJS::callJsBrushWithColor16;
using FileCtrlJS::callJsBrushWithColorName;
using FileCtrlJS::callJsCircle;
using FileCtrlJS::callJsClear;
using FileCtrlJS::callJsColor;
using FileCtrlJS::callJsColorWithColor16;
using FileCtrlJS::callJsColorWithColorName;
using FileCtrlJS::callJsDelete;
using FileCtrlJS::callJsEraser;
using FileCtrlJS::callJsFilp;
using FileCtrlJS::callJsJump;
using FileCtrlJS::callJsLightPen;
using FileCtrlJS::callJsLine;
using FileCtrlJS::callJsNext;
using FileCtrlJS::callJsOrviClicker;
using FileCtrlJS::callJsPageWithPage;
using FileCtrlJS::callJsPageWithPageCount;
using FileCtrlJS::callJsPrevious;
using FileCtrlJS::callJsRecoverySnap;
using FileCtrlJS::callJsRect;
using FileCtrlJS::callJsSaveSnap;
using FileCtrlJS::callJsWipe;
}  // namespace BusinessLogic
