// The test API of web views: what tests, the walks, the demo and the bench ask of a page beyond
// what a screen asks. Nothing of the app calls it: each call here may wait on the main thread for
// the browser, which a screen never does.
//
//   if (auto* page = platform::scripted(web)) page->simulateLoadFinished();   // scripted engine
//   platform::takeFreshFrames(*window);                                       // before a picture
//   auto picture = platform::renderView(*window, 2.0);
//
// On the scripted engine the page queries answer none (no text, no element, no tap) and a fresh
// frame is at once; on chromium scripted() is null.
#pragma once

#include "platform/core/OpStatus.h"
#include "platform/ui/Image.h"
#include "platform/web/ScriptedEngine.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ---- The scripted engine's page ----------------------------------------------------------------
// The record of what the app asked of the view's page and the calls that play the page's side;
// null on chromium.
ScriptedPage* scripted(WebView& web);
const ScriptedPage* scripted(const WebView& web);
inline ScriptedPage* scripted(WebView* web) {
    return web ? scripted(*web) : nullptr;
}
template <class V>
ScriptedPage* scripted(const std::shared_ptr<V>& web) {
    return scripted(web.get());
}

// ---- Pictures ------------------------------------------------------------------------------------
// A fresh frame of the page now, waiting at most `seconds` (by default the engine's
// ChromiumTunables::freshFrameSeconds) for the page to handle the input sent to it and paint; a
// failure says why (a page ended, failed or not yet opened gives none at once) and the view keeps
// its last paint.
OpStatus takeFreshFrame(WebView& web);
OpStatus takeFreshFrame(WebView& web, double seconds);
// Before a picture of a view tree (renderView): each web view in it that shows takes a fresh frame.
void takeFreshFrames(const View& root);
// The view's pixels as its page drew them last (chromium), or null.
std::shared_ptr<Image> pageImage(const WebView& web);

// ---- Input ---------------------------------------------------------------------------------------
// Where the innermost element showing `text` lies, its centre in the view's coordinates (none:
// no element of the page shows it, or there is no page), scrolled into view first.
void findTextInPage(WebView& web, const std::string& text, std::function<void(std::optional<Point>)> done);
// Types `text` into the page's element of that id (focused first); a failure when there is none.
void typeIntoPage(WebView& web, const std::string& elementId, const std::string& text,
                  std::function<void(OpStatus)> done);
// Posts `body` to the handler `name` the way the page's own script does
// (window.webkit.messageHandlers.NAME.postMessage): through the page on chromium, from its main
// frame at its address on the scripted engine.
void postMessageFromPage(WebView& web, const std::string& name, const Json& body,
                         std::function<void(OpStatus)> done = nullptr);

// ---- Taps into a page ----------------------------------------------------------------------------
// What a tap on the innermost element showing `text` would reach, looked at now (the element
// scrolled into view first). `Ready` arms a one-shot watch on the page's next click: after the
// tap's release, confirmTapInPage(token) says whether that element received it.
struct PageTapAim {
    enum class State { Absent, Disabled, Covered, Ready };
    State state = State::Absent;
    Point at;           // the element's centre, in the view's coordinates
    std::string what;   // the element, as `button "进入课堂"`
    std::string cover;  // Covered: what lies on top at its centre
    std::string token;  // Ready: names the watch
};
void aimTapInPage(WebView& web, const std::string& text, std::function<void(PageTapAim)> done);
// Once the page has handled the input sent to it (at most `seconds`): whether the click that
// followed the aim `token` reached its element; else what it reached (or that none came).
struct PageTapOutcome {
    bool reached = false;
    std::string what;
};
void confirmTapInPage(WebView& web, const std::string& token, double seconds,
                      std::function<void(PageTapOutcome)> done);

// ---- What a page shows, now ----------------------------------------------------------------------
// The text the page shows (rendered: not hidden), a line each, as it stands now; waits for the
// page's answer at most `seconds` on the calling (main) thread. Empty while the page loads, and
// for a view without a page.
std::vector<std::string> pageTextNow(WebView& web, double seconds = 2.0);
// The frame of the innermost element showing `text` (or of the element of the id, for "#id")
// in the view's coordinates, now (at most `seconds`); none when no element shows it.
std::optional<Rect> pageElementFrameNow(WebView& web, const std::string& text, double seconds = 2.0);

// ---- Loads ---------------------------------------------------------------------------------------
// The page's last navigation ran past the engine's navigation time-out (it stopped loading
// without finishing): the limit that applied and the address it was loading.
struct PageLoadTimeout {
    double seconds = 0;
    std::string url;
};
std::optional<PageLoadTimeout> pageLoadTimedOut(const WebView& web);
// The address the view is loading (its pending navigation's), else the committed one, else "".
std::string pageAddress(const WebView& web);

}  // namespace platform
