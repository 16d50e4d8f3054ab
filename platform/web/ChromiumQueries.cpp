#include "platform/storage/UserDefaults.h"
#include "platform/web/ChromiumInternal.h"

#include <string>
#include <vector>

// What a page shows, asked now (a walk's checks of a page), and the app's language for the page's
// loads.

namespace platform {

namespace {

// The text of the page as rendered (hidden elements left out), a trimmed line each; null before
// the document has loaded.
constexpr const char* kPageText = R"JS((() => {
  if (document.readyState !== 'complete' || !document.body) return null;
  return document.body.innerText.split('\n').map((s) => s.trim()).filter((s) => s.length > 0);
})())JS";

// The frame of the innermost element showing the text (as a tap finds it), or of the element of
// the id for "#id", in the viewport.
constexpr const char* kElementFrame = R"JS(((text, find, inView) => {
  const best = (text.startsWith('#') ? document.getElementById(text.slice(1)) : null) || find(text);
  if (!best) return null;
  const r = best.getBoundingClientRect();
  return inView({x: r.left, y: r.top, width: r.width, height: r.height});
}))JS";

// The value of a script in the page's main frame, waited for on the main thread.
std::optional<Json> evaluateNow(ChromiumPage::State& state, const std::string& script, double seconds) {
    if (!state.live() || state.alertOpen) return std::nullopt;
    auto reply = chromium_detail::Browser::shared().sendAndWait(
        "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}}, state.sessionId, seconds);
    if (!reply || !reply->contains("result")) return std::nullopt;
    const Json& r = (*reply)["result"];
    if (r.contains("exceptionDetails")) return std::nullopt;
    const Json value = r.value("result", Json::object());
    if (!value.contains("value")) return std::nullopt;
    return value["value"];
}

// The app's language (the user default "appLanguage"); the app's own texts are Chinese without one.
std::string appLanguage() {
    auto language = UserDefaults::standardUserDefaults().stringForKey("appLanguage");
    return language && !language->empty() ? *language : std::string("zh-Hans");
}

}  // namespace

std::vector<std::string> ChromiumPage::textNow(double seconds) {
    std::vector<std::string> out;
    if (!state_ || view_.isLoading()) return out;
    auto value = evaluateNow(*state_, kPageText, seconds);
    if (!value || !value->is_array()) return out;
    for (const auto& line : *value)
        if (line.is_string()) out.push_back(line.get<std::string>());
    return out;
}

std::optional<Rect> ChromiumPage::elementFrameNow(const std::string& text, double seconds) {
    if (!state_ || view_.isLoading()) return std::nullopt;
    auto value = evaluateNow(*state_,
                             fmt::format("{}({}, {}, {})", kElementFrame, dumpJson(Json(text)),
                                         chromium_detail::kInnermostShowing, chromium_detail::kInView),
                             seconds);
    if (!value || !value->is_object()) return std::nullopt;
    for (const char* key : {"x", "y", "width", "height"})
        if (!(*value)[key].is_number()) return std::nullopt;
    return Rect{(*value)["x"].get<double>(), (*value)["y"].get<double>(), (*value)["width"].get<double>(),
                (*value)["height"].get<double>()};
}

std::optional<PageLoadTimeout> ChromiumPage::loadTimedOut() const {
    return state_ ? state_->loadTimedOut : std::nullopt;
}

// The language goes as the page's Accept-Language and navigator.language, as a phone's engine
// sends the device's languages.
Json ChromiumPage::State::userAgentOverride() {
    language = appLanguage();
    return {{"userAgent", ChromiumTunables::current().userAgent}, {"acceptLanguage", language}};
}

// Before a load of the view's: the language again when the app's has changed since.
void ChromiumPage::State::syncLanguage() {
    if (!live() || appLanguage() == language) return;
    chromium_detail::Browser::shared().send("Emulation.setUserAgentOverride", userAgentOverride(), sessionId);
}

}  // namespace platform
