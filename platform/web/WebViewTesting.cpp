/*
 * Forwards what tests ask of a web view to the page engine behind it. Requests that need the
 * Chromium page find it by a cast and give an empty or failed answer when the cast is null; those
 * with a callback post that answer to the main run loop, so it arrives after the call has
 * returned. Fresh frames and posted messages go through the common engine interface, with no cast.
 */
#include "platform/web/WebViewTesting.h"

#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumEngine.h"

namespace platform {

namespace {

ChromiumPage* chromium(WebView& web) {
    return dynamic_cast<ChromiumPage*>(&web.pageEngineForTesting());
}

const ChromiumPage* chromium(const WebView& web) {
    return dynamic_cast<const ChromiumPage*>(&web.pageEngineForTesting());
}

}  // namespace

ScriptedPage* scripted(WebView& web) {
    return dynamic_cast<ScriptedPage*>(&web.pageEngineForTesting());
}

const ScriptedPage* scripted(const WebView& web) {
    return dynamic_cast<const ScriptedPage*>(&web.pageEngineForTesting());
}

OpStatus takeFreshFrame(WebView& web) {
    return takeFreshFrame(web, ChromiumTunables::current().freshFrameSeconds);
}

OpStatus takeFreshFrame(WebView& web, double seconds) {
    return web.pageEngineForTesting().takeFreshFrame(seconds);
}

void takeFreshFrames(const View& root) {
    // A hidden or fully transparent view ends the walk for its whole subtree, so web views below
    // it take no frame.
    if (root.isHidden() || root.alpha() <= 0) return;
    // The status is dropped so that a page that gives no frame does not keep the rest of the tree
    // from being visited.
    if (auto* web = dynamic_cast<const WebView*>(&root)) (void)takeFreshFrame(const_cast<WebView&>(*web));
    for (const auto& sub : root.subviews()) takeFreshFrames(*sub);
}

std::shared_ptr<Image> pageImage(const WebView& web) {
    const auto* page = chromium(web);
    return page ? page->image() : nullptr;
}

void findTextInPage(WebView& web, const std::string& text, std::function<void(std::optional<Point>)> done) {
    if (auto* page = chromium(web)) return page->findText(text, std::move(done));
    RunLoop::main().post([done] { done(std::nullopt); });
}

void typeIntoPage(WebView& web, const std::string& elementId, const std::string& text,
                  std::function<void(OpStatus)> done) {
    // A Chromium page without a state counts as no page, so the script below is not sent to it.
    if (auto* page = chromium(web); !page || !page->state()) {
        RunLoop::main().post([done] { done(OpStatus::failure("no page to type into")); });
        return;
    }
    // dumpJson turns the id into a quoted, escaped JavaScript literal: a"b arrives as "a\"b" and
    // cannot end the string early. The caret goes to the end so that typing appends;
    // setSelectionRange throws on some input types, hence the try. The result is true only if the
    // element really took the focus.
    const std::string focus = "(() => { const e = document.getElementById(" + dumpJson(Json(elementId)) +
                              "); if (!e) return false; e.focus(); "
                              "try { e.setSelectionRange(e.value.length, e.value.length); } catch (x) {} "
                              "return document.activeElement === e; })()";
    // The view may be destroyed before the script answers, so the callback holds it weakly; a dead
    // view then ends in the failure below.
    std::weak_ptr<View> weak = web.weak_from_this();
    web.evaluateJavaScript(
        focus, [weak, elementId, text, done](const std::optional<Json>& r, const std::optional<WebError>&) {
            auto v = std::static_pointer_cast<WebView>(weak.lock());
            const bool focused = v && r && r->is_boolean() && r->get<bool>();
            if (!focused)
                return done(OpStatus::failure("the page has no element #" + elementId + " to type into"));
            // insertText is given no element, so it depends on the focus the script has just
            // confirmed and must not be called earlier.
            v->pageEngineForTesting().insertText(text, done);
        });
}

void postMessageFromPage(WebView& web, const std::string& name, const Json& body,
                         std::function<void(OpStatus)> done) {
    web.pageEngineForTesting().postMessage(name, body, std::move(done));
}

void aimTapInPage(WebView& web, const std::string& text, std::function<void(PageTapAim)> done) {
    if (auto* page = chromium(web)) return page->aimTap(text, std::move(done));
    // A default PageTapAim has the state Absent and an empty token, so there is no watch to
    // confirm.
    RunLoop::main().post([done] { done(PageTapAim{}); });
}

void confirmTapInPage(WebView& web, const std::string& token, double seconds,
                      std::function<void(PageTapOutcome)> done) {
    if (auto* page = chromium(web)) return page->confirmTap(token, seconds, std::move(done));
    RunLoop::main().post([done] { done({false, "the page is gone"}); });
}

std::vector<std::string> pageTextNow(WebView& web, double seconds) {
    auto* page = chromium(web);
    return page ? page->textNow(seconds) : std::vector<std::string>{};
}

std::optional<Rect> pageElementFrameNow(WebView& web, const std::string& text, double seconds) {
    auto* page = chromium(web);
    return page ? page->elementFrameNow(text, seconds) : std::nullopt;
}

std::optional<PageLoadTimeout> pageLoadTimedOut(const WebView& web) {
    const auto* page = chromium(web);
    return page ? page->loadTimedOut() : std::nullopt;
}

std::string pageAddress(const WebView& web) {
    const auto& events = web.pageEventsForTesting();
    // A pending navigation wins over the committed address: while a page at A loads B, the answer
    // is B.
    if (const auto* pending = events.pending()) return pending->navigation.url;
    return events.committedUrl().value_or("");
}

}  // namespace platform
