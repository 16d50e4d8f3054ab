#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumInternal.h"

#include <chrono>
#include <mutex>

// Input: the events a page is sent, each in flight until the browser answers that the page's
// renderer has handled it.

namespace platform::chromium_detail {

void Browser::sendInput(Json params, const std::string& session) {
    if (pid_ <= 0) return;
    const uint64_t id = nextId_++;
    {
        std::lock_guard lock(syncMu_);
        inputsInFlight_[id] = session;
    }
    // What the event makes the page do (a click's message) comes before the answer.
    replies_[id] = [work = realWork()](const Json&) {};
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

bool Browser::waitForInput(const std::string& session, double seconds) {
    std::unique_lock lock(syncMu_);
    return syncCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        for (const auto& [id, s] : inputsInFlight_)
            if (s == session) return false;
        return true;
    });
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

void ChromiumPage::mouse(const std::string& type, Point at) {
    if (!state_->live()) return;
    if (type == "mousePressed") state_->buttonDown = true;
    if (type == "mouseReleased") state_->buttonDown = false;
    chromium_detail::Browser::shared().sendInput({{"type", type},
                                                  {"x", at.x},
                                                  {"y", at.y},
                                                  {"button", type == "mouseMoved" ? "none" : "left"},
                                                  {"buttons", state_->buttonDown ? 1 : 0},
                                                  {"clickCount", 1}},
                                                 state_->sessionId);
}

void ChromiumPage::insertText(const std::string& text, std::function<void(bool)> done) {
    if (!state_->live()) {
        RunLoop::main().post([done] { done(false); });
        return;
    }
    // The browser answers once the renderer has taken the text in, so what comes after the answer
    // (a tap on the page's button, an evaluate) sees it in the field.
    chromium_detail::Browser::shared().send("Input.insertText", {{"text", text}}, state_->sessionId,
                                            [done](const Json& reply) { done(!reply.contains("error")); });
}

}  // namespace platform
