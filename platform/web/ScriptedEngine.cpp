/*
 * Plays a page without loading or running anything: what the app asks is written to one journal in
 * order, and scripts are answered by a responder or by prefix rules set beforehand. Messages and
 * alerts go back through the view's PageEvents, and the view decides whether a handler gets them.
 * Completions of scripts, posted messages and typing are put on the main run loop, so a caller
 * never gets its answer inside its own call.
 */
#include "platform/web/ScriptedEngine.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Canvas.h"

#include <algorithm>

namespace platform {

namespace {
constexpr std::string_view kTag = "WebView";
}  // namespace

// The reply scripted for a script: the responder first, then the latest matching rule.
std::optional<ScriptReply> ScriptedPage::replyFor(const std::string& script) const {
    std::optional<ScriptReply> reply;
    if (scriptResponder_) reply = scriptResponder_(script);
    // Runs from the newest rule to the oldest and stops at the first hit. With the rules "get" and
    // then "getTitle", the script "getTitle()" takes the second one; an empty prefix matches any
    // script.
    for (auto it = scriptRules_.rbegin(); !reply && it != scriptRules_.rend(); ++it) {
        if (script.compare(0, it->first.size(), it->first) == 0) reply = it->second;
    }
    return reply;
}

void ScriptedPage::userScriptsDue(UserScriptInjectionTime when) {
    for (const auto& s : view_.pageConfiguration().userContentController->userScripts()) {
        if (s.injectionTime != when) continue;
        journal_.push_back({EntryKind::UserScript, s.source});
        // A user script may post messages as it runs (its scripted reply says which).
        auto reply = replyFor(s.source);
        if (reply) {
            // Delivered at once, not posted: the document-start scripts run inside the view's
            // commit, and their messages must come before those that waited for it. The reply's
            // result and error have no receiver here.
            for (auto& [name, body] : reply->postsMessages) view_.deliverNow(name, body);
        }
    }
}

void ScriptedPage::evaluate(const std::string& script, ScriptCompletion completion) {
    journal_.push_back({EntryKind::Script, script});
    // With no matching rule the reply is empty, so the completion gets neither a result nor an
    // error.
    ScriptReply r = replyFor(script).value_or(ScriptReply{});
    if (r.result && !isJsonRepresentable(*r.result)) {
        r.result.reset();
        r.error = WebError{kWKErrorDomain, kWKErrorJavaScriptResultTypeIsUnsupported,
                           Json{{kNSLocalizedDescriptionKey,
                                 "JavaScript execution returned a result of an unsupported type"}}};
    }
    // An error wins over a result, so the completion never sees both.
    if (r.error) r.result.reset();
    // The weak copy expires with the page, so the posted task touches the view only while the page
    // exists; the completion runs either way.
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive, r = std::move(r), completion = std::move(completion)] {
        // Messages the script posted arrive before its completion, as on a page.
        if (!alive.expired()) {
            for (const auto& [name, body] : r.postsMessages) view_.deliverNow(name, body);
        }
        if (completion) completion(r.result, r.error);
    });
}

void ScriptedPage::postMessage(const std::string& name, const Json& body,
                               std::function<void(OpStatus)> done) {
    // The view takes the message before this returns; only the report is posted. Success also
    // covers a message that is still waiting for the commit.
    const bool posted = view_.post(name, body, FrameInfo{true, view_.committedUrl().value_or("")});
    if (done)
        RunLoop::main().post([done, posted, name] {
            done(posted ? OpStatus::success()
                        : OpStatus::failure("the page has no handler \"" + name + "\""));
        });
}

void ScriptedPage::delivering(const std::string& name, const Json& body) {
    // The view calls this after it has found a handler, so messages without one leave no entry.
    journal_.push_back({EntryKind::Message, name + " " + dumpJson(body)});
}

void ScriptedPage::insertText(const std::string&, std::function<void(OpStatus)> done) {
    RunLoop::main().post([done] { done(OpStatus::failure("a scripted page takes no typing")); });
}

void ScriptedPage::onScript(std::string prefix, ScriptReply reply) {
    scriptRules_.emplace_back(std::move(prefix), std::move(reply));
}

void ScriptedPage::setScriptResponder(
    std::function<std::optional<ScriptReply>(const std::string&)> responder) {
    scriptResponder_ = std::move(responder);
}

std::vector<std::string> ScriptedPage::loads() const {
    std::vector<std::string> out;
    for (const auto& e : journal_) {
        if (e.kind == EntryKind::Load) out.push_back(e.text);
    }
    return out;
}

std::vector<std::string> ScriptedPage::evaluatedScripts() const {
    std::vector<std::string> out;
    for (const auto& e : journal_) {
        if (e.kind == EntryKind::Script) out.push_back(e.text);
    }
    return out;
}

bool ScriptedPage::simulateScriptMessageText(const std::string& name, std::string_view bodyJson) {
    auto parsed = parseJson(bodyJson, JsonParseOptions{});
    if (!parsed) {
        logWarn(kTag, "script message to \"{}\" refused: body is not JSON", name);
        return false;
    }
    return simulateScriptMessage(name, parsed.value());
}

std::shared_ptr<const bool> ScriptedPage::simulateAlert(const std::string& message) {
    return view_.runAlert(message, FrameInfo{true, view_.committedUrl().value_or("")}, nullptr);
}

void ScriptedPage::draw(Canvas& canvas, const Rect& b) const {
    const auto* pending = view_.pending();
    // The committed address comes before the pending one, so during a later load the old page's
    // address stays until the commit.
    const std::string address =
        view_.committedUrl().value_or(pending ? pending->navigation.url : std::string());
    if (address.empty()) return;  // nothing asked for yet: a blank view
    const Font small = Font::systemFont(11);
    const Font large = Font::boldSystemFont(16);
    const Color grey{0.55, 0.55, 0.55, 1};
    const double inset = 12;
    // A third of the way down, but at most 120: a view 300 high starts its text at 100, one 600
    // high at 120.
    const double top = std::min(b.height() / 3, 120.0);
    canvas.drawText(address, {inset, top, b.width() - 2 * inset, 60}, small, grey,
                    HorizontalAlignment::Center, 4, LineBreakMode::CharWrap);
    const auto& title = view_.committedTitle();
    if (title && !title->empty())
        canvas.drawText(*title, {inset, top + 66, b.width() - 2 * inset, 44}, large, Color{0.2, 0.2, 0.2, 1},
                        HorizontalAlignment::Center, 2);
}

}  // namespace platform
