// The scripted engine: nothing is fetched or run. The page of a view records what the app asked
// of it (every load, evaluated script, injected user script and delivered message, in order) and
// a test plays the page's side: it drives the navigation, answers scripts and posts the page's
// messages and alerts. A test reaches it with scripted(web) (WebViewTesting.h).
//
// Drawing: the address the view loaded (or is loading) and the committed page's title, so a
// picture of a screen shows which page it holds; before any load it draws nothing.
#pragma once

#include "platform/web/PageEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What a scripted page answers to a script: a result (none = undefined), or an error; and
// messages the script posts to handlers while it runs.
struct ScriptReply {
    std::optional<Json> result;
    std::optional<WebError> error;
    std::vector<std::pair<std::string, Json>> postsMessages;
};

class ScriptedPage final : public PageEngine {
public:
    explicit ScriptedPage(PageEvents& view) : view_(view) {}

    enum class EntryKind { Load, Script, UserScript, Message };
    struct Entry {
        EntryKind kind;
        std::string text;  // address, script source, or "<name> <body JSON>"
    };
    const std::vector<Entry>& journal() const { return journal_; }
    std::vector<std::string> loads() const;             // requested addresses, in order
    std::vector<std::string> evaluatedScripts() const;  // evaluateJavaScript texts, in order

    // Scripts starting with `prefix` answer `reply` (the latest matching rule wins); a function
    // may decide instead (nothing: fall through to the rules).
    void onScript(std::string prefix, ScriptReply reply);
    void setScriptResponder(std::function<std::optional<ScriptReply>(const std::string& script)> responder);

    // Drives the pending navigation (each returns false when there is none in that phase).
    bool simulateCommit(std::optional<std::string> title = std::nullopt) {  // document start scripts run
        return view_.commitPending(std::move(title));
    }
    bool simulateProgress(double progress) { return view_.setProgress(progress); }
    bool simulateFinish() { return view_.finishPending(); }  // document end scripts run
    bool simulateFailProvisional(const WebError& error) { return view_.failPendingProvisional(error); }
    bool simulateFail(const WebError& error) { return view_.failPending(error); }  // after commit
    // The page navigates itself (a link, `location =`): the delegate decides, then the navigation
    // starts as the view's own does.
    void simulatePageNavigation(const std::string& url, NavigationType type = NavigationType::LinkActivated) {
        view_.pageNavigation(url, type, [](bool) {});
    }
    void simulateContentProcessTermination() { view_.contentProcessTerminated(); }
    // Commit and finish the pending navigation in one go.
    bool simulateLoadFinished() { return simulateCommit() && simulateFinish(); }

    // A message from the page. Dropped (false) when no handler has the name or the body is not
    // JSON-representable. A page posts only once its document exists: while the navigation is
    // provisional the message waits for the commit (after the document-start scripts).
    bool simulateScriptMessage(const std::string& name, const Json& body) {
        return view_.post(name, body, std::nullopt);
    }
    // The same from a given frame: a sub-frame (mainFrame false) or a page of another address
    // (the frame's `url`), as an embedded or foreign page would post it.
    bool simulateScriptMessage(const std::string& name, const Json& body, const FrameInfo& frame) {
        return view_.post(name, body, frame);
    }
    // The same with the body given as JSON text (refused when it does not parse).
    bool simulateScriptMessageText(const std::string& name, std::string_view bodyJson);

    // An alert from the page, shown through the UI delegate. The returned flag turns true when
    // the completion has been called.
    std::shared_ptr<const bool> simulateAlert(const std::string& message);
    int uncompletedAlerts() const { return view_.uncompletedAlerts(); }

    // ---- PageEngine ------------------------------------------------------------------------------
    void loadAsked(const std::string& url) override { journal_.push_back({EntryKind::Load, url}); }
    void navigate(const Navigation&) override {}  // the test drives it
    void reload(const Navigation&) override {}
    void goInHistory(const Navigation&, int) override {}
    void stop() override {}
    void userScriptsDue(UserScriptInjectionTime when) override;
    void evaluate(const std::string& script, ScriptCompletion completion) override;
    // From the main frame at the view's address.
    void postMessage(const std::string& name, const Json& body, std::function<void(OpStatus)> done) override;
    void delivering(const std::string& name, const Json& body) override;
    bool touch(TouchPhase, Point) override { return false; }
    void insertText(const std::string& text, std::function<void(OpStatus)> done) override;
    void resize() override {}
    void draw(Canvas& canvas, const Rect& bounds) const override;
    OpStatus takeFreshFrame(double) override { return OpStatus::success(); }  // it draws what it holds

private:
    std::optional<ScriptReply> replyFor(const std::string& script) const;

    PageEvents& view_;
    std::vector<Entry> journal_;
    std::vector<std::pair<std::string, ScriptReply>> scriptRules_;
    std::function<std::optional<ScriptReply>(const std::string&)> scriptResponder_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // a weak copy tells whether the page is gone
};

}  // namespace platform
