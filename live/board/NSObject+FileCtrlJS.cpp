/*
 * Turns board operations into page script calls and hands them to a web view. An operation encodes
 * its arguments into optional strings, where an empty one marks a refused argument, and that
 * emptiness travels through call, the colour helpers and tool to evaluate, so the operations need
 * no error handling of their own. evaluate checks the whole list before it sends the first script.
 * Nothing is kept between calls, so the order of the scripts a page receives is the order of the
 * calls made here.
 */
#include "live/board/BoardScript.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKFLog.h"

#include <optional>
#include <string>
#include <vector>

namespace FileCtrlJS {

namespace {

using orvi::board::call;
using orvi::board::countLiteral;
using orvi::board::numberLiteral;
using orvi::board::textLiteral;
using Script = std::optional<std::string>;

constexpr std::string_view kNSObjectFileCtrlJSTag = "FileCtrlJS";

// Runs once for each script sent with error logging on; a script that succeeded brings no error
// and writes nothing.
void logScriptError(const std::optional<platform::Json>&, const std::optional<platform::WebError>& error) {
    if (error) OrviSDKFLog::sharedInstance().Log(error->userInfo);
}

// Evaluates the scripts in order, or none of them when one was refused.
bool evaluate(const WebViewPtr& web, std::string_view command, const std::vector<Script>& scripts,
              bool logErrors = true) {
    // Tested before the scripts, so without a web view even a refused argument leaves no log line.
    if (!web) return false;
    // A separate pass before any sending: a pen command with a non-finite width would otherwise
    // select the pen and colour and then stop, leaving the page half switched.
    for (const auto& script : scripts) {
        if (!script) {
            platform::logWarn(kNSObjectFileCtrlJSTag,
                              "{}: an argument cannot be put into a page script; nothing sent", command);
            return false;
        }
    }
    for (const auto& script : scripts) {
        web->evaluateJavaScript(*script, logErrors ? platform::ScriptCompletion(logScriptError) : nullptr);
    }
    // True means the scripts were handed over; an error in the page arrives later, through the
    // completion, and does not change this result.
    return true;
}

bool evaluate(const WebViewPtr& web, std::string_view command, Script script) {
    return evaluate(web, command, std::vector<Script>{std::move(script)});
}

bool plain(const WebViewPtr& web, std::string_view function) {
    return evaluate(web, function, call(function, {}));
}

// Components are written as given, neither scaled nor clamped here: red 204.6 becomes 205, while
// 0.8 on a 0 to 1 scale would become 1. Alpha 0.46 becomes 0.5.
Script rgba(double red, double green, double blue, double alpha) {
    auto r = numberLiteral("%.0f", red);
    auto g = numberLiteral("%.0f", green);
    auto b = numberLiteral("%.0f", blue);
    auto a = numberLiteral("%.1f", alpha);
    // The literals are dereferenced below, so a refused one has to end the function here; the
    // empty result then makes evaluate refuse the whole command.
    if (!r || !g || !b || !a) return std::nullopt;
    return call("orviColor", {textLiteral("rgba(" + *r + "," + *g + "," + *b + "," + *a + ")")});
}

Script namedColor(std::string_view colorName) {
    return call("orviColor", {textLiteral(colorName)});
}

// The "#" is always added, so the caller passes the digits alone: "cd3131" gives "#cd3131", and a
// leading "#" would be doubled.
Script hexColor(std::string_view color16) {
    return call("orviColor", {textLiteral("#" + std::string(color16))});
}

// Builds the three scripts shared by the pen and the shapes. A refused colour arrives as an empty
// entry and stops the tool and width calls too.
bool tool(const WebViewPtr& web, std::string_view function, Script colour, double width) {
    return evaluate(
        web, function,
        {call(function, {}), std::move(colour), call("orviLineWidth", {numberLiteral("%f", width)})});
}

}  // namespace

bool callJsPrevious(const WebViewPtr& web) {
    return plain(web, "orviPrevious");
}
bool callJsNext(const WebViewPtr& web) {
    return plain(web, "orviNext");
}

// Page and step are encoded as quoted text, unlike the page and count operations below, which
// write a bare number.
bool callJsJump(const WebViewPtr& web, std::string_view page, std::string_view step) {
    return evaluate(web, "orviJump", call("orviJump", {textLiteral(page), textLiteral(step)}));
}

bool callJsAction(const WebViewPtr& web, std::string_view action) {
    return evaluate(web, "orviAction", call("orviAction", {textLiteral(action)}));
}

bool callJsPageWithPage(const WebViewPtr& web, std::string_view page) {
    return evaluate(web, "orviPage", call("orviPage", {countLiteral(page)}));
}

bool callJsPageWithPageCount(const WebViewPtr& web, std::string_view pageCount) {
    return evaluate(web, "orviPageCount", call("orviPageCount", {countLiteral(pageCount)}));
}

bool callJsBrushOpen(const WebViewPtr& web) {
    return plain(web, "orviPen");
}
bool callJsBrushClose(const WebViewPtr& web) {
    return plain(web, "orviClose");
}
bool callJsBrushEdit(const WebViewPtr& web) {
    return plain(web, "orviEdit");
}

bool callJsFilp(const WebViewPtr& web, std::string_view filpNum) {
    return evaluate(web, "orviFilp", call("orviFilp", {countLiteral(filpNum)}));
}

bool callJsBack(const WebViewPtr& web) {
    return plain(web, "orviBack");
}
bool callJsEraser(const WebViewPtr& web) {
    return plain(web, "orviEraser");
}
bool callJsClear(const WebViewPtr& web) {
    return plain(web, "orviClear");
}
bool callJsDelete(const WebViewPtr& web) {
    return plain(web, "orviDelete");
}
bool callJsWipe(const WebViewPtr& web) {
    return plain(web, "orviWipe");
}

// The JSON goes into the call as a literal, so the page function receives a value and not a string
// to parse.
bool callJsOrviClicker(const WebViewPtr& web, std::string_view jsonStr) {
    return evaluate(web, "orviClicker", call("orviClicker", {orvi::board::jsonLiteral(jsonStr)}));
}

bool callJsAddImage(const WebViewPtr& web, std::string_view imageURL) {
    // Stays empty unless the address passes the check and can be encoded; evaluate then logs the
    // refusal and returns false.
    Script script;
    if (orvi::board::isWebAddress(imageURL)) {
        // In an evaluated script the "javascript:" prefix parses as a statement label, so the call
        // after it still runs.
        if (auto c = call("orviAddImg", {textLiteral(imageURL)})) script = "javascript:" + *c;
    }
    return evaluate(web, "orviAddImg", std::move(script));
}

bool callJsSaveSnap(const WebViewPtr& web) {
    return plain(web, "orviSaveSnap");
}
bool callJsRecoverySnap(const WebViewPtr& web) {
    return plain(web, "orviLoadSnap");
}

bool callJsResizeWithWidth(int32_t width, int32_t height, const WebViewPtr& web) {
    auto script = call("orviWinResize", {std::to_string(width), std::to_string(height)});
    // Logged only when there is a view to receive it, and before sending, so the line appears even
    // if the page then fails to run it.
    if (web) platform::logInfo(kNSObjectFileCtrlJSTag, "{}", *script);
    return evaluate(web, "orviWinResize", {script}, false);
}

// The colour operations send one script, with no tool or width call around it.
bool callJsColorWithColorName(const WebViewPtr& web, std::string_view colorName) {
    return evaluate(web, "orviColor", namedColor(colorName));
}

bool callJsColorWithColor16(const WebViewPtr& web, std::string_view color16) {
    return evaluate(web, "orviColor", hexColor(color16));
}

bool callJsColor(const WebViewPtr& web, double red, double green, double blue, double alpha) {
    return evaluate(web, "orviColor", rgba(red, green, blue, alpha));
}

bool callJsBrushWithColorName(const WebViewPtr& web, std::string_view colorName, double width) {
    return tool(web, "orviPen", namedColor(colorName), width);
}

bool callJsBrushWithColor16(const WebViewPtr& web, std::string_view color16, double width) {
    return tool(web, "orviPen", hexColor(color16), width);
}

bool callJsBrush(const WebViewPtr& web, double red, double green, double blue, double alpha, double width) {
    return tool(web, "orviPen", rgba(red, green, blue, alpha), width);
}

// The name is passed on unchanged and no alpha is added, so this overload is no more transparent
// than the colour text itself.
bool callJsLightPen(const WebViewPtr& web, std::string_view colorName, double width) {
    return callJsBrushWithColorName(web, colorName, width);
}

bool callJsLightPen(const WebViewPtr& web, double red, double green, double blue, double width) {
    return callJsBrush(web, red, green, blue, 0.4, width);
}

bool callJsLine(const WebViewPtr& web, std::string_view colorName, double width) {
    return tool(web, "orviLine", namedColor(colorName), width);
}

bool callJsLine(const WebViewPtr& web, double red, double green, double blue, double alpha, double width) {
    return tool(web, "orviLine", rgba(red, green, blue, alpha), width);
}

bool callJsRect(const WebViewPtr& web, std::string_view colorName, double width) {
    return tool(web, "orviRect", namedColor(colorName), width);
}

bool callJsRect(const WebViewPtr& web, double red, double green, double blue, double alpha, double width) {
    return tool(web, "orviRect", rgba(red, green, blue, alpha), width);
}

bool callJsCircle(const WebViewPtr& web, std::string_view colorName, double width) {
    return tool(web, "orviCircle", namedColor(colorName), width);
}

// With 0, 128, 255, alpha 1 and width 3 the page gets orviCircle(),
// orviColor("rgba(0,128,255,1.0)") and orviLineWidth(3.000000), in that order.
bool callJsCircle(const WebViewPtr& web, double red, double green, double blue, double alpha, double width) {
    return tool(web, "orviCircle", rgba(red, green, blue, alpha), width);
}

}  // namespace FileCtrlJS
