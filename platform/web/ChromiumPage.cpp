/*
 * Runs one web page of a view in a shared Chromium process, over the DevTools protocol, and turns
 * the events of that protocol into calls on the view. The page is created lazily: work passes
 * through whenAttached, which queues it while attach opens a target, gets a session and lets setUp
 * prepare it, then releases the queue. Afterwards onEvent takes the session's events and drives
 * navigation, messages, dialogs and crash handling. Replies arrive later, so callbacks hold a weak
 * pointer to the shared state and check it again. The browser's generation number tells a page of
 * the present process from one left by an earlier process.
 */
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumInternal.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The shim below spells this name out in its own text, so the two must change together. The same
// name is what setUp and setUpChild register and what bindingCalled compares with.
constexpr const char* kBridge = "__orviBridge";

// window.webkit.messageHandlers.NAME.postMessage(body) in every frame, through the binding, which
// the page cannot reach itself once this has run (it is taken off the global object). A page
// cannot open windows.
constexpr const char* kShim = R"JS((() => {
  const bridge = globalThis.__orviBridge;
  if (typeof bridge !== 'function') return;
  try { delete globalThis.__orviBridge; } catch (e) {}
  const poster = (name) => Object.freeze({ postMessage(body) {
    const text = JSON.stringify(body === undefined ? null : body);
    bridge(JSON.stringify([name, text === undefined ? 'null' : text]));
  }});
  const handlers = new Proxy({}, { get: (_, name) => typeof name === 'string' ? poster(name) : undefined });
  try {
    Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: handlers }),
                                              configurable: false, writable: false });
  } catch (e) {}
  window.open = () => null;
})();)JS";

// A JSON string is also a JavaScript string literal, so text can be placed in a script without
// ending it early: a"b becomes "a\"b".
std::string jsString(const std::string& text) {
    return dumpJson(Json(text));
}

// The message of a protocol error reply.
std::string replyError(const Json& reply) {
    // A reply with no error, or with one that is not an object, gives an empty text, so callers
    // can append the result without a check.
    const Json error = reply.value("error", Json::object());
    return error.is_object() ? error.value("message", "") : std::string();
}

}  // namespace

// Gives nothing for a view driven by another engine, for a page that has no state yet, and for one
// whose attach never got past starting the browser, since openedAt is set just after that.
std::optional<ChromiumPageStages> chromiumPageStages(const WebView& web) {
    const auto* page = dynamic_cast<const ChromiumPage*>(&web.pageEngineForTesting());
    if (!page || !page->state() || page->state()->openedAt <= 0) return std::nullopt;
    return page->state()->stages;
}

// ---- A page: set-up --------------------------------------------------------------------------------

void ChromiumPage::State::whenAttached(Op op) {
    // The operation may run inside this call, either failed or succeeded, or later from the queue.
    // Callers must be ready for both.
    if (closed) {
        op(OpStatus::failure("the web view is closed"));
        return;
    }
    if (live()) {
        op(OpStatus::success());
        return;
    }
    // Queued before attach is called, because attach can fail at once and then answers what is in
    // the queue. An operation added afterwards would miss that answer.
    waiting.push_back(std::move(op));
    // An attach under way is left to finish, but only if it belongs to the present browser. One
    // begun with an earlier process will get no more replies, so it is begun anew.
    if (!attaching || generation != chromium_detail::Browser::shared().generation()) attach();
}

// The page's scale in its view, as its layout has it once loaded. A page in a window of no size (its
// view has none yet) has a scale that says nothing of the one it takes once sized: it is not noted.
void ChromiumPage::State::refreshPageScale() {
    std::weak_ptr<State> weak = shared_from_this();
    chromium_detail::Browser::shared().send(
        "Page.getLayoutMetrics", Json::object(), sessionId, [weak](const Json& reply) {
            auto self = weak.lock();
            const auto r = reply.find("result");
            if (!self || r == reply.end() || !r->is_object()) return;
            const Json& sized = self->appliedMetrics;
            // The size last applied is null from attach until metrics have been applied, so the
            // type is tested before the fields are read.
            if (!sized.is_object() || sized.value("width", 0) <= 0 || sized.value("height", 0) <= 0) return;
            const Json viewport = r->value("cssVisualViewport", Json::object());
            if (viewport.is_object() && viewport.contains("scale") && viewport["scale"].is_number())
                self->notePageScale(viewport["scale"].get<double>());
        });
}

// The protocol wants whole numbers, so the view's size is rounded: 375.5 by 667.2 becomes 376 by
// 667. Once close has cleared the events pointer the size is 0 by 0.
Json ChromiumPage::State::metrics() {
    Size size = events ? events->pageSize() : Size{};
    const int w = static_cast<int>(std::lround(size.width));
    const int h = static_cast<int>(std::lround(size.height));
    return {{"width", w},
            {"height", h},
            {"deviceScaleFactor", chromium_detail::Browser::shared().pixelScale()},
            {"mobile", true}};
}

// Works in steps, each begun by the reply to the one before: create a target, attach a session to
// it, set the session up, then mark the page attached and run the queue. It may be called again
// for the same state when the browser has been replaced.
void ChromiumPage::State::attach() {
    // The queue is moved out before it is answered, because an operation may call whenAttached and
    // add to it. The bare this is good in the reply callbacks below because they lock the weak
    // pointer before they call fail.
    auto fail = [this](const std::string& why) {
        attaching = false;
        attached = false;
        auto ops = std::move(waiting);
        waiting.clear();
        for (auto& op : ops) op(OpStatus::failure(why));
    };
    auto& browser = chromium_detail::Browser::shared();
    // With a running browser the limit is tested before anything is changed or started. With none
    // running the count is left to the second test, after the start.
    if (!browser.running() || generation != browser.generation()) {
        attached = false;
        if (browser.running() && browser.livePages() >= ChromiumTunables::current().maxPages) {
            fail(fmt::format("too many web pages are open (at most {}); close one first",
                             ChromiumTunables::current().maxPages));
            return;
        }
    }
    // After browsers that died on their own, a new one waits its back-off; the page waits with it.
    std::weak_ptr<State> weak = shared_from_this();
    // When the start is postponed, the callback runs attach again from the top. It does nothing if
    // the page was closed, if its attach was ended meanwhile, or if the page already belongs to
    // the running browser.
    if (!browser.running() && browser.postponeStart([weak] {
            auto self = weak.lock();
            if (!self || self->closed || !self->attaching) return;
            auto& b = chromium_detail::Browser::shared();
            if (!b.running() || self->generation != b.generation()) self->attach();
        })) {
        // These two make whenAttached just queue further operations during the wait, instead of
        // calling attach for each of them.
        attaching = true;
        generation = browser.generation();
        return;
    }
    // The start time is noted only when this call had to start the browser. Asked at 10.0 s and
    // started at 10.4 s gives a browserStart of 0.4 s; with a browser already running it stays at
    // its reset value.
    const double asked = chromium_detail::monotonicSeconds();
    const bool starting = !browser.running();
    if (auto error = browser.ensureStarted()) {
        fail(*error);
        return;
    }
    stages = {};
    openedAt = chromium_detail::monotonicSeconds();
    if (starting) stages.browserStart = openedAt - asked;
    // Tested here for the case where the browser was not running on entry and the first test was
    // passed over.
    if (browser.livePages() >= ChromiumTunables::current().maxPages) {
        fail(fmt::format("too many web pages are open (at most {}); close one first",
                         ChromiumTunables::current().maxPages));
        return;
    }
    attaching = true;
    attached = false;
    // Read after ensureStarted, so it is the number of the very process that gets the commands
    // below.
    generation = browser.generation();
    // Frame, session and context ids mean nothing outside the target they came from, so what an
    // earlier attach left is dropped before new events can be mixed with it.
    contextFrames.clear();
    frameUrls.clear();
    childSessions.clear();
    // Clearing the signature matters: syncUserScripts returns early when it is unchanged, and the
    // new session would then get no user scripts.
    userScriptSignature.clear();
    userScriptIds.clear();
    buttonDown = false;
    rendererGone = false;
    endingSince = navigatingSince = 0;
    pingId = 0;
    windowId = nullptr;
    appliedMetrics = nullptr;
    // A window of its own per page: a page that shares a window with others is hidden behind
    // them and does not paint.
    // A view without a size yet: a window of 1 × 1 (applyMetrics).
    Json m = metrics();
    m["width"] = std::max(1, m["width"].get<int>());
    m["height"] = std::max(1, m["height"].get<int>());
    // The empty session id addresses the browser itself rather than a page. Commands to the page
    // carry its sessionId, which is not known until the second reply.
    browser.send(
        "Target.createTarget",
        {{"url", "about:blank"}, {"newWindow", true}, {"width", m["width"]}, {"height", m["height"]}}, "",
        [weak, fail](const Json& reply) {
            auto self = weak.lock();
            if (!self || self->closed) return;
            if (!reply.contains("result")) {
                fail("the web engine could not open a page: " + replyError(reply));
                return;
            }
            // The target id also serves as the id of the page's main frame: onEvent and
            // bindingCalled compare frame ids with it.
            self->targetId = reply["result"].value("targetId", "");
            self->noteStage(&ChromiumPageStages::target);
            chromium_detail::Browser::shared().send(
                "Target.attachToTarget", {{"targetId", self->targetId}, {"flatten", true}}, "",
                [weak, fail](const Json& reply) {
                    auto self = weak.lock();
                    if (!self || self->closed) return;
                    if (!reply.contains("result")) {
                        fail("the web engine could not attach to its page: " + replyError(reply));
                        return;
                    }
                    self->sessionId = reply["result"].value("sessionId", "");
                    self->noteStage(&ChromiumPageStages::attached);
                    // The session is registered before setUp enables any domain, because
                    // Runtime.enable at once reports the contexts that exist already, and those
                    // events need a page to go to.
                    chromium_detail::Browser::shared().addSession(self->sessionId, self, true);
                    // The page is ready once every domain has answered: a navigation sent
                    // earlier could commit before the page's events are on.
                    self->setUp([weak] {
                        auto self = weak.lock();
                        // A crash during set-up goes through terminated, which clears attaching
                        // and fails the queue. A late last answer must not then mark the page
                        // attached.
                        if (!self || self->closed || !self->attaching) return;
                        self->attaching = false;
                        self->attached = true;
                        self->noteStage(&ChromiumPageStages::ready);
                        // The view's size now, whatever it took while the page was set up.
                        self->applyMetrics();
                        // The queue runs after the page is marked attached and sized, so a first
                        // script or navigation meets the view's real size rather than the 1 × 1
                        // window.
                        auto ops = std::move(self->waiting);
                        self->waiting.clear();
                        for (auto& op : ops) op(OpStatus::success());
                    });
                });
        });
}

void ChromiumPage::State::setUp(std::function<void()> ready) {
    auto& b = chromium_detail::Browser::shared();
    // Every command counts; `ready` runs when the last answer is in.
    auto left = std::make_shared<int>(1);
    // The count starts at 1, held by setUp itself, so it cannot reach zero while commands are
    // still being sent. With three commands it goes from 1 to 4, three answers bring it back to 1,
    // and the closing call makes it 0. An error reply counts as an answer too, so a refused
    // command does not hold the page up.
    auto counted = [left, ready = std::move(ready)](const Json&) {
        if (--*left == 0) ready();
    };
    auto send = [&](std::string_view method, Json params) {
        ++*left;
        b.send(method, std::move(params), sessionId, counted);
    };
    send("Page.enable", Json::object());
    send("Page.setLifecycleEventsEnabled", {{"enabled", true}});
    send("Runtime.enable", Json::object());
    send("Network.enable", Json::object());
    send("Inspector.enable", Json::object());
    // The page's window, kept so that a size the view takes later resizes it at once, in order
    // with the page's emulated screen: a resize that waited for this answer came after a picture
    // taken right after the view's layout, and the page was still hidden in its window of 1 × 1.
    ++*left;
    std::weak_ptr<State> weak = shared_from_this();
    b.send("Browser.getWindowForTarget", {{"targetId", targetId}}, "", [weak, counted](const Json& reply) {
        // A browser's reply is outside input: a window id it does not give changes nothing.
        auto self = weak.lock();
        const auto result = reply.find("result");
        if (self && result != reply.end() && result->is_object()) {
            const auto window = result->find("windowId");
            if (window != result->end() && window->is_number_integer()) self->windowId = *window;
        }
        // Counted whether or not a window id was found; otherwise ready would never run.
        counted(reply);
    });
    send("Emulation.setUserAgentOverride", userAgentOverride());
    send("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
    // The bindings are sent ahead of the shim, which gives up at once if it finds no bridge
    // function.
    send("Runtime.addBinding", {{"name", kBridge}});
    send("Runtime.addBinding", {{"name", chromium_detail::kTapBinding}});
    send("Page.addScriptToEvaluateOnNewDocument", {{"source", kShim}});
    // The line before covers documents still to come; this one runs the shim in the blank document
    // that is already there.
    send("Runtime.evaluate", {{"expression", kShim}});
    // These commands are not in the count, so ready does not wait for their replies. They are
    // still sent before it runs.
    syncUserScripts();
    // Pauses document requests, of sub-frames as well, before they leave, and each then waits for
    // requestPaused to decide. Images, scripts and other resources are not held.
    send("Fetch.enable",
         {{"patterns",
           Json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}});
    // New child targets start paused, so that they can be prepared before their first script. Each
    // has to be released with Runtime.runIfWaitingForDebugger, as the Target.attachedToTarget
    // branch of onEvent sees to.
    send("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
    // Gives up the count that setUp held for itself.
    counted(Json::object());
}

// An out-of-process sub-frame: the bridge and the user scripts not kept to the main frame.
void ChromiumPage::State::setUpChild(const std::string& child) {
    // No reply is waited for here. The order does the work: the child is paused, and the command
    // that lets it run is sent last.
    auto& b = chromium_detail::Browser::shared();
    b.send("Page.enable", Json::object(), child);
    b.send("Runtime.enable", Json::object(), child);
    b.send("Runtime.addBinding", {{"name", kBridge}}, child);
    b.send("Page.addScriptToEvaluateOnNewDocument", {{"source", kShim}}, child);
    auto* v = webView();
    // Without a view the user scripts are left out, but the rest goes on, since the frame must
    // still be released.
    if (v) {
        for (const auto& s : v->pageConfiguration().userContentController->userScripts()) {
            if (s.forMainFrameOnly) continue;
            // The indirect eval runs the source in the global scope, even from inside the function
            // wrapped around it below, so that "var a = 1" defines a global a.
            std::string src = fmt::format("(0, eval)({});", jsString(s.source));
            // A document still loading gets the script at DOMContentLoaded; in one already parsed
            // that event will not come again, so the script runs at once. The doubled braces are
            // fmt's way to write single ones.
            if (s.injectionTime == UserScriptInjectionTime::AtDocumentEnd) {
                src = fmt::format(
                    "(() => {{ const run = () => {{ {} }}; if (document.readyState === 'loading') "
                    "document.addEventListener('DOMContentLoaded', run, {{once: true}}); else run(); }})();",
                    src);
            }
            b.send("Page.addScriptToEvaluateOnNewDocument", {{"source", src}}, child);
        }
    }
    // Auto-attach holds per session, so a frame nested in this child is reported only if it is
    // asked for here as well.
    b.send("Target.setAutoAttach",
           {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, child);
    // Must stay last: from here the frame runs its own scripts, and anything registered later
    // would miss its first document.
    b.send("Runtime.runIfWaitingForDebugger", Json::object(), child);
}

// User scripts run in the order added; one at document end runs once the document is parsed
// (DOMContentLoaded). Each runs at the top level of its frame, as its own script would.
void ChromiumPage::State::syncUserScripts() {
    auto* v = webView();
    if (!v) return;
    const auto& scripts = v->pageConfiguration().userContentController->userScripts();
    // The signature holds all that decides how a script is registered. A page without user scripts
    // has an empty one, equal to the cleared value that attach leaves, so nothing is sent for it.
    std::string signature;
    for (const auto& s : scripts) {
        signature +=
            fmt::format("{}:{}:{}\n", static_cast<int>(s.injectionTime), s.forMainFrameOnly, s.source);
    }
    if (signature == userScriptSignature) return;
    userScriptSignature = signature;
    auto& b = chromium_detail::Browser::shared();
    // Removing and adding affect documents loaded from now on; scripts that already ran in the
    // present document are not undone.
    for (const auto& id : userScriptIds)
        b.send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}}, sessionId);
    userScriptIds.clear();
    auto ids = std::make_shared<std::vector<std::string>>();
    std::weak_ptr<State> weak = shared_from_this();
    for (const auto& s : scripts) {
        std::string src = fmt::format("(0, eval)({});", jsString(s.source));
        if (s.injectionTime == UserScriptInjectionTime::AtDocumentEnd) {
            src = fmt::format(
                "(() => {{ const run = () => {{ {} }}; if (document.readyState === 'loading') "
                "document.addEventListener('DOMContentLoaded', run, {{once: true}}); else run(); }})();",
                src);
        }
        // The registration applies to each frame of this session, so the test is made in the page
        // when the script runs. Out-of-process frames have their own sessions, where setUpChild
        // skips such scripts.
        if (s.forMainFrameOnly) src = "if (window === window.top) { " + src + " }";
        b.send("Page.addScriptToEvaluateOnNewDocument", {{"source", src}}, sessionId,
               [weak](const Json& reply) {
                   // The identifier is known only from the reply, and it is what a later change of
                   // the scripts needs to remove this one.
                   auto self = weak.lock();
                   if (self && reply.contains("result"))
                       self->userScriptIds.push_back(reply["result"].value("identifier", ""));
               });
    }
}

// ---- A page: events ----------------------------------------------------------------------------------

void ChromiumPage::State::onEvent(const std::string& method, const Json& params, const std::string& session,
                                  bool mainSession) {
    // Events may still arrive after close or after the view is gone; they are dropped here, so the
    // branches below can use the view without a check.
    auto* v = webView();
    if (!v || closed) return;
    if (method == "Runtime.executionContextCreated") {
        const Json ctx = params.value("context", Json::object());
        const Json aux = ctx.value("auxData", Json::object());
        // Context ids can repeat between sessions, as each renderer numbers its own, so the key
        // holds both: context 3 of session S is "S:3". bindingCalled builds the same key to find
        // the sender's frame.
        contextFrames[fmt::format("{}:{}", session, ctx.value("id", 0))] = aux.value("frameId", "");
    } else if (method == "Runtime.bindingCalled") {
        bindingCalled(params, session, mainSession);
    } else if (method == "Page.frameNavigated") {
        const Json frame = params.value("frame", Json::object());
        // The protocol gives the fragment apart from the URL: "page.html" and "#top" are kept as
        // "page.html#top".
        frameUrls[frame.value("id", "")] = frame.value("url", "") + frame.value("urlFragment", "");
        // A frame without a parent in the page's own session is the main frame. Sub-frame commits
        // just update their URL.
        if (mainSession && !frame.contains("parentId")) {
            noteStage(&ChromiumPageStages::committed);
            rendererGone = false;
            navigatingSince = 0;
            mainFrameNavigated(frame);
        }
    } else if (method == "Page.navigatedWithinDocument") {
        if (mainSession && params.value("frameId", "") == targetId) {
            v->navigatedWithinDocument(params.value("url", ""));
            frameUrls[targetId] = params.value("url", "");
        }
    } else if (method == "Page.frameRequestedNavigation") {
        if (mainSession && params.value("frameId", "") == targetId)
            lastRequestReason = params.value("reason", "");
    } else if (method == "Fetch.requestPaused") {
        requestPaused(params);
    } else if (method == "Page.frameStartedNavigating") {
        if (!mainSession || params.value("frameId", "") != targetId) return;
        const std::string type = params.value("navigationType", "");
        // Keeps the time of the earliest start until a commit or the end of loading clears it, so
        // a redirect or second start does not renew the wait. Moves within a document commit no
        // new one and are not timed.
        if (navigatingSince == 0 && type != "sameDocument" && type != "historySameDocument")
            navigatingSince = chromium_detail::monotonicSeconds();
        // Noted while the view's navigation has not committed. Failures and lifecycle events are
        // later matched with this id, so those of another load are not taken for it.
        if (v->pending() && !v->pending()->committed) navLoader = params.value("loaderId", "");
    } else if (method == "Page.frameStoppedLoading") {
        if (mainSession && params.value("frameId", "") == targetId) navigatingSince = 0;
    } else if (method == "Network.loadingFailed") {
        // For a document request the request id is the loader id, which is why it can be compared
        // with navLoader.
        if (params.value("type", "") == "Document") {
            const std::string loader = params.value("requestId", "");
            loaderErrors[loader] = params.value("errorText", "");
            // The main frame's navigation failed before it committed.
            if (loader == navLoader && v->pending() && !v->pending()->committed && v->isLoading()) {
                navTimer.stop();
                v->failPendingProvisional(
                    navigationError(loaderErrors[loader], v->pending()->navigation.url));
            }
        }
    } else if (method == "Page.lifecycleEvent") {
        if (!mainSession || params.value("frameId", "") != targetId) return;
        const std::string name = params.value("name", "");
        // Events of a loader that was replaced, or that come before the commit, must not move the
        // present navigation on.
        const bool ours =
            v->pending() && v->pending()->committed && params.value("loaderId", "") == navLoader;
        if (name == "DOMContentLoaded" && ours) {
            // Progress does not go back: 0.5 becomes 0.8, while 0.9 stays.
            v->setProgress(std::max(v->progress(), 0.8));
        } else if (name == "load" && ours) {
            // Another navigation may begin before the title arrives. The id is compared in the
            // reply, so an old page's load cannot finish the new navigation.
            const uint64_t id = v->pending()->navigation.id;
            std::weak_ptr<State> weak = shared_from_this();
            refreshPageScale();
            chromium_detail::Browser::shared().send(
                "Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}}, sessionId,
                [weak, id](const Json& reply) {
                    auto self = weak.lock();
                    auto* v = self ? self->webView() : nullptr;
                    if (!v || !v->pending() || v->pending()->navigation.id != id) return;
                    const Json value = reply.contains("result")
                                           ? reply["result"].value("result", Json::object())
                                           : Json::object();
                    if (value.contains("value") && value["value"].is_string()) {
                        v->titleChanged(value["value"].get<std::string>());
                    }
                    // The load is finished after the title has been set, so the view has it by
                    // then. A reply without a title still finishes the load.
                    self->navTimer.stop();
                    v->finishPending();
                });
        }
    } else if (method == "Page.javascriptDialogOpening") {
        dialog(params);
    } else if (method == "Page.screencastFrame") {
        if (!mainSession) return;
        noteStage(&ChromiumPageStages::firstFrame);
        screencastFrame(params);
    } else if (method == "Inspector.targetCrashed") {
        if (!mainSession) return;
        // Its pings go unanswered until its next document commits.
        rendererGone = true;
        // A time in endingSince marks a renderer that was ended because it did not answer. Its
        // crash is expected, so its reports are removed and the reason given is a different one.
        const bool ended = endingSince > 0;
        endingSince = 0;
        if (ended) chromium_detail::Browser::shared().removeCrashReports();
        // Called without failPending: the target outlives its renderer, so an attached page keeps
        // its session and can load again.
        terminated(false, ended ? "the page stopped answering" : "the page's renderer crashed");
    } else if (method == "Target.attachedToTarget") {
        const std::string child = params.value("sessionId", "");
        const Json info = params.value("targetInfo", Json::object());
        if (info.value("type", "") == "iframe") {
            childSessions.insert(child);
            chromium_detail::Browser::shared().addSession(child, shared_from_this(), false);
            setUpChild(child);
        } else {
            // Workers and other targets get no scripts, but they too start paused and would hang
            // if not released.
            chromium_detail::Browser::shared().send("Runtime.runIfWaitingForDebugger", Json::object(), child);
        }
    } else if (method == "Target.detachedFromTarget") {
        const std::string child = params.value("sessionId", "");
        // Only sessions recorded as sub-frames were registered, so the end of any other target
        // removes nothing.
        if (childSessions.erase(child)) chromium_detail::Browser::shared().removeSession(child);
    }
}

void ChromiumPage::State::bindingCalled(const Json& params, const std::string& session, bool mainSession) {
    // Taps count from the page's own session alone. The same binding name from a sub-frame's
    // session fails the next test and is dropped.
    if (mainSession && params.value("name", "") == chromium_detail::kTapBinding) return tapSeen(params);
    if (params.value("name", "") != kBridge) return;
    auto* v = webView();
    const std::string payload = params.value("payload", "");
    const auto cap = ChromiumTunables::current().maxPayloadBytes;
    // A first limit on the whole payload, before the cost of parsing it; the body has its own
    // exact limit below. With a cap of 1000 bytes, 5096 pass here and 5097 do not.
    if (payload.size() > cap + 4096) {
        // Both size checks share this flag, so a page that keeps sending large messages is logged
        // once.
        if (!payloadWarned) logError(chromium_detail::kTag, "a page message over {} bytes was refused", cap);
        payloadWarned = true;
        return;
    }
    // The shim sends an array of two strings, the second being JSON text itself: a body of {a: 1}
    // for "log" arrives as ["log","{\"a\":1}"]. Other shapes are ignored.
    auto parsed = parseJson(payload, JsonParseOptions{.allowFragments = false, .logErrors = false});
    if (!parsed || !parsed.value().is_array() || parsed.value().size() != 2 ||
        !parsed.value()[0].is_string() || !parsed.value()[1].is_string()) {
        return;
    }
    const std::string name = parsed.value()[0].get<std::string>();
    const std::string& bodyText = parsed.value()[1].get_ref<const std::string&>();
    if (bodyText.size() > cap) {
        if (!payloadWarned)
            logError(chromium_detail::kTag, "a page message to \"{}\" over {} bytes was refused", name, cap);
        payloadWarned = true;
        return;
    }
    // Fragments are allowed here because a body may be a bare value: postMessage(5) gives the text
    // 5, and no argument gives null.
    auto body = parseJson(bodyText, JsonParseOptions{.allowFragments = true, .logErrors = false});
    if (!body) return;
    // An unknown context gives an empty frame id, so the message is not taken for one of the main
    // frame.
    const std::string frameId =
        contextFrames[fmt::format("{}:{}", session, params.value("executionContextId", 0))];
    FrameInfo frame;
    frame.mainFrame = mainSession && frameId == targetId;
    auto url = frameUrls.find(frameId);
    frame.url =
        url != frameUrls.end() ? url->second : (frame.mainFrame ? v->committedUrl().value_or("") : "");
    v->deliverNow(name, body.value(), frame);
}

void ChromiumPage::State::dialog(const Json& params) {
    auto* v = webView();
    const std::string type = params.value("type", "");
    const std::string session = sessionId;
    // The page's script stands still until its dialog is answered, so each path of this method
    // leads to an answer. The session id is copied, so answering does not depend on the state
    // still being there.
    auto answer = [session](bool accept) {
        chromium_detail::Browser::shared().send("Page.handleJavaScriptDialog", {{"accept", accept}}, session);
    };
    if (type != "alert") {
        // Accepting beforeunload lets the page be left. Confirm returns false to the page and
        // prompt returns null.
        answer(type == "beforeunload");  // confirm and prompt: no panel of the app answers them
        return;
    }
    // The user may close the alert long after it opened. If the browser was replaced meanwhile,
    // the session belongs to a process that is gone and no answer is sent.
    const uint64_t generation = this->generation;
    alertOpen = true;
    std::weak_ptr<State> weak = shared_from_this();
    v->runAlert(params.value("message", ""),
                FrameInfo{true, params.value("url", v->committedUrl().value_or(""))},
                [generation, session, weak] {
                    if (auto self = weak.lock()) self->alertOpen = false;
                    if (chromium_detail::Browser::shared().generation() != generation) return;
                    chromium_detail::Browser::shared().send("Page.handleJavaScriptDialog", {{"accept", true}},
                                                            session);
                });
}

// The map is emptied before any completion runs, because a completion may call evaluate and add an
// entry. A late reply or timeout then no longer finds its id and does nothing.
void ChromiumPage::State::finishEvals(int64_t code, const std::string& why) {
    auto evalsNow = std::move(evals);
    evals.clear();
    for (auto& [id, e] : evalsNow) {
        if (e.done)
            e.done(std::nullopt, WebError{kWKErrorDomain, code, Json{{kNSLocalizedDescriptionKey, why}}});
    }
}

// Handles two cases. If failPending is set, or the page was not attached yet, the attachment is
// given up and queued operations fail. Otherwise the renderer alone has gone, and the page stays
// attached.
void ChromiumPage::State::terminated(bool failPending, const std::string& why, bool mayLoadAgain) {
    auto* v = webView();
    // Read before the flag is cleared below: a view is told that its content process ended only if
    // it had a page.
    const bool hadPage = attached;
    const bool again = failPending && mayLoadAgain && willLoadAgain();
    navTimer.stop();
    if (failPending || !attached) {
        attached = false;
        attaching = false;
        for (const auto& c : childSessions) chromium_detail::Browser::shared().removeSession(c);
        childSessions.clear();
        auto ops = std::move(waiting);
        waiting.clear();
        for (auto& op : ops) op(OpStatus::failure(why));
    }
    // Done before the view is checked, so script completions are answered even when the view is
    // gone.
    finishEvals(kWKErrorWebContentProcessTerminated, why);
    if (!v) return;
    // When the page is to be loaded again, the view hears of neither a failure nor a termination.
    if (again) {
        loadAgain();
        return;
    }
    if (v->pending() && !v->pending()->committed && v->isLoading()) {
        v->failPendingProvisional(WebError::url(kURLErrorUnknown, why, v->pending()->navigation.url));
    }
    if (hadPage) v->contentProcessTerminated();
}

void ChromiumPage::State::close() {
    if (closed) return;
    // Set before anything else, so callbacks and events that come in during or after closing find
    // the page closed. A second call returns at once.
    closed = true;
    events = nullptr;
    navTimer.stop();
    auto& b = chromium_detail::Browser::shared();
    if (live()) {
        b.send("Target.closeTarget", {{"targetId", targetId}}, "");
        b.removeSession(sessionId);
        for (const auto& c : childSessions) b.removeSession(c);
    }
    attached = false;
    // Runs even for a page that never attached, since its scripts may still be waiting in the
    // queue.
    finishEvals(kWKErrorUnknown, "the web view is gone");
}

// ---- ChromiumPage ----------------------------------------------------------------------------------

ChromiumPage::State& ChromiumPage::page() {
    // The state is made at first use, so a view that never loads or runs anything opens no page.
    // It is shared because callbacks lock it for their own time; its pointer to the view is
    // cleared by close.
    if (!state_) {
        state_ = std::make_shared<State>();
        state_->events = &view_;
        chromium_detail::Browser::shared().addPage(state_);
    }
    return *state_;
}

ChromiumPage::~ChromiumPage() {
    // The state can outlive this object while a callback holds it, so it is closed rather than
    // left to its last owner.
    if (state_) state_->close();
}

// The completion is stored under an id before anything is sent. The reply, the timeout and
// finishEvals each look for it there, and whichever comes first removes it, so it is called at
// most once.
void ChromiumPage::evaluate(const std::string& script, ScriptCompletion completion) {
    page();
    std::weak_ptr<State> weak = state_;
    const uint64_t evalId = state_->nextEval++;
    auto& entry = state_->evals[evalId];
    entry.done = std::move(completion);
    entry.work = chromium_detail::realWork();
    entry.timer = std::make_unique<OwnedTimer>();
    // The time runs from this call, so waiting for the browser and for the page's set-up is part
    // of it.
    entry.timer->startOneShot(ChromiumTunables::current().evaluateTimeoutSeconds, [weak, evalId] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->evals.find(evalId);
        if (it == self->evals.end()) return;
        auto done = std::move(it->second.done);
        self->evals.erase(it);
        logWarn(chromium_detail::kTag, "a script ran past {} s and was stopped",
                ChromiumTunables::current().evaluateTimeoutSeconds);
        // Giving up on the answer does not stop a script that loops, so the page is told to end
        // it. A page that is not live has no session to tell.
        if (self->live())
            chromium_detail::Browser::shared().send("Runtime.terminateExecution", Json::object(),
                                                    self->sessionId);
        if (done) {
            done(std::nullopt,
                 WebError{kWKErrorDomain, kWKErrorUnknown,
                          Json{{kNSLocalizedDescriptionKey, "JavaScript execution timed out"}}});
        }
    });
    state_->whenAttached([weak, evalId, script](const OpStatus& attached) {
        auto self = weak.lock();
        if (!self) return;
        auto complete = [weak, evalId](const std::optional<Json>& result,
                                       const std::optional<WebError>& err) {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->evals.find(evalId);
            if (it == self->evals.end()) return;
            auto done = std::move(it->second.done);
            self->evals.erase(it);
            if (done) done(result, err);
        };
        if (!attached.ok()) {
            // whenAttached can fail within evaluate itself. Posting the answer keeps the
            // completion from running before evaluate has returned.
            RunLoop::main().post([complete, e = attached.text()] {
                complete(std::nullopt, WebError{kWKErrorDomain, kWKErrorWebContentProcessTerminated,
                                                Json{{kNSLocalizedDescriptionKey, e}}});
            });
            return;
        }
        chromium_detail::Browser::shared().send(
            "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}, {"userGesture", true}},
            self->sessionId, [complete](const Json& reply) {
                // A reply without a result means the command itself failed, for instance because
                // the session is gone. An exception thrown by the script comes inside a result and
                // is handled next.
                if (!reply.contains("result")) {
                    complete(
                        std::nullopt,
                        WebError{kWKErrorDomain, kWKErrorWebContentProcessTerminated,
                                 Json{{kNSLocalizedDescriptionKey,
                                       reply.value("error", Json::object()).value("message", "no page")}}});
                    return;
                }
                const Json& r = reply["result"];
                if (r.contains("exceptionDetails")) {
                    const Json d = r["exceptionDetails"];
                    std::string message = d.value("text", "");
                    const Json exception = d.value("exception", Json::object());
                    if (exception.contains("description") && exception["description"].is_string()) {
                        std::string desc = exception["description"].get<std::string>();
                        // The description of an Error carries its stack on the following lines, so
                        // only the first is kept: "TypeError: x is null".
                        message = desc.substr(0, desc.find('\n'));
                    } else if (exception.contains("value")) {
                        // A thrown value that is no Error has no description to use: a string is
                        // given as it is, an object as its JSON.
                        message = exception["value"].is_string() ? exception["value"].get<std::string>()
                                                                 : dumpJson(exception["value"]);
                    }
                    complete(std::nullopt, WebError::javaScriptException(
                                               message, d.value("lineNumber", 0) + 1, d.value("url", ""),
                                               d.value("columnNumber", 0) + 1));
                    return;
                }
                const Json value = r.value("result", Json::object());
                const std::string type = value.value("type", "");
                if (type == "undefined") {
                    // Undefined is a success without a value: neither result nor error is given. A
                    // script that yields null differs, as it passes on a JSON null.
                    complete(std::nullopt, std::nullopt);
                    return;
                }
                const auto unsupported = [&](const std::string& why) {
                    complete(std::nullopt, WebError{kWKErrorDomain, kWKErrorJavaScriptResultTypeIsUnsupported,
                                                    Json{{kNSLocalizedDescriptionKey, why}}});
                };
                // Values that JSON cannot hold, such as NaN, Infinity or a BigInt, come as
                // unserializableValue and are refused.
                if (value.contains("unserializableValue") || type == "function" || type == "symbol" ||
                    !value.contains("value")) {
                    unsupported("JavaScript execution returned a result of an unsupported type");
                    return;
                }
                const Json& result = value["value"];
                // The limit applies to the value written out as JSON, the same measure as for the
                // body of a page message.
                if (dumpJson(result).size() > ChromiumTunables::current().maxPayloadBytes) {
                    logError(chromium_detail::kTag, "a script result over {} bytes was refused",
                             ChromiumTunables::current().maxPayloadBytes);
                    unsupported("JavaScript execution returned a result over the size limit");
                    return;
                }
                if (!isJsonRepresentable(result)) {
                    unsupported("JavaScript execution returned a result of an unsupported type");
                    return;
                }
                complete(result, std::nullopt);
            });
    });
}

void ChromiumPage::postMessage(const std::string& name, const Json& body,
                               std::function<void(OpStatus)> done) {
    // The page's own path: its script calls the handler's postMessage.
    const std::string script = fmt::format("window.webkit.messageHandlers[{}].postMessage({}); true",
                                           jsString(name), dumpJson(body));
    // The script ends in "true" because postMessage returns undefined, which evaluate reports as
    // no result, and that is taken here for a message not posted. Success means the call ran in
    // the page; the message itself arrives separately, through bindingCalled.
    evaluate(script, [done](const std::optional<Json>& result, const std::optional<WebError>& error) {
        if (!done) return;
        if (error) return done(OpStatus::failure(error->localizedDescription()));
        done(result ? OpStatus::success() : OpStatus::failure("the page did not post"));
    });
}

void ChromiumPage::resize() {
    // With no state there is nothing to resize: attach reads the view's size when the page is
    // opened.
    if (!state_) return;
    // A page still being set up takes the size once it is ready; a picture taken before this runs
    // applies it first (takeFreshFrame).
    std::weak_ptr<State> weak = state_;
    // Posted rather than run here, and the state is looked up again then, since the view may be
    // gone or the page no longer live by that time.
    RunLoop::main().post([weak] {
        if (auto s = weak.lock(); s && s->live()) s->applyNewMetrics();
    });
}

}  // namespace platform
