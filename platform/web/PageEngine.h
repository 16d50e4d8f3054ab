// What runs a web view's page: the engine behind WebView, and what the page tells its view.
//
// A WebView holds one PageEngine, made by makePageEngine from the process's engine choice
// (WebEngine.h), and knows it only through this interface. The view keeps the navigation state
// machine, the history, the delegates and the message handlers; the engine runs (or, scripted,
// records) what the app asks of the page and reports what the page does through the view's
// PageEvents. Both run on the main thread.
//
// Two engines implement it: the scripted page (ScriptedEngine.h, the library's default; tests play
// the page's side) and chromium (ChromiumEngine.h). A test reaches an engine's own calls through
// WebViewTesting.h.
#pragma once

#include "platform/core/OpStatus.h"
#include "platform/ui/Touch.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Canvas;

// What a page tells its view, and what of the view its engine reads. The view implements it;
// each call runs on the main loop. The navigation calls answer false when there is no pending
// navigation in that phase.
class PageEvents {
public:
    virtual ~PageEvents() = default;

    // ---- The view, as the engine reads it --------------------------------------------------------
    virtual Size pageSize() const = 0;  // the view's bounds
    virtual const WebViewConfiguration& pageConfiguration() const = 0;
    virtual const std::optional<std::string>& committedUrl() const = 0;
    virtual const std::optional<std::string>& committedTitle() const = 0;
    virtual const PendingNavigation* pending() const = 0;
    virtual bool isLoading() const = 0;
    virtual double progress() const = 0;

    // ---- Navigation ------------------------------------------------------------------------------
    // Commit runs the document-start user scripts and delivers the messages that waited for it.
    virtual bool commitPending(std::optional<std::string> title,
                               std::optional<std::string> committedUrl = std::nullopt) = 0;
    virtual bool setProgress(double progress) = 0;
    virtual bool finishPending() = 0;  // document-end user scripts run
    virtual bool failPendingProvisional(const WebError& error) = 0;
    virtual bool failPending(const WebError& error) = 0;  // after commit
    virtual void contentProcessTerminated() = 0;
    // A navigation the page starts itself: the delegate decides, then `decided(allowed)`; when
    // allowed it becomes the pending navigation. Without `decided` it has happened already.
    virtual void pageNavigation(const std::string& url, NavigationType type,
                                std::function<void(bool allowed)> decided) = 0;
    virtual void navigatedWithinDocument(const std::string& url) = 0;  // a fragment or pushState
    virtual void titleChanged(std::string title) = 0;

    // ---- Messages and panels ---------------------------------------------------------------------
    // A message from the page: dropped (false) when no handler has it or the body is not
    // JSON-representable; while the navigation is provisional it waits for the commit.
    virtual bool post(const std::string& name, const Json& body, const std::optional<FrameInfo>& frame) = 0;
    // The same, delivered now (a message the page has posted from a document that exists).
    virtual bool deliverNow(const std::string& name, const Json& body,
                            const std::optional<FrameInfo>& frame = std::nullopt) = 0;
    // An alert through the UI delegate; the flag turns true when its completion has run (and
    // then `onCompleted`).
    virtual std::shared_ptr<const bool> runAlert(const std::string& message, const FrameInfo& frame,
                                                 std::function<void()> onCompleted) = 0;
    virtual int uncompletedAlerts() const = 0;
};

// What a view asks of its page. Loads reach the engine once the view's policy and rules let them
// through (WebView.h); their outcome comes back through PageEvents.
class PageEngine {
public:
    virtual ~PageEngine() = default;

    // ---- Loading ---------------------------------------------------------------------------------
    // The app asked for the page at `url` (a load, a reload or a history step), before its policy
    // and rules: the scripted engine records it.
    virtual void loadAsked(const std::string& url) = 0;
    virtual void navigate(const Navigation& navigation) = 0;
    virtual void reload(const Navigation& navigation) = 0;
    // One entry back (-1) or forward (+1).
    virtual void goInHistory(const Navigation& navigation, int delta) = 0;
    virtual void stop() = 0;
    // The view's user scripts of that time are due (a real page runs them itself).
    virtual void userScriptsDue(UserScriptInjectionTime when) = 0;

    // ---- Scripts and messages --------------------------------------------------------------------
    // Completes on the main loop, never inline.
    virtual void evaluate(const std::string& script, ScriptCompletion completion) = 0;
    // The page's own script posts `body` to the handler `name`.
    virtual void postMessage(const std::string& name, const Json& body,
                             std::function<void(OpStatus)> done) = 0;
    // A message is about to reach its handler (the scripted engine records it).
    virtual void delivering(const std::string& name, const Json& body) = 0;

    // ---- Input, size and drawing -----------------------------------------------------------------
    // A touch at a point of the view; false when the page takes none (the view passes it on).
    virtual bool touch(TouchPhase phase, Point at) = 0;
    // Typed text into the page's focused element.
    virtual void insertText(const std::string& text, std::function<void(OpStatus)> done) = 0;
    // The view's bounds changed.
    virtual void resize() = 0;
    virtual void draw(Canvas& canvas, const Rect& bounds) const = 0;
    // A frame of the page as it is now, for a picture, waiting at most `seconds` (tests and tools
    // only: a screen draws the latest frame and never waits for the engine).
    virtual OpStatus takeFreshFrame(double seconds) = 0;
};

// The engine of `kind` for a view that gets the page's events through `events` (which outlives it).
std::unique_ptr<PageEngine> makePageEngine(WebEngineKind kind, PageEvents& events);

// Clears the pages' cookies, caches and storage of the engine of `kind`, then `completion` on the
// main loop (WebsiteDataStore::removeDataOfTypes).
void clearPageEngineData(WebEngineKind kind, std::function<void()> completion);

}  // namespace platform
