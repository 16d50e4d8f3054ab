#include "tools/orvi-app/WalkScreen.h"

#include "platform/core/Log.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebViewTesting.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <functional>

namespace orvi::app {

namespace walk {

using platform::View;

// ---- Finding what shows ---------------------------------------------------------------------

namespace {

std::optional<std::string> textOf(const View& v) {
    if (auto* b = dynamic_cast<const platform::Button*>(&v)) {
        if (auto a = b->currentAttributedTitle()) return a->string();
        return b->currentTitle();
    }
    if (auto* l = dynamic_cast<const platform::Label*>(&v)) {
        if (!l->text().empty()) return l->text();
        auto a = l->attributedText().string();
        return a.empty() ? std::nullopt : std::optional(a);
    }
    if (auto* f = dynamic_cast<const platform::TextField*>(&v)) {
        if (f->text().empty()) return f->placeholder();
        if (!f->isSecureTextEntry()) return f->text();
        // A secure field shows a dot for each character, never its text.
        std::string dots;
        for (unsigned char c : f->text())
            if ((c & 0xC0) != 0x80) dots += "•";
        return dots;
    }
    if (auto* t = dynamic_cast<const platform::TextView*>(&v)) return t->text();
    return std::nullopt;
}

bool visible(const View& v) {
    const View* window = nullptr;
    for (const View* p = &v; p; p = p->superviewPtr()) {
        if (p->isHidden() || p->alpha() < 0.01) return false;
        window = p;
    }
    if (!dynamic_cast<const platform::Window*>(window)) return false;
    platform::Rect r = v.convertRectTo(v.bounds(), window);
    platform::Rect w = window->bounds();
    return r.maxX() > w.minX() && r.minX() < w.maxX() && r.maxY() > w.minY() && r.minY() < w.maxY();
}

}  // namespace

// Every visible view of the application's windows, back to front. Each window is laid out first,
// as the screen's next frame would be: a view added since the last layout (a HUD shown by a reply,
// a label of an empty list) has no place on screen before it.
std::vector<std::shared_ptr<View>> visibleViews() {
    std::vector<std::shared_ptr<View>> out;
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        if (v->isHidden() || v->alpha() < 0.01) return;
        if (visible(*v)) out.push_back(v);
        for (const auto& s : v->subviews()) walk(s);
    };
    for (const auto& w : platform::Application::shared().windows())
        if (!w->isHidden()) {
            w->layoutIfNeeded();
            walk(w);
        }
    return out;
}

// The front-most web view on screen whose page the engine runs (chromium), or null.
std::shared_ptr<platform::WebView> frontPage(const std::vector<std::shared_ptr<View>>& views) {
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (auto web = std::dynamic_pointer_cast<platform::WebView>(*it))
            return scripted(web) ? nullptr : web;
    return nullptr;
}

namespace {

bool holdsSecret(const View& v) {
    auto* field = dynamic_cast<const platform::TextField*>(&v);
    auto* textView = dynamic_cast<const platform::TextView*>(&v);
    if (field && field->text().empty()) return false;  // its placeholder
    if (field && field->isSecureTextEntry()) return true;
    return (field || textView) && platform::Log::isSecretKey(v.identifier());
}

bool coveredWhole(const std::vector<std::shared_ptr<View>>& views, size_t index);

}  // namespace

std::vector<Shown> whatShows() {
    std::vector<Shown> out;
    const auto views = visibleViews();
    const auto page = frontPage(views);
    for (size_t i = 0; i < views.size(); ++i) {
        const auto& v = views[i];
        if (auto t = textOf(*v); t && !t->empty()) out.push_back({*t, v, holdsSecret(*v)});
        // The front-most page's text, a line each, where its view lies (none while it loads, nor
        // while a screen in front covers it whole).
        if (v == page && !coveredWhole(views, i))
            for (auto& line : platform::pageTextNow(*page)) out.push_back({std::move(line), page});
    }
    for (const auto& alert : platform::AlertView::visibleAlertViews()) {
        if (!alert->title().empty()) out.push_back({alert->title(), alert});
        if (!alert->message().empty()) out.push_back({alert->message(), alert});
        for (const auto& b : alert->buttonTitles()) out.push_back({b, alert});
    }
    return out;
}

bool shownBefore(const Shown& shown, const std::vector<Shown>& before) {
    return std::any_of(before.begin(), before.end(), [&](const Shown& b) {
        return b.text == shown.text && !b.owner.owner_before(shown.owner) &&
               !shown.owner.owner_before(b.owner);
    });
}

void keepShowing(std::vector<Shown>& before, const std::vector<Shown>& now) {
    std::erase_if(before, [&](const Shown& b) { return !shownBefore(b, now); });
}

namespace {

// Whether an opaque view in front of views[index] (later in the list, not inside it) covers it
// whole, as a presented screen covers the one under it.
bool coveredWhole(const std::vector<std::shared_ptr<View>>& views, size_t index) {
    View& v = *views[index];
    const View* window = v.rootView();
    const platform::Rect r = v.convertRectTo(v.bounds(), window);
    for (size_t i = index + 1; i < views.size(); ++i) {
        View& w = *views[i];
        const auto& colour = w.backgroundColor();
        if (!colour || colour->a < 0.99 || w.alpha() < 0.99) continue;
        bool inside = false;
        for (const View* p = &w; p && !inside; p = p->superviewPtr()) inside = p == &v;
        if (inside) continue;
        const platform::Rect c = w.convertRectTo(w.bounds(), w.rootView());
        if (c.minX() <= r.minX() && c.minY() <= r.minY() && c.maxX() >= r.maxX() && c.maxY() >= r.maxY())
            return true;
    }
    return false;
}

}  // namespace

// What a walk can name on screen, front-most first: the alerts' texts, then each view that shows a
// text or has an id a step can use (a control, a text input, a view with a gesture; a control's
// tag stands for a missing id), as `#id "text"`, `#id` or `"text"`, leaving out what an opaque view in front
// covers whole. Secrets are masked as in whatShows.
std::vector<std::string> nameableEntries() {
    std::vector<std::string> out;
    auto add = [&](std::string entry) {
        if (out.empty() || out.back() != entry) out.push_back(std::move(entry));
    };
    auto alerts = platform::AlertView::visibleAlertViews();
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        if (!(*it)->title().empty()) add(fmt::format("\"{}\"", platform::Log::redact((*it)->title())));
        if (!(*it)->message().empty()) add(fmt::format("\"{}\"", platform::Log::redact((*it)->message())));
        for (const auto& b : (*it)->buttonTitles()) add(fmt::format("\"{}\"", platform::Log::redact(b)));
    }
    const auto views = visibleViews();
    const auto page = frontPage(views);
    for (size_t i = views.size(); i-- > 0;) {
        const View& v = *views[i];
        if (views[i] == page && !coveredWhole(views, i))
            for (const auto& line : platform::pageTextNow(*page))
                add(fmt::format("page \"{}\"", platform::Log::redact(line)));
        auto text = textOf(v);
        if (text && text->empty()) text.reset();
        const bool usable = dynamic_cast<const platform::Control*>(&v) ||
                            dynamic_cast<const platform::TextField*>(&v) ||
                            dynamic_cast<const platform::TextView*>(&v) || !v.gestureRecognizers().empty();
        // An id, else a control's tag (a step names it `#TAG`).
        const std::string id = !v.identifier().empty()  ? v.identifier()
                               : usable && v.tag() != 0 ? std::to_string(v.tag())
                                                        : std::string();
        const bool named = !id.empty() && (usable || text);
        if ((!text && !named) || coveredWhole(views, i)) continue;
        std::string entry = named ? "#" + id : std::string();
        if (text)
            entry +=
                (entry.empty() ? "" : " ") +
                fmt::format("\"{}\"", holdsSecret(v) ? std::string("***") : platform::Log::redact(*text));
        add(std::move(entry));
    }
    return out;
}

std::string listShown() {
    const auto entries = nameableEntries();
    std::string out;
    for (size_t i = 0; i < entries.size() && i < 16; ++i) out += (out.empty() ? "" : ", ") + entries[i];
    if (entries.size() > 16) out += ", …";
    return out.empty() ? "no text shows" : "showing " + out;
}

namespace {

bool matchesId(const View& v, const std::string& id) {
    if (v.identifier() == id) return true;
    int64_t tag = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), tag);
    return ec == std::errc() && end == id.data() + id.size() && v.tag() == tag;
}

// ---- Covered ----------------------------------------------------------------------------------
// What would take a finger's touch aimed at `target` at `local` (its own coordinates) instead of
// it: an alert view on screen, or a message or spinner lying on top of it (a progress HUD, which
// swallows touches, an activity indicator, a spinner). Ok when the touch reaches the target,
// a view inside it, or one of its ancestors (a row under its caption); another plain view on top
// (a transparent button over its label) takes the touch as the target's stand-in.

std::string describeCover(const View& v) {
    if (auto* hud = dynamic_cast<const platform::ProgressHUD*>(&v)) {
        std::string text = hud->labelText();
        if (!hud->detailsText().empty()) text += (text.empty() ? "" : " ") + hud->detailsText();
        text = platform::Log::redact(text);
        if (hud->mode() == platform::ProgressHUDMode::Text) return fmt::format("the message \"{}\"", text);
        return text.empty() ? "a spinner" : fmt::format("a spinner \"{}\"", text);
    }
    return "a spinner";
}

// The message or spinner lying over `target` at `local` that takes the touch (alerts aside), or null.
std::shared_ptr<const View> coverOver(View& target, platform::Point local) {
    View* root = target.rootView();
    if (!root) return nullptr;
    auto hit = root->hitTest(target.convertPointTo(local, nullptr));
    if (!hit) return nullptr;
    for (const View* v = hit.get(); v; v = v->superviewPtr())
        if (v == &target) return nullptr;
    for (const View* v = &target; v; v = v->superviewPtr())
        if (v == hit.get()) return nullptr;
    for (const View* v = hit.get(); v; v = v->superviewPtr())
        if (dynamic_cast<const platform::ProgressHUD*>(v) ||
            dynamic_cast<const platform::ActivityIndicator*>(v) ||
            dynamic_cast<const platform::MaterialDesignSpinner*>(v))
            return v->shared_from_this();
    return nullptr;
}

// A message that hides by itself: a HUD that shows only text (the app's "充值成功", "报名成功"),
// as the app shows each for a couple of seconds.
bool passing(const View& cover) {
    auto* hud = dynamic_cast<const platform::ProgressHUD*>(&cover);
    return hud && hud->mode() == platform::ProgressHUDMode::Text;
}

}  // namespace

platform::OpStatus coveredBy(View& target, platform::Point local) {
    auto alerts = platform::AlertView::visibleAlertViews();
    if (!alerts.empty())
        return platform::OpStatus::failure(
            fmt::format("covered by the alert \"{}\"",
                        platform::Log::redact(alerts.back()->title().empty() ? alerts.back()->message()
                                                                             : alerts.back()->title())));
    if (auto cover = coverOver(target, local))
        return platform::OpStatus::failure("covered by " + describeCover(*cover));
    return platform::OpStatus::success();
}

platform::OpStatus reachable(View& target, platform::Point local, WalkClock& clock, double bound) {
    const auto passingOver = [&] {
        if (!platform::AlertView::visibleAlertViews().empty()) return false;
        auto cover = coverOver(target, local);
        return cover && passing(*cover);
    };
    if (passingOver() && !clock.waitUntil([&] { return !passingOver(); }, bound, true))
        return platform::OpStatus::failure(
            fmt::format("{}, which did not go within {} s", coveredBy(target, local).text(), bound));
    return coveredBy(target, local);
}

bool messageShows(const std::string& text) {
    for (const auto& view : visibleViews())
        if (auto* hud = dynamic_cast<const platform::ProgressHUD*>(view.get());
            hud && (hud->labelText().find(text) != std::string::npos ||
                    hud->detailsText().find(text) != std::string::npos))
            return true;
    return false;
}

std::shared_ptr<platform::AlertView> alertWithButton(const std::string& title, int64_t& index) {
    auto alerts = platform::AlertView::visibleAlertViews();
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        const auto& titles = (*it)->buttonTitles();
        for (size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title) {
                index = static_cast<int64_t>(i);
                return *it;
            }
    }
    return nullptr;
}

// ---- Screens --------------------------------------------------------------------------------

std::shared_ptr<platform::ViewController> topController() {
    auto window = platform::Window::keyWindow();
    auto vc = window ? window->rootViewController() : nullptr;
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

std::shared_ptr<platform::NavigationController> currentNavigation() {
    auto vc = topController();
    if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(vc))
        vc = tabs->selectedViewController();
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(vc)) return nav;
    return vc ? vc->navigationController() : nullptr;
}

std::shared_ptr<platform::WebView> frontPage() {
    return frontPage(visibleViews());
}

// The shown texts with Chinese (wide) characters in them, but for those that contain one of the
// `allowed` texts ("A | B | C": data such as names, or texts that stay Chinese in every language).
std::vector<std::string> chineseTextsShown(const std::string& allowed) {
    std::vector<std::string> allow;
    for (size_t at = 0; at <= allowed.size();) {
        size_t bar = allowed.find(" | ", at);
        if (bar == std::string::npos) bar = allowed.size();
        if (bar > at) allow.push_back(allowed.substr(at, bar - at));
        at = bar + 3;
    }
    std::vector<std::string> out;
    for (const auto& text : shownTexts()) {
        const auto chars = platform::decodeUtf8(text);
        if (std::none_of(chars.begin(), chars.end(), [](char32_t c) { return platform::isWideCharacter(c); }))
            continue;
        if (std::any_of(allow.begin(), allow.end(),
                        [&](const std::string& a) { return text.find(a) != std::string::npos; }))
            continue;
        out.push_back(text);
    }
    return out;
}

}  // namespace walk

using namespace walk;
using platform::View;

// ---- Finders --------------------------------------------------------------------------------

std::shared_ptr<View> findTarget(const std::string& target) {
    auto views = visibleViews();
    if (target.size() > 1 && target[0] == '#') {
        const std::string id = target.substr(1);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            if (matchesId(**it, id)) return *it;
        return nullptr;
    }
    std::shared_ptr<View> partial;
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        auto t = textOf(**it);
        if (!t) continue;
        if (*t == target) return *it;
        if (!partial && t->find(target) != std::string::npos) partial = *it;
    }
    return partial;
}

bool textShows(const std::string& text) {
    for (const auto& t : shownTexts())
        if (t.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (auto& s : whatShows())
        if (out.empty() || out.back() != s.text) out.push_back(std::move(s.text));
    return out;
}

}  // namespace orvi::app
