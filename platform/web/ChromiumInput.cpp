#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumInternal.h"

#include <chrono>
#include <mutex>

// Input: the events a page is sent, each in flight until the browser answers that the page's
// renderer has handled it; a tap aimed at an element of the page and the watch that tells whether
// that element received the click.

namespace platform::chromium_detail {

void Browser::sendInput(Json params, const std::string& session) {
    if (pid_ <= 0) return;
    const uint64_t id = nextId_++;
    // What the event makes the page do (a click's message) comes before the answer; what waited
    // for the event goes after it.
    replies_[id] = [work = realWork(), session](const Json&) { Browser::shared().releaseHeld(session); };
    if (auto it = held_.find(session); it != held_.end()) {
        it->second.push_back({id, std::string(), std::move(params)});
        return;
    }
    writeInput(id, std::move(params), session);
}

void Browser::writeInput(uint64_t id, Json params, const std::string& session) {
    {
        std::lock_guard lock(syncMu_);
        inputsInFlight_[id] = session;
    }
    Json message = {{"id", id},
                    {"method", "Input.dispatchMouseEvent"},
                    {"params", std::move(params)},
                    {"sessionId", session}};
    if (!writeAll(dumpJson(message) + std::string(1, '\0'))) {
        {
            std::lock_guard lock(syncMu_);
            inputsInFlight_.erase(id);
        }
        const uint64_t generation = generation_;
        RunLoop::main().post(
            [generation] { Browser::shared().died(generation, "the browser takes no commands"); });
    }
}

bool Browser::inputInFlightLocked(const std::string& session) const {
    for (const auto& [id, s] : inputsInFlight_)
        if (s == session) return true;
    return false;
}

bool Browser::inputInFlight(const std::string& session) {
    std::lock_guard lock(syncMu_);
    return inputInFlightLocked(session);
}

void Browser::releaseHeld(const std::string& session) {
    auto it = held_.find(session);
    if (it == held_.end()) return;
    auto& queue = it->second;
    while (!queue.empty()) {
        if (!queue.front().method.empty() && inputInFlight(session)) return;
        Held next = std::move(queue.front());
        queue.pop_front();
        if (next.method.empty())
            writeInput(next.id, std::move(next.params), session);
        else
            writeCommand(next.id, next.method, std::move(next.params), session);
    }
    held_.erase(it);
}

void Browser::dropHeld(const std::string& session) {
    auto it = held_.find(session);
    if (it == held_.end()) return;
    const auto queue = std::move(it->second);
    held_.erase(it);
    const Json gone = {{"error", {{"code", -32000}, {"message", "the page is gone"}}}};
    for (const auto& held : queue) {
        auto reply = replies_.find(held.id);
        if (reply == replies_.end()) continue;
        RunLoop::main().post([r = std::move(reply->second), gone] { r(gone); });
        replies_.erase(reply);
    }
}

bool Browser::waitForInput(const std::string& session, double seconds) {
    std::unique_lock lock(syncMu_);
    return syncCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return !inputInFlightLocked(session); });
}

// On the reader thread: the answer to an input event settles it.
void Browser::settleInput(const Json& message) {
    std::lock_guard lock(syncMu_);
    if (inputsInFlight_.empty()) return;
    if (auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
        if (inputsInFlight_.erase(id->get<uint64_t>())) syncCv_.notify_all();
    }
}

}  // namespace platform::chromium_detail

namespace platform {

bool ChromiumPage::touch(TouchPhase phase, Point at) {
    if (!state_) return false;  // no page yet: the view passes the touch on
    switch (phase) {
        case TouchPhase::Began:
            mouse("mouseMoved", at);
            mouse("mousePressed", at);
            break;
        case TouchPhase::Moved:
            mouse("mouseMoved", at);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            mouse("mouseReleased", at);
            break;
        case TouchPhase::Stationary:
            break;
    }
    return true;
}

void ChromiumPage::mouse(const std::string& type, Point at) {
    if (!state_->live()) return;
    // A view that took its size just before the touch: the page takes it first, or the touch would
    // go to a page still in its window of no size, and be lost.
    state_->applyNewMetrics();
    if (type == "mousePressed") state_->buttonDown = true;
    if (type == "mouseReleased") state_->buttonDown = false;
    chromium_detail::Browser::shared().sendInput({{"type", type},
                                                  {"x", at.x / state_->pageScale},
                                                  {"y", at.y / state_->pageScale},
                                                  {"button", type == "mouseMoved" ? "none" : "left"},
                                                  {"buttons", state_->buttonDown ? 1 : 0},
                                                  {"clickCount", 1}},
                                                 state_->sessionId);
}

void ChromiumPage::insertText(const std::string& text, std::function<void(OpStatus)> done) {
    if (!state_ || !state_->live()) {
        RunLoop::main().post([done] { done(OpStatus::failure("the page is not open")); });
        return;
    }
    // The browser answers once the renderer has taken the text in, so what comes after the answer
    // (a tap on the page's button, an evaluate) sees it in the field.
    chromium_detail::Browser::shared().send(
        "Input.insertText", {{"text", text}}, state_->sessionId, [done](const Json& reply) {
            done(reply.contains("error") ? OpStatus::failure("the page did not take the text")
                                         : OpStatus::success());
        });
}

namespace {

// The innermost element showing the text (the last in document order with a box), scrolled into
// view; whether it or an ancestor is disabled, and what lies on top at its centre. A tap ready to
// go arms a watch on the page's next click (one at a time), which reports through the binding.
constexpr const char* kAimTap = R"JS(((text, token, binding, find, inView) => {
  const describe = (e) => {
    if (!e || !e.tagName) return 'nothing';
    let d = e.tagName.toLowerCase();
    if (e.id) d += '#' + e.id;
    else if (typeof e.className === 'string' && e.className.trim())
      d += '.' + e.className.trim().split(/\s+/)[0];
    const t = ((e.innerText !== undefined ? e.innerText : e.textContent) || '').trim().replace(/\s+/g, ' ');
    if (t) d += ' "' + (t.length > 30 ? t.slice(0, 30) + '…' : t) + '"';
    return d;
  };
  const best = find(text);
  if (!best) return {state: 'absent'};
  best.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
  const r = best.getBoundingClientRect();
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  const at = inView({x, y});  // where a tap goes: the view's points
  const what = describe(best);
  for (let a = best; a; a = a.parentElement) {
    if (a.disabled === true || a.hasAttribute('disabled') || a.getAttribute('aria-disabled') === 'true')
      return {state: 'disabled', x: at.x, y: at.y, what, cover: a === best ? '' : describe(a)};
  }
  const top = document.elementFromPoint(x, y);
  if (!top || !(top === best || best.contains(top)))
    return {state: 'covered', x: at.x, y: at.y, what, cover: describe(top)};
  const seen = globalThis[binding];
  if (typeof seen !== 'function') return {state: 'absent'};
  if (window.__orviTapWatch) window.removeEventListener('click', window.__orviTapWatch, true);
  const watch = (e) => {
    window.removeEventListener('click', watch, true);
    window.__orviTapWatch = null;
    const hit = best.isConnected && (e.target === best || best.contains(e.target));
    seen(JSON.stringify({token, hit, what: describe(e.target)}));
  };
  window.__orviTapWatch = watch;
  window.addEventListener('click', watch, true);
  return {state: 'ready', x: at.x, y: at.y, what};
}))JS";

}  // namespace

void ChromiumPage::State::tapSeen(const Json& params) {
    auto parsed =
        parseJson(params.value("payload", ""), JsonParseOptions{.allowFragments = false, .logErrors = false});
    if (!parsed || !parsed.value().is_object() || !parsed.value()["token"].is_string()) return;
    tapsSeen[parsed.value()["token"].get<std::string>()] = parsed.value();
}

// The innermost element showing the text, scrolled into view, and its centre.
void ChromiumPage::findText(const std::string& text, std::function<void(std::optional<Point>)> done) {
    if (!state_) {
        RunLoop::main().post([done] { done(std::nullopt); });
        return;
    }
    const std::string script = fmt::format(
        "(() => {{ const best = {}({}); if (!best) return null; "
        "best.scrollIntoView({{block: 'center', inline: 'center'}}); const r = best.getBoundingClientRect(); "
        "return {}({{x: r.left + r.width / 2, y: r.top + r.height / 2}}); }})()",
        chromium_detail::kInnermostShowing, dumpJson(Json(text)), chromium_detail::kInView);
    evaluate(script, [done](const std::optional<Json>& r, const std::optional<WebError>&) {
        if (!r || !r->is_object() || !(*r)["x"].is_number() || !(*r)["y"].is_number())
            return done(std::nullopt);
        done(Point{(*r)["x"].get<double>(), (*r)["y"].get<double>()});
    });
}

void ChromiumPage::aimTap(const std::string& text, std::function<void(PageTapAim)> done) {
    if (!state_) {
        RunLoop::main().post([done] { done(PageTapAim{}); });
        return;
    }
    const std::string token = std::to_string(state_->nextTapToken++);
    const std::string script =
        fmt::format("{}({}, {}, {}, {}, {})", kAimTap, dumpJson(Json(text)), dumpJson(Json(token)),
                    dumpJson(Json(chromium_detail::kTapBinding)), chromium_detail::kInnermostShowing,
                    chromium_detail::kInView);
    evaluate(script, [done, token](const std::optional<Json>& r, const std::optional<WebError>&) {
        PageTapAim aim;
        if (!r || !r->is_object()) return done(aim);
        const std::string state = r->value("state", "");
        aim.what = r->value("what", "");
        aim.cover = r->value("cover", "");
        if (r->contains("x") && (*r)["x"].is_number() && r->contains("y") && (*r)["y"].is_number())
            aim.at = Point{(*r)["x"].get<double>(), (*r)["y"].get<double>()};
        aim.state = state == "ready"      ? PageTapAim::State::Ready
                    : state == "disabled" ? PageTapAim::State::Disabled
                    : state == "covered"  ? PageTapAim::State::Covered
                                          : PageTapAim::State::Absent;
        if (aim.state == PageTapAim::State::Ready) aim.token = token;
        done(aim);
    });
}

void ChromiumPage::confirmTap(const std::string& token, double seconds,
                              std::function<void(PageTapOutcome)> done) {
    auto state = state_;
    if (!state || !state->live()) {
        RunLoop::main().post([done] { done({false, "the page is gone"}); });
        return;
    }
    if (!chromium_detail::Browser::shared().waitForInput(state->sessionId, seconds)) {
        RunLoop::main().post([done, seconds] {
            done({false, fmt::format("the page did not take the tap within {} s", seconds)});
        });
        return;
    }
    // The watch reports from the renderer before the answer to a script evaluated after the input.
    std::weak_ptr<ChromiumPage::State> weak = state;
    evaluate("0", [weak, token, done](const std::optional<Json>&, const std::optional<WebError>&) {
        auto self = weak.lock();
        if (!self) return done({false, "the page is gone"});
        auto it = self->tapsSeen.find(token);
        if (it == self->tapsSeen.end()) return done({false, "no click reached the page"});
        const Json seen = it->second;
        self->tapsSeen.erase(it);
        if (seen.value("hit", false)) return done({true, {}});
        done({false, "the click reached " + seen.value("what", std::string("something else"))});
    });
}

}  // namespace platform
