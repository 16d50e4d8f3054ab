#include "tools/orvi-app/WalkSteps.h"

#include "platform/av/CaptureAccess.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Store.h"
#include "platform/device/WeChat.h"
#include "platform/json/Json.h"
#include "platform/net/Reachability.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/QRScannerViewController.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/ScrollView.h"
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
#include "tools/orvi-app/WalkLanguage.h"
#include "tools/orvi-app/WalkPage.h"
#include "tools/orvi-app/WalkPictures.h"
#include "tools/orvi-app/WalkScreen.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orvi::app::walk {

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

namespace {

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

// A tap inside a page looks for its element this long (after the page's load).
constexpr double kPageTapSeconds = 10;

}  // namespace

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

}  // namespace orvi::app::walk
