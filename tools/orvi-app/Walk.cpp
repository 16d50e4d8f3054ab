#include "tools/orvi-app/Walk.h"

#include "platform/av/CaptureAccess.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Store.h"
#include "platform/device/WeChat.h"
#include "platform/json/Json.h"
#include "platform/net/Reachability.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/QRScannerViewController.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "tools/orvi-app/AppHost.h"
#include "tools/orvi-app/AppRegistry.h"
#include "tools/orvi-app/WalkClock.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <map>
#include <mutex>
#include <png.h>
#include <thread>
#include <utility>

namespace orvi::app {

namespace {

using platform::View;

// How many times slower than usual the app runs here: ORVI_CHECK_SLOWDOWN (the tests set it under
// a sanitizer), else 1. A wait's limit grows with it; what the walk checks does not change.
double checkSlowdown() {
    static const double factor = [] {
        const char* text = std::getenv("ORVI_CHECK_SLOWDOWN");
        const double value = text != nullptr ? std::atof(text) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return factor;
}

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// The first word of a text and the rest after it (trimmed).
std::pair<std::string, std::string> split(const std::string& s) {
    const auto blank = s.find_first_of(" \t");
    if (blank == std::string::npos) return {s, {}};
    return {s.substr(0, blank), trim(s.substr(blank))};
}

std::optional<double> number(const std::string& s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !(v >= 0) || v > 3600) return std::nullopt;
    return v;
}

// `wait-for [(already)] TEXT [S]`: the text, the seconds (the last word when it is a number and
// not alone) and whether the line is marked as a check of what may show already.
struct WaitArguments {
    std::string text;
    std::optional<double> seconds;
    bool already = false;
};

constexpr std::string_view kAlreadyMark = "(already)";

WaitArguments waitArguments(std::string rest) {
    WaitArguments out;
    if (rest.starts_with(kAlreadyMark) &&
        (rest.size() == kAlreadyMark.size() || rest[kAlreadyMark.size()] == ' ' ||
         rest[kAlreadyMark.size()] == '\t')) {
        out.already = true;
        rest = trim(rest.substr(kAlreadyMark.size()));
    }
    const auto blank = rest.find_last_of(" \t");
    out.text = rest;
    if (blank == std::string::npos) return out;
    if (auto s = number(rest.substr(blank + 1))) {
        out.text = trim(rest.substr(0, blank));
        out.seconds = s;
    }
    return out;
}

// Steps that look at the screen and change nothing; a `wait-for` waits for what the last other
// step changed.
bool looksOnly(const std::string& verb) {
    return verb == "wait-for" || verb == "wait-for-absent" || verb == "expect" || verb == "expect-absent" ||
           verb == "ids" || verb == "expect-colour" || verb == "expect-no-chinese";
}

// `tap-within S TARGET`: the seconds and the target; none when the line is not one.
std::optional<std::pair<double, std::string>> tapWithinArguments(const std::string& rest) {
    auto [seconds, target] = split(rest);
    auto s = number(seconds);
    if (!s || target.empty()) return std::nullopt;
    return std::pair{*s, target};
}

// `expect-colour TARGET DX DY RRGGBB`: the target, the point relative to its top-left and the colour.
struct ColourArguments {
    std::string target;
    double dx = 0, dy = 0;
    uint32_t rgb = 0;
};

std::optional<ColourArguments> colourArguments(const std::string& rest) {
    std::vector<std::string> words;
    std::string text = rest;
    for (int i = 0; i < 3; ++i) {
        const auto blank = text.find_last_of(" \t");
        if (blank == std::string::npos) return std::nullopt;
        words.push_back(text.substr(blank + 1));
        text = trim(text.substr(0, blank));
    }
    ColourArguments out;
    out.target = text;
    auto coordinate = [](const std::string& t, double& v) {
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size();
    };
    std::string colour = words[0];
    if (colour.starts_with('#')) colour.erase(0, 1);
    if (out.target.empty() || !coordinate(words[2], out.dx) || !coordinate(words[1], out.dy) ||
        colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    out.rgb = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
    return out;
}

// ---- Finding what shows ---------------------------------------------------------------------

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

// ---- What shows ------------------------------------------------------------------------------
// Each text on screen with what shows it (a view or an alert view), back to front, the alerts'
// texts last. The walk host prints these lists when a step fails: a secret (the text of a secure
// field or of a field whose id names one, D1) is printed as "***" and every other text masked as
// the logs mask it. A `wait-for` compares them with the list from before its step ran.

struct Shown {
    std::string text;
    std::weak_ptr<const void> owner;
    bool secret = false;
};

// The front-most web view on screen whose page the engine runs (chromium), or null.
std::shared_ptr<platform::WebView> frontPage(const std::vector<std::shared_ptr<View>>& views) {
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (auto web = std::dynamic_pointer_cast<platform::WebView>(*it))
            return scripted(web) ? nullptr : web;
    return nullptr;
}

bool holdsSecret(const View& v) {
    auto* field = dynamic_cast<const platform::TextField*>(&v);
    auto* textView = dynamic_cast<const platform::TextView*>(&v);
    if (field && field->text().empty()) return false;  // its placeholder
    if (field && field->isSecureTextEntry()) return true;
    return (field || textView) && platform::Log::isSecretKey(v.identifier());
}

bool coveredWhole(const std::vector<std::shared_ptr<View>>& views, size_t index);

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

// Whether `shown` was in the list from before: the same text on the same view or alert.
bool shownBefore(const Shown& shown, const std::vector<Shown>& before) {
    return std::any_of(before.begin(), before.end(), [&](const Shown& b) {
        return b.text == shown.text && !b.owner.owner_before(shown.owner) &&
               !shown.owner.owner_before(b.owner);
    });
}

// Keeps of `before` what still shows in `now`: a text that went and came back is new again.
void keepShowing(std::vector<Shown>& before, const std::vector<Shown>& now) {
    std::erase_if(before, [&](const Shown& b) { return !shownBefore(b, now); });
}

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

// "showing #login "登 录", "…"" of the sixteen front-most, for a failure's message.
std::string listShown() {
    const auto entries = nameableEntries();
    std::string out;
    for (size_t i = 0; i < entries.size() && i < 16; ++i) out += (out.empty() ? "" : ", ") + entries[i];
    if (entries.size() > 16) out += ", …";
    return out.empty() ? "no text shows" : "showing " + out;
}

bool matchesId(const View& v, const std::string& id) {
    if (v.identifier() == id) return true;
    int64_t tag = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), tag);
    return ec == std::errc() && end == id.data() + id.size() && v.tag() == tag;
}

// ---- Covered ----------------------------------------------------------------------------------
// What would take a finger's touch aimed at `target` at `local` (its own coordinates) instead of
// it: an alert view on screen, or a message or spinner lying on top of it (a progress HUD, which
// swallows touches, an activity indicator, a spinner). Nothing when the touch reaches the target,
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

std::optional<std::string> coveredBy(View& target, platform::Point local) {
    auto alerts = platform::AlertView::visibleAlertViews();
    if (!alerts.empty())
        return fmt::format("covered by the alert \"{}\"",
                           platform::Log::redact(alerts.back()->title().empty() ? alerts.back()->message()
                                                                                : alerts.back()->title()));
    View* root = target.rootView();
    if (!root) return std::nullopt;
    auto hit = root->hitTest(target.convertPointTo(local, nullptr));
    if (!hit) return std::nullopt;
    for (const View* v = hit.get(); v; v = v->superviewPtr())
        if (v == &target) return std::nullopt;
    for (const View* v = &target; v; v = v->superviewPtr())
        if (v == hit.get()) return std::nullopt;
    for (const View* v = hit.get(); v; v = v->superviewPtr())
        if (dynamic_cast<const platform::ProgressHUD*>(v) ||
            dynamic_cast<const platform::ActivityIndicator*>(v) ||
            dynamic_cast<const platform::MaterialDesignSpinner*>(v))
            return "covered by " + describeCover(*v);
    return std::nullopt;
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

// The navigation controller on screen: the front-most controller's, looking into a tab bar's
// selected tab.
std::shared_ptr<platform::NavigationController> currentNavigation() {
    auto vc = topController();
    if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(vc))
        vc = tabs->selectedViewController();
    if (auto nav = std::dynamic_pointer_cast<platform::NavigationController>(vc)) return nav;
    return vc ? vc->navigationController() : nullptr;
}

// A file name part from a step's arguments: letters, digits and non-ASCII kept, the rest "_",
// at most about 32 bytes (whole characters).
std::string slug(const std::string& rest) {
    std::string out;
    for (size_t i = 0; i < rest.size();) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (out.size() + len > 32) break;
        if (c < 0x80) {
            out += std::isalnum(c) ? static_cast<char>(c) : '_';
        } else {
            out += rest.substr(i, len);
        }
        i += len;
    }
    while (!out.empty() && out.front() == '_') out.erase(out.begin());
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// The alert views on screen are headless (not views): for the pictures they are drawn as an
// alert would look, a dimmed screen with a white box of title, message and buttons, put on the
// window only while it is drawn.
std::shared_ptr<View> alertOverlay(const platform::Rect& screen) {
    auto alerts = platform::AlertView::visibleAlertViews();
    if (alerts.empty()) return nullptr;
    const auto& alert = alerts.back();
    auto dim = View::create(screen);
    dim->setBackgroundColor(platform::Color::black().withAlpha(0.4));
    const double width = 270;
    auto box = View::create();
    box->setBackgroundColor(platform::Color::white());
    box->layer().cornerRadius = 12;
    dim->addSubview(box);
    double y = 20;
    auto addLabel = [&](const std::string& text, const platform::Font& font) {
        if (text.empty()) return;
        auto label = platform::Label::create();
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(platform::TextAlignment::Center);
        platform::Size size = label->sizeThatFits({width - 32, 1000});
        label->setFrame({16, y, width - 32, size.height});
        box->addSubview(label);
        y += size.height + 8;
    };
    addLabel(alert->title(), platform::Font::boldSystemFont(17));
    addLabel(alert->message(), platform::Font::systemFont(13));
    y += 8;
    const auto& buttons = alert->buttonTitles();
    const double each = buttons.empty() ? width : width / static_cast<double>(buttons.size());
    auto line = View::create({{0, y}, {width, 0.5}});
    line->setBackgroundColor(platform::Color::lightGray());
    box->addSubview(line);
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto title = platform::Label::create({each * static_cast<double>(i), y, each, 44});
        title->setText(buttons[i]);
        title->setTextColor(platform::Color::systemBlue());
        title->setTextAlignment(platform::TextAlignment::Center);
        box->addSubview(title);
    }
    box->setFrame({(screen.width() - width) / 2, (screen.height() - y - 44) / 2, width, y + 44});
    return dim;
}

// ---- Calendar list steps: drag, scan, camera ------------------------------------------------
// "drag #id DX DY": a finger drags from the middle of the view by DX, DY points; "scan TEXT": the
// scanner on screen decodes a QR code holding TEXT; "camera denied|granted": the camera
// permission as the user set it. Their checks and their runs stay here together.

bool isCalendarVerb(const std::string& verb) {
    return verb == "drag" || verb == "scan" || verb == "camera";
}

std::optional<std::string> checkCalendarArguments(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    if (s.verb == "drag") {
        auto [dx, dy] = split(after);
        double x = 0, y = 0;
        auto number = [](const std::string& t, double& v) {
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            return !t.empty() && ec == std::errc() && end == t.data() + t.size();
        };
        if (first.size() < 2 || first[0] != '#' || !number(dx, x) || !number(dy, y))
            return "needs #id and the distances DX DY in points";
    } else if (s.verb == "scan") {
        if (s.rest.empty()) return "needs the text of the code";
    } else if (s.verb == "camera") {
        if (s.rest != "denied" && s.rest != "granted") return "needs denied or granted";
    }
    return std::nullopt;
}

std::optional<std::string> runCalendarStep(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    if (s.verb == "drag") {
        auto view = findTarget(first);
        auto window = platform::Window::keyWindow();
        if (!view || !window) return fmt::format("no {} on screen", first);
        auto [dx, dy] = split(after);
        const platform::Point from = view->convertPointTo(view->bounds().center(), nullptr);
        platform::touch::pan(*window, from, {from.x + std::stod(dx), from.y + std::stod(dy)});
    } else if (s.verb == "scan") {
        auto scanner = std::dynamic_pointer_cast<platform::QRScannerViewController>(topController());
        if (!scanner) return "no scanner on screen";
        if (!scanner->deliverCode(s.rest)) return "the scanner is not scanning";
    } else if (s.verb == "camera") {
        platform::CaptureAccess::setAuthorizationStatus(
            platform::CaptureMediaType::Video, s.rest == "denied"
                                                   ? platform::CaptureAuthorizationStatus::Denied
                                                   : platform::CaptureAuthorizationStatus::Authorized);
    }
    return std::nullopt;
}

// "ROW TEXT > ACTION" of a row swipe; empty parts when it is not one.
std::pair<std::string, std::string> swipeArguments(const std::string& rest) {
    const auto at = rest.find(" > ");
    if (at == std::string::npos) return {};
    return {rest.substr(0, at), rest.substr(at + 3)};
}

const std::map<std::string, bool>& verbs() {  // verb → needs the application launched first
    static const std::map<std::string, bool> v = {{"defaults", false},  {"launch", false},
                                                  {"tap", true},        {"type", true},
                                                  {"return", true},     {"open-url", true},
                                                  {"wechat", true},     {"post", true},
                                                  {"change", false},    {"push", true},
                                                  {"back", true},       {"present", true},
                                                  {"wait-for", true},   {"wait-for-absent", true},
                                                  {"expect", true},     {"expect-absent", true},
                                                  {"swipe", true},      {"pull", true},
                                                  {"network", false},   {"page-message", true},
                                                  {"drag", true},       {"scan", true},
                                                  {"camera", false},    {"store", true},
                                                  {"ids", true},        {"expect-no-chinese", true},
                                                  {"tap-within", true}, {"expect-colour", true}};
    return v;
}

// Checks a step's arguments; the reason when they cannot run.
std::optional<std::string> checkArguments(const WalkStep& s) {
    const std::string& r = s.rest;
    auto [first, after] = split(r);
    if (isCalendarVerb(s.verb)) return checkCalendarArguments(s);
    if (s.verb == "launch" || s.verb == "back" || s.verb == "ids") {
        if (!r.empty()) return "takes no arguments";
    } else if (s.verb == "defaults") {
        if (first.empty() || after.empty()) return "needs a key and a JSON value";
        if (!platform::parseJson(after)) return fmt::format("\"{}\" is not JSON", after);
    } else if (s.verb == "type") {
        if (first.size() < 2 || first[0] != '#') return "needs #id and the text";
    } else if (s.verb == "return") {
        if (r.size() < 2 || r[0] != '#' || !after.empty()) return "needs #id of a text field";
    } else if (s.verb == "wechat") {
        if (first == "confirm") {
            if (after.empty()) return "confirm needs a code";
        } else if (first == "installed") {
            if (after != "on" && after != "off") return "installed needs on or off";
        } else if (first != "cancel" && first != "refuse") {
            return "needs confirm CODE, cancel, refuse or installed on|off";
        } else if (!after.empty()) {
            return first + " takes no arguments";
        }
    } else if (s.verb == "change") {
        if (r != "on" && r != "off") return "needs on or off";
    } else if (s.verb == "swipe") {
        if (r != "left" && r != "right" && r != "up" && r != "down") {
            auto [row, action] = swipeArguments(r);
            if (row.empty() || action.empty()) return "needs left, right, up, down or ROW TEXT > ACTION";
        }
    } else if (s.verb == "pull") {
        if (r != "down" && r != "up") return "needs down (refresh) or up (load more)";
    } else if (s.verb == "network") {
        if (r != "off" && r != "on") return "needs off or on";
    } else if (s.verb == "push") {
        if (r.empty()) return "needs a screen class";
        auto names = registeredScreens();
        if (std::find(names.begin(), names.end(), r) == names.end())
            return fmt::format("no screen class \"{}\" in the host's table", r);
    } else if (s.verb == "present") {
        if (first.empty()) return "needs a screen class";
        auto names = registeredScreens();
        if (std::find(names.begin(), names.end(), first) == names.end())
            return fmt::format("no screen class \"{}\" in the host's table", first);
        if (!after.empty()) {
            auto arguments = platform::parseJson(after);
            if (!arguments || !arguments.value().is_object())
                return fmt::format("\"{}\" is not a JSON object", after);
            if (!hasScreenSetup(first)) return fmt::format("{} takes no set-up", first);
        }
    } else if (s.verb == "store") {
        if (first == "complete" ? !after.empty()
                                : first != "fail" || after.empty() ||
                                      after.find_first_not_of("-0123456789") != std::string::npos ||
                                      after.find_first_of("0123456789") == std::string::npos)
            return "needs complete or fail CODE";
    } else if (s.verb == "page-message") {
        if (first.empty() || after.empty()) return "needs a handler name and a JSON body";
        if (!platform::parseJson(after, platform::JsonParseOptions{.allowFragments = true}))
            return fmt::format("\"{}\" is not JSON", after);
    } else if (s.verb == "wait-for" || s.verb == "wait-for-absent") {
        const auto wait = waitArguments(r);
        if (wait.text.empty()) return "needs a text";
        if (wait.already && s.verb != "wait-for") return "(already) marks only wait-for";
    } else if (s.verb == "expect-no-chinese") {
        // the texts it allows, if any
    } else if (s.verb == "tap-within") {
        if (!tapWithinArguments(r)) return "needs the seconds and a text or #id: tap-within 20 进入课堂";
    } else if (s.verb == "expect-colour") {
        if (!colourArguments(r)) return "needs #id or a text, DX DY in points and the colour RRGGBB";
    } else if (r.empty()) {
        return "needs an argument";
    }
    return std::nullopt;
}

}  // namespace

// ---- Parsing --------------------------------------------------------------------------------

platform::Result<std::vector<WalkStep>> parseWalk(std::string_view text) {
    std::vector<WalkStep> steps;
    std::vector<std::string> faults;  // every line that cannot run, in order
    bool launched = false;
    int line = 0;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string content = trim(text.substr(at, end - at));
        at = end + 1;
        ++line;
        if (content.empty() || content[0] == '#') continue;
        auto [verb, rest] = split(content);
        WalkStep step{line, verb, rest};
        auto known = verbs().find(verb);
        auto fault = [&](const std::string& why) { faults.push_back(fmt::format("line {}: {}", line, why)); };
        if (known == verbs().end()) {
            fault(fmt::format("unknown step \"{}\"", verb));
            continue;
        }
        if (auto why = checkArguments(step)) {
            fault(fmt::format("{}: {}", verb, *why));
            launched = launched || verb == "launch";  // the steps after it are judged as after launch
            continue;
        }
        if (verb == "defaults" && launched) {
            fault("defaults: only before launch");
            continue;
        }
        if (verb == "launch" && launched) {
            fault("launch: launched already");
            continue;
        }
        const bool installedSwitch = verb == "wechat" && split(rest).first == "installed";
        if (known->second && !launched && !installedSwitch) {
            fault(fmt::format("{}: needs launch first", verb));
            continue;
        }
        launched = launched || verb == "launch";
        steps.push_back(std::move(step));
    }
    if (!faults.empty()) return platform::makeErr(fmt::format("{}", fmt::join(faults, "\n")));
    return steps;
}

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

// ---- Running --------------------------------------------------------------------------------

namespace {

// The picture as PNG, encoded once into a buffer of the largest size it can take (Image::pngData
// encodes twice, sizing first) and with libpng's faster compression: the same pixels.
std::string encodePng(const platform::Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.pixelWidth());
    png.height = static_cast<png_uint_32>(image.pixelHeight());
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels().data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

// Encodes and writes the pictures on a thread of its own, so that the walk goes on meanwhile.
class PictureWriter {
public:
    PictureWriter() : thread_([this] { work(); }) {}
    ~PictureWriter() { finish(); }
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // `file` names the picture in what finish() answers.
    void write(std::shared_ptr<platform::Image> image, std::string path, std::string file) {
        {
            std::lock_guard lock(mu_);
            jobs_.push_back({std::move(image), std::move(path), std::move(file)});
        }
        cv_.notify_one();
    }

    // Waits for every picture written; the files that could not be.
    std::vector<std::string> finish() {
        {
            std::lock_guard lock(mu_);
            closed_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
        return std::exchange(failed_, {});
    }

private:
    struct Job {
        std::shared_ptr<platform::Image> image;
        std::string path;
        std::string file;
    };

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            const std::string png = job.image ? encodePng(*job.image) : std::string();
            if (png.empty() || !platform::FileManager::writeFileAtomically(job.path, png).ok())
                failed_.push_back(job.file);
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool closed_ = false;
    std::vector<std::string> failed_;  // the worker's until it is joined
    std::thread thread_;
};

std::shared_ptr<platform::WebView> frontPage() {
    return frontPage(visibleViews());
}

// Why the page has not loaded: the engine's time-out that ended its load and the address it was
// loading, else the step's own limit and the address it is loading; nothing when it has loaded.
std::optional<std::string> pageNotLoaded(const platform::WebView& web, double limit) {
    if (auto timedOut = platform::pageLoadTimedOut(web))
        return fmt::format("the page did not finish loading within {} s, the engine's time-out ({})",
                           timedOut->seconds, timedOut->url);
    if (web.isLoading())
        return fmt::format("the page did not finish loading within {} s ({})", limit,
                           platform::pageAddress(web));
    return std::nullopt;
}

// Waits for the page's load as a user waits for a page, bounded by the navigation time-out.
std::optional<std::string> waitForPageLoad(platform::WebView& web, WalkClock& clock) {
    const double limit = platform::ChromiumTunables::current().navigationTimeoutSeconds * checkSlowdown();
    clock.waitUntil([&] { return !web.isLoading(); }, limit, false);
    return pageNotLoaded(web, limit);
}

// `tap TEXT` inside the front-most page: the innermost element showing TEXT, tapped at its centre
// once the page has loaded (its style sheets may still move what it shows) and the element is
// enabled and on top, looked at again every 0.1 s within the step's limit (counted from the
// load's end); the tap passes only when that element received the click.
std::optional<std::string> tapInPage(platform::WebView& web, const std::string& text, double limit,
                                     WalkClock& clock) {
    using Aim = platform::PageTapAim;
    // The page the step began on: one that goes elsewhere while it loads is named in a failure.
    const std::string startUrl = web.url().value_or("");
    if (auto why = waitForPageLoad(web, clock)) return why;
    auto answer = std::make_shared<std::optional<Aim>>();
    bool asking = false;
    auto asked = std::chrono::steady_clock::now();
    const bool ready = clock.waitUntil(
        [&] {
            if (asking && !answer->has_value()) return false;
            if (asking && (*answer)->state == Aim::State::Ready && !web.isLoading()) return true;
            if (web.isLoading()) return false;
            if (asking && std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(100))
                return false;
            asking = true;
            asked = std::chrono::steady_clock::now();
            answer->reset();
            platform::aimTapInPage(web, text, [answer](Aim aim) { *answer = std::move(aim); });
            return false;
        },
        limit, false);
    // A look still under way at the limit is waited for (a page's answer is slow on a busy
    // machine): what it finds decides.
    if (!ready && asking && !answer->has_value() && !web.isLoading())
        clock.waitUntil([&] { return answer->has_value(); }, 10 * checkSlowdown(), false);
    const bool aimed =
        ready || (answer->has_value() && (*answer)->state == Aim::State::Ready && !web.isLoading());
    const std::string nowUrl = web.url().value_or("");
    const std::string went =
        nowUrl != startUrl ? fmt::format(" (the page went from {} to {})", startUrl, nowUrl) : "";
    if (!aimed) {
        if (auto why = pageNotLoaded(web, limit)) return *why + went;
        if (!answer->has_value()) return fmt::format("the page did not answer within {} s{}", limit, went);
        const Aim& aim = **answer;
        if (aim.state == Aim::State::Disabled)
            return fmt::format("{} is disabled in the page{} after {} s", aim.what,
                               aim.cover.empty() ? std::string() : " (inside " + aim.cover + ")", limit);
        if (aim.state == Aim::State::Covered)
            return fmt::format("{} is covered in the page by {} after {} s", aim.what, aim.cover, limit);
        return fmt::format("nothing shows \"{}\", not even the page, within {} s{}", text, limit, went);
    }
    const Aim aim = **answer;
    if (auto cover = coveredBy(web, aim.at)) return cover;
    platform::touch::tapAt(web, aim.at);
    auto outcome = std::make_shared<std::optional<platform::PageTapOutcome>>();
    platform::confirmTapInPage(web, aim.token, 5 * checkSlowdown(),
                               [outcome](platform::PageTapOutcome o) { *outcome = std::move(o); });
    if (!clock.waitUntil([&] { return outcome->has_value(); }, 15 * checkSlowdown(), false))
        return fmt::format("the tap on {} was not confirmed by the page", aim.what);
    if (!(*outcome)->reached) {
        const std::string after = web.url().value_or("");
        return fmt::format(
            "the tap at {:.0f}, {:.0f} did not reach {}: {}{}", aim.at.x, aim.at.y, aim.what,
            (*outcome)->what,
            after != nowUrl ? fmt::format(" (the page went from {} to {})", nowUrl, after) : "");
    }
    return std::nullopt;
}

// `type #id TEXT` into the front-most page's element of that id, once the page has loaded (as a user
// waits for a page before typing in it; a page still loading may yet replace its document).
std::optional<std::string> typeInPage(platform::WebView& web, const std::string& target,
                                      const std::string& text, WalkClock& clock) {
    if (auto why = waitForPageLoad(web, clock)) return why;
    auto typed = std::make_shared<std::optional<bool>>();
    bool asked = false;
    const auto done = [&] {
        if (!asked && !web.isLoading()) {
            asked = true;
            platform::typeIntoPage(web, target.substr(1), text,
                                   [typed](platform::OpStatus s) { *typed = s.ok(); });
        }
        return typed->has_value();
    };
    if (!clock.waitUntil(done, 10 * checkSlowdown(), false) || !**typed)
        return fmt::format("no {} on screen, not even in the page", target);
    return std::nullopt;
}

// A page's message posted through the page itself (its script calls the handler's postMessage),
// as the real engine runs it; the step waits until the page has posted it.
std::optional<std::string> postThroughPage(platform::WebView& web, const std::string& name,
                                           const platform::Json& body, WalkClock& clock) {
    if (auto why = waitForPageLoad(web, clock)) return why;
    auto posted = std::make_shared<std::optional<bool>>();
    platform::postMessageFromPage(web, name, body, [posted](platform::OpStatus s) { *posted = s.ok(); });
    if (!clock.waitUntil([&] { return posted->has_value(); }, 10 * checkSlowdown(), false))
        return fmt::format("the page did not post to \"{}\" within 10 s", name);
    if (!**posted) return fmt::format("the page could not post to \"{}\"", name);
    return std::nullopt;
}

// What showed before the last step that changes the screen ran and has shown since (as far as the
// walk looked: after each step and while a wait looks), and that step's line.
// A tap inside a page looks for its element this long (after the page's load).
constexpr double kPageTapSeconds = 10;

struct BeforeStep {
    std::vector<Shown> shown;
    int line = 0;
};

// `expect-colour`: the key window as a picture shows the colour (within 24 of 255 in each channel,
// for antialiasing and the picture's encoding) at DX, DY points from the target's top-left corner:
// a view by #id or text, else the front-most page's element of that id or showing the text.
std::optional<std::string> expectColour(const ColourArguments& c) {
    auto window = platform::Window::keyWindow();
    if (!window) return "no window on screen";
    platform::Point origin;
    if (auto view = findTarget(c.target)) {
        origin = view->convertPointTo({0, 0}, nullptr);
    } else if (auto page = frontPage()) {
        auto frame = platform::pageElementFrameNow(*page, c.target);
        if (!frame) return fmt::format("nothing shows \"{}\", not even the page", c.target);
        origin = page->convertPointTo(frame->origin, nullptr);
    } else {
        return fmt::format("nothing shows \"{}\" ({})", c.target, listShown());
    }
    window->layoutIfNeeded();
    constexpr double scale = 2.0;
    platform::takeFreshFrames(*window);
    auto picture = platform::renderView(*window, scale);
    const double x = (origin.x + c.dx) * scale, y = (origin.y + c.dy) * scale;
    if (!picture || x < 0 || y < 0 || x >= picture->pixelWidth() || y >= picture->pixelHeight())
        return fmt::format("{}, {} from {} lies outside the window", c.dx, c.dy, c.target);
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(picture->pixelWidth()) + static_cast<size_t>(x)) * 4;
    const auto& px = picture->pixels();
    const int got[3] = {px[at], px[at + 1], px[at + 2]};
    const int want[3] = {static_cast<int>(c.rgb >> 16) & 0xFF, static_cast<int>(c.rgb >> 8) & 0xFF,
                         static_cast<int>(c.rgb) & 0xFF};
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 24)
            return fmt::format("{}, {} from {} shows {:02x}{:02x}{:02x}, not {:06x}", c.dx, c.dy, c.target,
                               got[0], got[1], got[2], c.rgb);
    return std::nullopt;
}

std::optional<std::string> runStep(const WalkStep& s, const WalkOptions& options, WalkClock& clock,
                                   BeforeStep& before) {
    auto [first, after] = split(s.rest);
    auto& app = platform::Application::shared();
    if (isCalendarVerb(s.verb)) return runCalendarStep(s);
    if (s.verb == "defaults") {
        platform::UserDefaults::standardUserDefaults().setObject(*platform::parseJson(after), first);
    } else if (s.verb == "launch") {
        auto delegate = options.placeholder ? nullptr : makeApplicationDelegate();
        if (!app.launch(delegate ? delegate : std::make_shared<platform::ApplicationDelegate>()))
            return "the application delegate did not finish launching";
        ensureKeyWindow();
    } else if (s.verb == "tap" || s.verb == "tap-within") {
        // `tap-within S TARGET` gives a tap inside a page its own limit.
        const auto within = s.verb == "tap-within" ? tapWithinArguments(s.rest) : std::nullopt;
        const std::string target = within ? within->second : s.rest;
        const double limit = (within ? within->first : kPageTapSeconds) * checkSlowdown();
        int64_t index = -1;
        if (auto alert = alertWithButton(target, index)) {
            alert->pressButton(index);
            return std::nullopt;
        }
        auto view = findTarget(target);
        if (!view) {
            if (auto page = frontPage(); page && !target.starts_with('#'))
                return tapInPage(*page, target, limit, clock);
            return fmt::format("nothing shows \"{}\" ({})", target, listShown());
        }
        // A link of a text view is tapped where its text lies.
        if (auto textView = std::dynamic_pointer_cast<platform::TextView>(view))
            for (const auto& link : textView->links())
                if (textView->attributedText().substring(link.range).string() == target) {
                    const platform::Rect at = textView->firstRectForRange(link.range);
                    if (auto cover = coveredBy(*textView, {at.midX(), at.midY()})) return cover;
                    platform::touch::tapAt(*textView, {at.midX(), at.midY()});
                    return std::nullopt;
                }
        if (auto cover = coveredBy(*view, view->bounds().center())) return cover;
        platform::touch::tap(*view);
    } else if (s.verb == "type") {
        auto view = findTarget(first);
        if (!view && first.starts_with('#'))
            if (auto page = frontPage()) return typeInPage(*page, first, after, clock);
        if (!view) return fmt::format("no {} on screen", first);
        if (auto field = std::dynamic_pointer_cast<platform::TextField>(view)) {
            if (!field->typeText(after)) return fmt::format("{} refused the text", first);
        } else if (auto textView = std::dynamic_pointer_cast<platform::TextView>(view)) {
            if (!textView->typeText(after)) return fmt::format("{} refused the text", first);
        } else {
            return fmt::format("{} is a {}, not a text input", first, view->className());
        }
    } else if (s.verb == "return") {
        // The keyboard's return key in the text field (it begins editing first when needed).
        auto field = std::dynamic_pointer_cast<platform::TextField>(findTarget(s.rest));
        if (!field) return fmt::format("no text field {} on screen", s.rest);
        if (!field->isEditing() && !field->becomeFirstResponder())
            return fmt::format("{} cannot edit", s.rest);
        if (!field->pressReturn()) return fmt::format("{} refused the return key", s.rest);
    } else if (s.verb == "swipe" && s.rest != "left" && s.rest != "right" && s.rest != "up" &&
               s.rest != "down") {
        // A row's swipe actions: the row that shows the text is swiped open and the action tapped.
        auto [text, action] = swipeArguments(s.rest);
        auto view = findTarget(text);
        if (!view) return fmt::format("nothing shows \"{}\" ({})", text, listShown());
        std::shared_ptr<platform::TableViewCell> cell;
        std::shared_ptr<platform::TableView> table;
        for (auto v = view; v && !table; v = v->superview()) {
            if (!cell)
                cell = std::dynamic_pointer_cast<platform::TableViewCell>(v);
            else
                table = std::dynamic_pointer_cast<platform::TableView>(v);
        }
        auto ip = cell && table ? table->indexPathForCell(*cell) : std::nullopt;
        if (!ip) return fmt::format("\"{}\" is in no table row", text);
        const auto titles = table->swipeActionTitles(*ip);
        auto it = std::find(titles.begin(), titles.end(), action);
        if (it == titles.end())
            return fmt::format("the row of \"{}\" has no swipe action \"{}\" ({})", text, action,
                               fmt::join(titles, ", "));
        if (!table->tapSwipeAction(*ip, static_cast<size_t>(it - titles.begin())))
            return fmt::format("the swipe action \"{}\" did not run", action);
    } else if (s.verb == "swipe") {
        // A finger drags across the middle of the screen, three fifths of its width or height.
        auto window = platform::Window::keyWindow();
        if (!window) return "no window on screen";
        const platform::Rect b = window->bounds();
        const double dx = b.size.width * 0.3, dy = b.size.height * 0.3;
        const platform::Point c = b.center();
        const platform::Point from = s.rest == "left"    ? platform::Point{c.x + dx, c.y}
                                     : s.rest == "right" ? platform::Point{c.x - dx, c.y}
                                     : s.rest == "up"    ? platform::Point{c.x, c.y + dy}
                                                         : platform::Point{c.x, c.y - dy};
        platform::touch::pan(*window, from, {2 * c.x - from.x, 2 * c.y - from.y});
    } else if (s.verb == "pull") {
        // The front-most list with a refresh header (down) or a shown load-more footer (up) starts
        // as a finger pulling it would.
        auto views = visibleViews();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            auto list = std::dynamic_pointer_cast<platform::ScrollView>(*it);
            if (!list) continue;
            if (s.rest == "down" && list->refreshHeader()) {
                list->refreshHeader()->beginRefreshing();
                return std::nullopt;
            }
            if (s.rest == "up" && list->refreshFooter() && !list->refreshFooter()->isHidden()) {
                list->refreshFooter()->beginRefreshing();
                return std::nullopt;
            }
        }
        return s.rest == "down" ? "no list with a refresh header on screen"
                                : "no list with a shown load-more footer on screen";
    } else if (s.verb == "network") {
        // The device's reachability: off injects no network (requests fail with -1009), on a Wi-Fi.
        platform::Reachability::shared().inject(s.rest == "on" ? platform::ReachabilityFlags::wifi()
                                                               : platform::ReachabilityFlags::none());
    } else if (s.verb == "open-url") {
        app.handleOpenURL(s.rest);
    } else if (s.verb == "wechat") {
        if (first == "installed") {
            platform::WXApi::setWXAppInstalled(after == "on");
            return std::nullopt;
        }
        bool answered = first == "confirm"  ? platform::WXApi::confirmAuth(after)
                        : first == "cancel" ? platform::WXApi::cancelAuth()
                                            : platform::WXApi::refuseAuth();
        if (!answered) return "no WeChat sign-in request is waiting (or no WeChat app id in the settings)";
    } else if (s.verb == "post") {
        platform::NotificationCenter::defaultCenter().post(
            first,
            after.empty() ? platform::NotificationObject{} : platform::NotificationObject(after.c_str()));
    } else if (s.verb == "change") {
        if (!setReducedVariant(s.rest == "on")) return "the app registers no reduced-variant switch";
    } else if (s.verb == "push") {
        auto nav = currentNavigation();
        if (!nav) return "no navigation controller on screen";
        auto screen = makeScreen(s.rest);
        if (!screen) return fmt::format("the factory of {} made nothing", s.rest);
        nav->pushViewController(screen, true);
    } else if (s.verb == "present") {
        auto top = topController();
        if (!top) return "no screen to present from";
        auto screen = makeScreen(first);
        if (!screen) return fmt::format("the factory of {} made nothing", first);
        if (!after.empty()) {
            if (auto why = setUpScreen(first, *screen, *platform::parseJson(after))) return *why;
        }
        top->presentViewController(screen, true);
        if (top->presentedViewController() != screen) return fmt::format("{} could not be presented", first);
    } else if (s.verb == "back") {
        // A presented screen on top: pop its own stack, else dismiss it; otherwise pop the stack on screen.
        auto top = topController();
        auto nav = currentNavigation();
        const bool presented = top && top->presentingViewController();
        if (presented && std::dynamic_pointer_cast<platform::NavigationController>(top) != nav) nav = nullptr;
        if (nav && nav->viewControllers().size() > 1) {
            nav->popViewController(true);
        } else if (presented) {
            top->dismissViewController(true);
        } else {
            return "nothing to go back from";
        }
    } else if (s.verb == "wait-for-absent") {
        const auto wait = waitArguments(s.rest);
        const double limit = wait.seconds.value_or(options.defaultWaitSeconds) * checkSlowdown();
        // What a walk waits to go is a message the app shows for a while: that wait moves on.
        if (!clock.waitUntil([&] { return !textShows(wait.text); }, limit, true))
            return fmt::format("\"{}\" still shows after {} s", wait.text, limit);
    } else if (s.verb == "wait-for") {
        // What a walk waits to show comes from outside as often as not (the loopback's answers, its
        // own timers, a player): that wait follows the wall clock. It is met by a text the last
        // step changed: one that a view or alert did not show before that step ran (a row's
        // caption or a field's placeholder that showed all along does not count), unless the line
        // is marked `(already)`.
        const auto wait = waitArguments(s.rest);
        const double limit = wait.seconds.value_or(options.defaultWaitSeconds) * checkSlowdown();
        auto met = [&] {
            const auto now = whatShows();
            keepShowing(before.shown, now);
            for (const auto& shown : now)
                if (shown.text.find(wait.text) != std::string::npos &&
                    (wait.already || !shownBefore(shown, before.shown)))
                    return true;
            return false;
        };
        // A page on screen still loading shows nothing yet: the wait's time counts from its load's
        // end, which the navigation time-out bounds.
        bool done = false;
        if (auto page = frontPage(); page && page->isLoading()) {
            const double loadLimit =
                platform::ChromiumTunables::current().navigationTimeoutSeconds * checkSlowdown();
            done = clock.waitUntil([&] { return met() || !page->isLoading(); }, loadLimit, false) && met();
            if (!done && page->isLoading())
                return fmt::format("\"{}\" did not show: the page did not finish loading within {} s",
                                   wait.text, loadLimit);
        }
        if (!done && !clock.waitUntil(met, limit, false)) {
            if (textShows(wait.text))
                return fmt::format(
                    "\"{}\" showed already before line {} ran, and nothing shows it anew within {} s (wait "
                    "for what that step changes, or mark a check of what shows: wait-for (already) {})",
                    wait.text, before.line, limit, wait.text);
            return fmt::format("\"{}\" did not show within {} s ({})", wait.text, limit, listShown());
        }
    } else if (s.verb == "store") {
        // The platform store's answer to the oldest payment waiting: purchased, or failed with CODE.
        auto& queue = platform::store::PaymentQueue::defaultQueue();
        if (!(first == "complete" ? queue.completePending() : queue.failPending(std::stoll(after))))
            return "no store payment is waiting";
    } else if (s.verb == "page-message") {
        // The page of the front-most web view posts to its handler, from its main frame at the
        // address it loaded; a page still loading finishes first (a page posts once it is there).
        std::shared_ptr<platform::WebView> web;
        auto views = visibleViews();
        for (auto it = views.rbegin(); it != views.rend() && !web; ++it)
            web = std::dynamic_pointer_cast<platform::WebView>(*it);
        if (!web) return "no web page on screen";
        auto body = platform::parseJson(after, platform::JsonParseOptions{.allowFragments = true});
        if (!body) return fmt::format("the message body is not JSON: {}", after);
        if (!scripted(web)) return postThroughPage(*web, first, *body, clock);
        auto* page = scripted(web);
        if (web->isLoading()) page->simulateLoadFinished();
        const auto loads = page->loads();
        const std::string address = web->url().value_or(loads.empty() ? std::string() : loads.back());
        if (!page->simulateScriptMessage(first, *body, platform::FrameInfo{true, address}))
            return fmt::format("the page has no handler \"{}\"", first);
    } else if (s.verb == "expect") {
        if (!textShows(s.rest)) return fmt::format("\"{}\" does not show ({})", s.rest, listShown());
    } else if (s.verb == "expect-absent") {
        if (textShows(s.rest)) return fmt::format("\"{}\" shows", s.rest);
    } else if (s.verb == "expect-colour") {
        return expectColour(*colourArguments(s.rest));
    } else if (s.verb == "expect-no-chinese") {
        if (auto found = chineseTextsShown(s.rest); !found.empty())
            return fmt::format("Chinese text shows: \"{}\"", fmt::join(found, "\", \""));
    }
    return std::nullopt;
}

}  // namespace

int runWalk(const std::vector<WalkStep>& steps, const WalkOptions& options, const std::string& name,
            std::ostream& out, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec) {
        err << "orvi-app: cannot make " << options.outDir << ": " << ec.message() << "\n";
        return 1;
    }
    WalkClock clock;
    PictureWriter pictures;
    auto finish = [&](int code) {
        for (const auto& file : pictures.finish()) err << "orvi-app: cannot write " << file << "\n";
        return code;
    };
    int number = 0;
    BeforeStep before;
    for (const auto& step : steps) {
        ++number;
        // Text typed into a secure field, or a field named like a secret, is never printed, nor
        // a secret in a step's arguments (a URL's class password, D1).
        std::string shown = platform::Log::redact(step.rest);
        if (step.verb == "type") {
            auto [id, text] = split(step.rest);
            auto field = std::dynamic_pointer_cast<platform::TextField>(findTarget(id));
            if ((field && field->isSecureTextEntry()) || platform::Log::isSecretKey(id.substr(1)))
                shown = id + " ***";
        }
        const std::string label = shown.empty() ? step.verb : step.verb + " " + shown;
        // Walk time catches up with the wall clock before an action, never between an action and
        // the checks of what it showed (a message's two seconds).
        if (!looksOnly(step.verb)) {
            clock.keepUp();
            before = {whatShows(), step.line};
        }
        auto failure = runStep(step, options, clock, before);
        if (!failure && !step.verb.starts_with("wait-for")) clock.settle(options.settleSeconds);
        keepShowing(before.shown, whatShows());
        std::string file = fmt::format("{:02}-{}", number, step.verb);
        if (auto part = slug(shown); !part.empty()) file += "-" + part;
        file += ".png";
        const auto window = platform::Window::keyWindow();
        if (window) {
            window->layoutIfNeeded();
            auto overlay = alertOverlay(window->bounds());
            if (overlay) window->addSubview(overlay);
            platform::takeFreshFrames(*window);
            pictures.write(platform::renderView(*window, 2.0),
                           (std::filesystem::path(options.outDir) / file).string(), file);
            if (overlay) overlay->removeFromSuperview();
        }
        if (failure) {
            err << name << ":" << step.line << ": " << label << ": " << *failure << std::endl;
            return finish(1);
        }
        out << name << ":" << step.line << ": " << label << ": ok";
        if (window) out << " (" << file << ")";  // nothing is drawn before launch
        out << std::endl;
        if (step.verb == "ids")
            for (const auto& entry : nameableEntries()) out << "  " << entry << "\n";
        clock.settle(options.paceSeconds);
    }
    return finish(0);
}

}  // namespace orvi::app
