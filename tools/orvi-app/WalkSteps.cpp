/*
 * Turns one line of a walk into action: a table pairs each verb with a check of its arguments and
 * a handler that carries it out on the application, the simulated device or the screen. The checks
 * read nothing but the line and the host's tables, so a mistyped step can be reported without
 * touching the application. Several handlers parse the same text again and use the result
 * untested, so they must run only on lines their check accepted. Handlers find their target among
 * the visible views, often falling back to the web page in front, and answer with a status whose
 * text says why the step failed. The step context gives them the options, the walk's clock and the
 * list of texts from before, which the waits use.
 */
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
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orvi::app::walk {

namespace {

using Why = platform::OpStatus;

// A tap inside a page looks for its element this long (after the page's load).
constexpr double kPageTapSeconds = 10;

// Lets checkPush and checkPresent refuse an unknown class from the line alone, before any factory
// is asked for a screen.
bool isRegistered(const std::string& name) {
    auto names = registeredScreens();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- Checks shared by several steps -----------------------------------------------------------

Why noArguments(const WalkStep& s) {
    if (!s.rest.empty()) return Why::failure("takes no arguments");
    return Why::success();
}

// For verbs that take the whole rest of the line as one argument, spaces included, such as the
// text of a tap or an expect.
Why anArgument(const WalkStep& s) {
    if (s.rest.empty()) return Why::failure("needs an argument");
    return Why::success();
}

// Used where an empty argument has a meaning too: expect-no-chinese with nothing after it allows
// no Chinese text at all.
Why anything(const WalkStep&) {
    return Why::success();
}

// ---- Before and at launch ---------------------------------------------------------------------

Why checkDefaults(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    if (first.empty() || after.empty()) return Why::failure("needs a key and a JSON value");
    // Parsed with the same default options as in runDefaults, so a value that passes here parses
    // there as well.
    if (!platform::parseJson(after)) return Why::failure(fmt::format("\"{}\" is not JSON", after));
    return Why::success();
}

// Needs a line that checkDefaults accepted: the parsed value is dereferenced without a test.
Why runDefaults(const WalkStep& s, StepContext&) {
    auto [first, after] = split(s.rest);
    platform::UserDefaults::standardUserDefaults().setObject(*platform::parseJson(after), first);
    return Why::success();
}

Why runLaunch(const WalkStep&, StepContext& c) {
    // A placeholder run, or a factory that makes no delegate, launches with a plain
    // ApplicationDelegate, so launch() is never handed null.
    auto delegate = c.options.placeholder ? nullptr : makeApplicationDelegate();
    if (!platform::Application::shared().launch(delegate ? delegate
                                                         : std::make_shared<platform::ApplicationDelegate>()))
        return Why::failure("the application delegate did not finish launching");
    // Later steps start from the key window (the top controller, a swipe across the screen, a
    // drag), so one is made sure of before the launch counts as done.
    ensureKeyWindow();
    return Why::success();
}

// ---- Fingers ----------------------------------------------------------------------------------

Why checkTapWithin(const WalkStep& s) {
    if (!tapWithinArguments(s.rest))
        return Why::failure("needs the seconds and a text or #id: tap-within 20 进入课堂");
    return Why::success();
}

// `tap TARGET`, and `tap-within S TARGET`, which gives a tap inside a page its own limit.
Why runTap(const WalkStep& s, StepContext& c) {
    // Stays empty for a plain `tap`, whose whole rest is then the target. `tap-within 20 进入课堂`
    // gives 20 and 进入课堂; with a slowdown of 2 its limit becomes 40 s, where a plain tap would get
    // 10 * 2 = 20 s.
    const auto within = s.verb == "tap-within" ? tapWithinArguments(s.rest) : std::nullopt;
    const std::string target = within ? within->second : s.rest;
    const double limit = (within ? within->first : kPageTapSeconds) * checkSlowdown();
    // Bounds something else than `limit`: how long a passing message may lie over the target
    // before the tap gives up. `limit` matters only for a tap inside a page.
    const double messageBound = c.options.messageWaitSeconds * checkSlowdown();
    int64_t index = -1;
    // Alerts are asked first, by a button's exact title, since an alert on screen takes the
    // touches meant for the views under it. When no alert has such a button the search goes on,
    // and a view found below is then reported as covered by the alert.
    if (auto alert = alertWithButton(target, index)) {
        alert->pressButton(index);
        return Why::success();
    }
    auto view = findTarget(target);
    if (!view) {
        // Only a text is looked for inside the page. An #id that no view has fails here, unlike in
        // runType, which passes ids on to the page.
        if (auto page = frontPage(); page && !target.starts_with('#'))
            return tapInPage(*page, target, limit, messageBound, c.clock);
        return Why::failure(fmt::format("nothing shows \"{}\" ({})", target, listShown()));
    }
    // A link of a text view is tapped where its text lies.
    if (auto textView = std::dynamic_pointer_cast<platform::TextView>(view))
        for (const auto& link : textView->links())
            if (textView->attributedText().substring(link.range).string() == target) {
                // The text view was found because its text contains the target, but only a link
                // whose whole text equals the target is tapped here. Its centre is used because
                // the middle of a long text view may lie well off the link. Without such a link
                // the tap falls through to the view's own centre.
                const platform::Rect at = textView->firstRectForRange(link.range);
                if (auto cover = reachable(*textView, {at.midX(), at.midY()}, c.clock, messageBound);
                    !cover.ok())
                    return cover;
                // The touch goes to the same point that was just checked; checking one point and
                // touching another could miss a cover that hides only part of the text.
                platform::touch::tapAt(*textView, {at.midX(), at.midY()});
                return Why::success();
            }
    // The check comes before the touch, so a covered target fails with the name of its cover
    // instead of the touch landing on something else and the step passing.
    if (auto cover = reachable(*view, view->bounds().center(), c.clock, messageBound); !cover.ok())
        return cover;
    platform::touch::tap(*view);
    return Why::success();
}

Why checkType(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    // A lone "#" is one character long and is refused, as it names no id.
    if (first.size() < 2 || first[0] != '#') return Why::failure("needs #id and the text");
    return Why::success();
}

Why runType(const WalkStep& s, StepContext& c) {
    auto [first, after] = split(s.rest);
    auto view = findTarget(first);
    // A view of the application with this id wins over an element of the page; the page is tried
    // only when no visible view matches.
    if (!view && first.starts_with('#'))
        if (auto page = frontPage()) return typeInPage(*page, first, after, c.clock);
    if (!view) return Why::failure(fmt::format("no {} on screen", first));
    // Text fields and text views are the two inputs that can be typed into. Each answers whether
    // it took the text, and a refusal fails the step, so that a later step does not run on a field
    // left unfilled.
    if (auto field = std::dynamic_pointer_cast<platform::TextField>(view)) {
        if (!field->typeText(after)) return Why::failure(fmt::format("{} refused the text", first));
    } else if (auto textView = std::dynamic_pointer_cast<platform::TextView>(view)) {
        if (!textView->typeText(after)) return Why::failure(fmt::format("{} refused the text", first));
    } else {
        // Names the class found, since an id may well match a container or a label rather than the
        // input inside it.
        return Why::failure(fmt::format("{} is a {}, not a text input", first, view->className()));
    }
    return Why::success();
}

Why checkReturn(const WalkStep& s) {
    const std::string& r = s.rest;
    // Nothing may follow the id, because runReturn hands the whole rest to findTarget: with a
    // second word the id would match no view.
    if (r.size() < 2 || r[0] != '#' || !split(r).second.empty())
        return Why::failure("needs #id of a text field");
    return Why::success();
}

// The keyboard's return key in the text field (it begins editing first when needed).
Why runReturn(const WalkStep& s, StepContext&) {
    // The cast of a null pointer is null again, so a missing view and a view of another kind end
    // in the same failure.
    auto field = std::dynamic_pointer_cast<platform::TextField>(findTarget(s.rest));
    if (!field) return Why::failure(fmt::format("no text field {} on screen", s.rest));
    if (!field->isEditing() && !field->becomeFirstResponder())
        return Why::failure(fmt::format("{} cannot edit", s.rest));
    if (!field->pressReturn()) return Why::failure(fmt::format("{} refused the return key", s.rest));
    return Why::success();
}

// Tells the two forms of `swipe` apart, in the check and in the handler alike, so both must keep
// using it. The match is exact: "left" is a direction, while "left > 删除" is a row showing "left".
bool isDirection(const std::string& r) {
    return r == "left" || r == "right" || r == "up" || r == "down";
}

Why checkSwipe(const WalkStep& s) {
    if (!isDirection(s.rest)) {
        auto [row, action] = swipeArguments(s.rest);
        if (row.empty() || action.empty())
            return Why::failure("needs left, right, up, down or ROW TEXT > ACTION");
    }
    return Why::success();
}

Why runSwipe(const WalkStep& s, StepContext&) {
    if (isDirection(s.rest)) {
        // A finger drags across the middle of the screen, three fifths of its width or height.
        auto window = platform::Window::keyWindow();
        if (!window) return Why::failure("no window on screen");
        const platform::Rect b = window->bounds();
        // Three tenths to each side of the centre. In a window 400 wide and 800 high the centre is
        // (200, 400) and dx is 120, so a swipe left starts at (320, 400) and ends at (80, 400),
        // 240 points or three fifths of the width.
        const double dx = b.size.width * 0.3, dy = b.size.height * 0.3;
        const platform::Point c = b.center();
        const platform::Point from = s.rest == "left"    ? platform::Point{c.x + dx, c.y}
                                     : s.rest == "right" ? platform::Point{c.x - dx, c.y}
                                     : s.rest == "up"    ? platform::Point{c.x, c.y + dy}
                                                         : platform::Point{c.x, c.y - dy};
        // The end is the start mirrored through the centre, which serves all four directions: the
        // coordinate that equals the centre's stays as it is, the other changes sides.
        platform::touch::pan(*window, from, {2 * c.x - from.x, 2 * c.y - from.y});
        return Why::success();
    }
    // A row's swipe actions: the row that shows the text is swiped open and the action tapped.
    auto [text, action] = swipeArguments(s.rest);
    auto view = findTarget(text);
    if (!view) return Why::failure(fmt::format("nothing shows \"{}\" ({})", text, listShown()));
    std::shared_ptr<platform::TableViewCell> cell;
    std::shared_ptr<platform::TableView> table;
    // Climbs from the view that shows the text. The nearest cell is taken first, and a table is
    // looked for only above that cell, so the pair belongs together; the loop ends at the first
    // table or at the top of the view tree.
    for (auto v = view; v && !table; v = v->superview()) {
        if (!cell)
            cell = std::dynamic_pointer_cast<platform::TableViewCell>(v);
        else
            table = std::dynamic_pointer_cast<platform::TableView>(v);
    }
    // No cell, no table around it and a cell the table gives no index path for all come out empty
    // here, and share one failure.
    auto ip = cell && table ? table->indexPathForCell(*cell) : std::nullopt;
    if (!ip) return Why::failure(fmt::format("\"{}\" is in no table row", text));
    const auto titles = table->swipeActionTitles(*ip);
    auto it = std::find(titles.begin(), titles.end(), action);
    if (it == titles.end())
        return Why::failure(fmt::format("the row of \"{}\" has no swipe action \"{}\" ({})", text, action,
                                        fmt::join(titles, ", ")));
    // The action is passed by its place in the titles just read: with 编辑 and 删除 listed, 删除 is 1.
    // The titles must therefore come from the same table and row as the tap.
    if (!table->tapSwipeAction(*ip, static_cast<size_t>(it - titles.begin())))
        return Why::failure(fmt::format("the swipe action \"{}\" did not run", action));
    return Why::success();
}

Why checkPull(const WalkStep& s) {
    if (s.rest != "down" && s.rest != "up") return Why::failure("needs down (refresh) or up (load more)");
    return Why::success();
}

// The front-most list with a refresh header (down) or a shown load-more footer (up) starts as a
// finger pulling it would.
Why runPull(const WalkStep& s, StepContext&) {
    auto views = visibleViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        auto list = std::dynamic_pointer_cast<platform::ScrollView>(*it);
        // A list that lacks the wanted header or footer does not end the search: the loop goes on
        // to the lists behind it, so a small scroll view in front does not hide the real list.
        if (!list) continue;
        if (s.rest == "down" && list->refreshHeader()) {
            list->refreshHeader()->beginRefreshing();
            return Why::success();
        }
        if (s.rest == "up" && list->refreshFooter() && !list->refreshFooter()->isHidden()) {
            list->refreshFooter()->beginRefreshing();
            return Why::success();
        }
    }
    return Why::failure(s.rest == "down" ? "no list with a refresh header on screen"
                                         : "no list with a shown load-more footer on screen");
}

// ---- Calendar list steps: drag, scan, camera ------------------------------------------------
// "drag #id DX DY": a finger drags from the middle of the view by DX, DY points; "scan TEXT": the
// scanner on screen decodes a QR code holding TEXT; "camera denied|granted": the camera
// permission as the user set it.

Why checkDrag(const WalkStep& s) {
    // `drag #card -40 120` splits into #card, -40 and 120. A further word would stay in the last
    // part and make it no number, so it is refused.
    auto [first, after] = split(s.rest);
    auto [dx, dy] = split(after);
    double x = 0, y = 0;
    // The number must use up its whole text: "40pt" stops at the p and is refused. from_chars
    // takes no leading plus sign either, so a distance to the right is written 40, not +40.
    auto number = [](const std::string& t, double& v) {
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size();
    };
    if (first.size() < 2 || first[0] != '#' || !number(dx, x) || !number(dy, y))
        return Why::failure("needs #id and the distances DX DY in points");
    return Why::success();
}

Why runDrag(const WalkStep& s, StepContext&) {
    auto [first, after] = split(s.rest);
    auto view = findTarget(first);
    auto window = platform::Window::keyWindow();
    if (!view || !window) return Why::failure(fmt::format("no {} on screen", first));
    auto [dx, dy] = split(after);
    // Passing null converts to the window's coordinates, which the pan on the window needs. From a
    // centre at (100, 200), distances 0 -50 end at (100, 150): a negative DY moves up.
    const platform::Point from = view->convertPointTo(view->bounds().center(), nullptr);
    // stod throws on a text that holds no number, so this relies on checkDrag having parsed both
    // distances.
    platform::touch::pan(*window, from, {from.x + std::stod(dx), from.y + std::stod(dy)});
    return Why::success();
}

Why checkScan(const WalkStep& s) {
    if (s.rest.empty()) return Why::failure("needs the text of the code");
    return Why::success();
}

Why runScan(const WalkStep& s, StepContext&) {
    // topController follows presented screens from the window's root and does not look into a
    // navigation stack, so the scanner must itself be that front-most controller.
    auto scanner = std::dynamic_pointer_cast<platform::QRScannerViewController>(topController());
    if (!scanner) return Why::failure("no scanner on screen");
    if (!scanner->deliverCode(s.rest)) return Why::failure("the scanner is not scanning");
    return Why::success();
}

Why checkCamera(const WalkStep& s) {
    if (s.rest != "denied" && s.rest != "granted") return Why::failure("needs denied or granted");
    return Why::success();
}

// Sets the status for video alone; other kinds of capture keep theirs. The verb does not ask for a
// launch first, so a walk can settle the permission before the application starts.
Why runCamera(const WalkStep& s, StepContext&) {
    platform::CaptureAccess::setAuthorizationStatus(platform::CaptureMediaType::Video,
                                                    s.rest == "denied"
                                                        ? platform::CaptureAuthorizationStatus::Denied
                                                        : platform::CaptureAuthorizationStatus::Authorized);
    return Why::success();
}

// ---- The device and the system ----------------------------------------------------------------

Why checkNetwork(const WalkStep& s) {
    if (s.rest != "off" && s.rest != "on") return Why::failure("needs off or on");
    return Why::success();
}

// The device's reachability: off injects no network (requests fail with -1009), on a Wi-Fi.
Why runNetwork(const WalkStep& s, StepContext&) {
    platform::Reachability::shared().inject(s.rest == "on" ? platform::ReachabilityFlags::wifi()
                                                           : platform::ReachabilityFlags::none());
    return Why::success();
}

Why runOpenUrl(const WalkStep& s, StepContext&) {
    // The step passes once the address is handed over; what the application makes of it is left to
    // a later wait or expect.
    platform::Application::shared().handleOpenURL(s.rest);
    return Why::success();
}

Why checkWeChat(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    if (first == "confirm") {
        if (after.empty()) return Why::failure("confirm needs a code");
    } else if (first == "installed") {
        if (after != "on" && after != "off") return Why::failure("installed needs on or off");
    } else if (first != "cancel" && first != "refuse") {
        return Why::failure("needs confirm CODE, cancel, refuse or installed on|off");
    } else if (!after.empty()) {
        // Only cancel and refuse get this far, as the branches above have dealt with the other
        // words.
        return Why::failure(first + " takes no arguments");
    }
    return Why::success();
}

Why runWeChat(const WalkStep& s, StepContext&) {
    auto [first, after] = split(s.rest);
    if (first == "installed") {
        // A setting rather than an answer, so it returns before the test for a waiting request and
        // works when there is none.
        platform::WXApi::setWXAppInstalled(after == "on");
        return Why::success();
    }
    // The last case stands for refuse without comparing the word, which holds because checkWeChat
    // lets no other word through. A new word there needs its own case here.
    bool answered = first == "confirm"  ? platform::WXApi::confirmAuth(after)
                    : first == "cancel" ? platform::WXApi::cancelAuth()
                                        : platform::WXApi::refuseAuth();
    if (!answered)
        return Why::failure("no WeChat sign-in request is waiting (or no WeChat app id in the settings)");
    return Why::success();
}

Why runPost(const WalkStep& s, StepContext&) {
    auto [first, after] = split(s.rest);
    // With nothing after the name the notification carries an empty object, not an empty string;
    // otherwise the rest of the line is its object, as text.
    platform::NotificationCenter::defaultCenter().post(
        first, after.empty() ? platform::NotificationObject{} : platform::NotificationObject(after.c_str()));
    return Why::success();
}

Why checkChange(const WalkStep& s) {
    if (s.rest != "on" && s.rest != "off") return Why::failure("needs on or off");
    return Why::success();
}

Why runChange(const WalkStep& s, StepContext&) {
    // Fails when there is no switch to turn, so that a walk does not go on believing the variant
    // was changed.
    if (!setReducedVariant(s.rest == "on"))
        return Why::failure("the app registers no reduced-variant switch");
    return Why::success();
}

Why checkStore(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    // The two words have opposite rules. `complete` must stand alone, so "complete now" is
    // refused; `fail` needs a code of digits and minus signs with at least one digit. "fail 2"
    // passes, while "fail -" is stopped by the last test, as stoll would throw on it.
    if (first == "complete" ? !after.empty()
                            : first != "fail" || after.empty() ||
                                  after.find_first_not_of("-0123456789") != std::string::npos ||
                                  after.find_first_of("0123456789") == std::string::npos)
        return Why::failure("needs complete or fail CODE");
    return Why::success();
}

// The platform store's answer to the oldest payment waiting: purchased, or failed with CODE.
Why runStore(const WalkStep& s, StepContext&) {
    auto [first, after] = split(s.rest);
    auto& queue = platform::store::PaymentQueue::defaultQueue();
    // stoll runs only in the fail case; for `complete` there is no code to read.
    if (!(first == "complete" ? queue.completePending() : queue.failPending(std::stoll(after))))
        return Why::failure("no store payment is waiting");
    return Why::success();
}

Why checkPageMessage(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    if (first.empty() || after.empty()) return Why::failure("needs a handler name and a JSON body");
    // Fragments are allowed because a page may post a bare value, such as 3 or "ok", and not just
    // an object or an array. runPageMessage must parse with the same option.
    if (!platform::parseJson(after, platform::JsonParseOptions{.allowFragments = true}))
        return Why::failure(fmt::format("\"{}\" is not JSON", after));
    return Why::success();
}

// The page of the front-most web view posts to its handler, from its main frame at the address it
// loaded; a page still loading finishes first (a page posts once it is there).
Why runPageMessage(const WalkStep& s, StepContext& c) {
    auto [first, after] = split(s.rest);
    // Searched here rather than with frontPage(), which answers null when the web view in front is
    // scripted: this step serves both kinds.
    std::shared_ptr<platform::WebView> web;
    auto views = visibleViews();
    for (auto it = views.rbegin(); it != views.rend() && !web; ++it)
        web = std::dynamic_pointer_cast<platform::WebView>(*it);
    if (!web) return Why::failure("no web page on screen");
    auto body = platform::parseJson(after, platform::JsonParseOptions{.allowFragments = true});
    if (!body) return Why::failure(fmt::format("the message body is not JSON: {}", after));
    if (!scripted(web)) return postThroughPage(*web, first, *body, c.clock);
    auto* page = scripted(web);
    // Done before the address is read and the message sent, so that both see a page that has
    // finished loading.
    if (web->isLoading()) page->simulateLoadFinished();
    const auto loads = page->loads();
    // The view's own address if it has one, else the last address loaded, else an empty text when
    // nothing was loaded.
    const std::string address = web->url().value_or(loads.empty() ? std::string() : loads.back());
    if (!page->simulateScriptMessage(first, *body, platform::FrameInfo{true, address}))
        return Why::failure(fmt::format("the page has no handler \"{}\"", first));
    return Why::success();
}

// ---- Screens ----------------------------------------------------------------------------------

Why checkPush(const WalkStep& s) {
    // An empty name gets its own message, ahead of the one that lists the whole table.
    if (s.rest.empty()) return Why::failure("needs a screen class");
    if (!isRegistered(s.rest))
        return Why::failure(fmt::format("no screen class \"{}\" in the host's table (it knows {})", s.rest,
                                        fmt::join(registeredScreens(), ", ")));
    return Why::success();
}

Why runPush(const WalkStep& s, StepContext&) {
    // The stack on screen, which may be that of the selected tab or of a presented screen; the new
    // screen goes on top of it.
    auto nav = currentNavigation();
    if (!nav) return Why::failure("no navigation controller on screen");
    auto screen = makeScreen(s.rest);
    if (!screen) return Why::failure(fmt::format("the factory of {} made nothing", s.rest));
    nav->pushViewController(screen, true);
    return Why::success();
}

Why checkPresent(const WalkStep& s) {
    auto [first, after] = split(s.rest);
    if (first.empty()) return Why::failure("needs a screen class");
    if (!isRegistered(first))
        return Why::failure(fmt::format("no screen class \"{}\" in the host's table", first));
    if (!after.empty()) {
        // The arguments must form an object, so a JSON array is refused here. Whether the class
        // takes a set-up at all is checked next, before any screen is made.
        auto arguments = platform::parseJson(after);
        if (!arguments || !arguments.value().is_object())
            return Why::failure(fmt::format("\"{}\" is not a JSON object", after));
        if (!hasScreenSetup(first)) return Why::failure(fmt::format("{} takes no set-up", first));
    }
    return Why::success();
}

Why runPresent(const WalkStep& s, StepContext&) {
    auto [first, after] = split(s.rest);
    auto top = topController();
    if (!top) return Why::failure("no screen to present from");
    auto screen = makeScreen(first);
    if (!screen) return Why::failure(fmt::format("the factory of {} made nothing", first));
    if (!after.empty()) {
        // Set up before it is presented, so that the screen comes up with its arguments in place,
        // and a failed set-up leaves the screen on top as it was.
        if (auto why = setUpScreen(first, *screen, *platform::parseJson(after)); !why.ok()) return why;
    }
    top->presentViewController(screen, true);
    // The call's outcome is read back from the presenting controller: anything but this very
    // screen there means that the presentation did not take place.
    if (top->presentedViewController() != screen)
        return Why::failure(fmt::format("{} could not be presented", first));
    return Why::success();
}

// A presented screen on top: pop its own stack, else dismiss it; otherwise pop the stack on screen.
Why runBack(const WalkStep&, StepContext&) {
    auto top = topController();
    auto nav = currentNavigation();
    const bool presented = top && top->presentingViewController();
    // Keeps the stack only when the presented screen is itself that stack. For a presented tab
    // bar, currentNavigation gives the selected tab's stack; it is dropped here, so the tab bar is
    // dismissed as a whole.
    if (presented && std::dynamic_pointer_cast<platform::NavigationController>(top) != nav) nav = nullptr;
    // A stack's root cannot be popped. A presented stack of three screens goes to two, then to
    // one, and the next `back` dismisses it; a stack that is not presented and is down to its root
    // fails instead.
    if (nav && nav->viewControllers().size() > 1) {
        nav->popViewController(true);
    } else if (presented) {
        top->dismissViewController(true);
    } else {
        return Why::failure("nothing to go back from");
    }
    return Why::success();
}

// ---- Looking ----------------------------------------------------------------------------------

Why checkWait(const WalkStep& s) {
    const auto wait = waitArguments(s.rest);
    if (wait.text.empty()) return Why::failure("needs a text");
    // The mark lets a text from before the last step count as shown, which has no meaning for the
    // waits that look for a text to go.
    if (wait.already && s.verb != "wait-for") return Why::failure("(already) marks only wait-for");
    return Why::success();
}

// Waits until `shows` no longer holds for the line's text. What a walk waits to go is a message the
// app shows for a while: that wait moves on. `what` names the text in the failure.
Why waitGone(const WalkStep& s, StepContext& c, bool (*shows)(const std::string&), std::string_view what) {
    // The seconds on the line win over the default, and both are stretched by the slowdown: 5 s at
    // a slowdown of 3 allows 15, and the failure names that stretched figure. A text that never
    // showed counts as gone.
    const auto wait = waitArguments(s.rest);
    const double limit = wait.seconds.value_or(c.options.defaultWaitSeconds) * checkSlowdown();
    if (!c.clock.waitUntil([&] { return !shows(wait.text); }, limit, true))
        return Why::failure(fmt::format("{}\"{}\" still shows after {} s", what, wait.text, limit));
    return Why::success();
}

Why runWaitForAbsent(const WalkStep& s, StepContext& c) {
    return waitGone(s, c, textShows, "");
}

// What a walk waits to show comes from outside as often as not (the loopback's answers, its own
// timers, a player): that wait follows the wall clock. It is met by a text the last step changed:
// one that a view or alert did not show before that step ran (a row's caption or a field's
// placeholder that showed all along does not count), unless the line is marked `(already)`.
Why runWaitFor(const WalkStep& s, StepContext& c) {
    const auto wait = waitArguments(s.rest);
    const double limit = wait.seconds.value_or(c.options.defaultWaitSeconds) * checkSlowdown();
    // Each look also updates the list from before, so this is more than a test: a text seen
    // missing at one look is dropped from that list, and when it comes back on the same view it
    // counts as new.
    auto met = [&] {
        const auto now = whatShows();
        keepShowing(c.before.shown, now);
        for (const auto& shown : now)
            if (shown.text.find(wait.text) != std::string::npos &&
                (wait.already || !shownBefore(shown, c.before.shown)))
                return true;
        return false;
    };
    // A page on screen still loading shows nothing yet: the wait's time counts from its load's
    // end, which the navigation time-out bounds.
    bool done = false;
    if (auto page = frontPage(); page && page->isLoading()) {
        const double loadLimit =
            platform::ChromiumTunables::current().navigationTimeoutSeconds * checkSlowdown();
        // This wait ends on the text or on the end of the load, so met() is asked once more to
        // tell which it was. If the load ended without the text, the wait below starts with its
        // full limit: with 10 s and a load of 4, the text has until about 14 s after the step
        // began.
        done = c.clock.waitUntil([&] { return met() || !page->isLoading(); }, loadLimit, false) && met();
        if (!done && page->isLoading())
            return Why::failure(fmt::format(
                "\"{}\" did not show: the page did not finish loading within {} s", wait.text, loadLimit));
    }
    if (!done && !c.clock.waitUntil(met, limit, false)) {
        // Parts the two reasons for a failed wait: the text is on screen but was there before the
        // last step, or it does not show at all. Only the second lists what shows instead.
        if (textShows(wait.text))
            return Why::failure(fmt::format(
                "\"{}\" showed already before line {} ran, and nothing shows it anew within {} s (wait "
                "for what that step changes, or mark a check of what shows: wait-for (already) {})",
                wait.text, c.before.line, limit, wait.text));
        return Why::failure(
            fmt::format("\"{}\" did not show within {} s ({})", wait.text, limit, listShown()));
    }
    return Why::success();
}

// A message (not any text: a screen's notes may hold the same words) that goes by itself.
Why runWaitForMessageGone(const WalkStep& s, StepContext& c) {
    return waitGone(s, c, messageShows, "the message ");
}

Why runExpect(const WalkStep& s, StepContext&) {
    // Looks once, without waiting, and a part of a shown text is enough: 登录 is met by 请登录.
    if (!textShows(s.rest))
        return Why::failure(fmt::format("\"{}\" does not show ({})", s.rest, listShown()));
    return Why::success();
}

Why runExpectAbsent(const WalkStep& s, StepContext&) {
    // Parts of texts count here too, so `expect-absent 3` fails while "13" shows.
    if (textShows(s.rest)) return Why::failure(fmt::format("\"{}\" shows", s.rest));
    return Why::success();
}

Why checkExpectColour(const WalkStep& s) {
    if (!colourArguments(s.rest))
        return Why::failure("needs #id or a text, DX DY in points and the colour RRGGBB");
    return Why::success();
}

Why runExpectColour(const WalkStep& s, StepContext&) {
    // Dereferenced without a test, as checkExpectColour has parsed the same arguments.
    return expectColour(*colourArguments(s.rest));
}

Why runExpectNoChinese(const WalkStep& s, StepContext&) {
    // The rest of the line lists the allowed texts, parted by " | "; a shown text that contains
    // one of them is passed over.
    if (auto found = chineseTextsShown(s.rest); !found.empty())
        return Why::failure(fmt::format("Chinese text shows: \"{}\"", fmt::join(found, "\", \"")));
    return Why::success();
}

// `ids` prints what a walk can name once its picture is taken (the runner does).
Why runIds(const WalkStep&, StepContext&) {
    return Why::success();
}

// clang-format off
constexpr std::array kVerbs = {
    //     name                 launch first  looks only  arguments          handler
    Verb{"defaults",            false,        false,      checkDefaults,     runDefaults},
    Verb{"launch",              false,        false,      noArguments,       runLaunch},
    Verb{"tap",                 true,         false,      anArgument,        runTap},
    Verb{"tap-within",          true,         false,      checkTapWithin,    runTap},
    Verb{"type",                true,         false,      checkType,         runType},
    Verb{"return",              true,         false,      checkReturn,       runReturn},
    Verb{"swipe",               true,         false,      checkSwipe,        runSwipe},
    Verb{"pull",                true,         false,      checkPull,         runPull},
    Verb{"drag",                true,         false,      checkDrag,         runDrag},
    Verb{"scan",                true,         false,      checkScan,         runScan},
    Verb{"camera",              false,        false,      checkCamera,       runCamera},
    Verb{"network",             false,        false,      checkNetwork,      runNetwork},
    Verb{"open-url",            true,         false,      anArgument,        runOpenUrl},
    Verb{"wechat",              true,         false,      checkWeChat,       runWeChat},
    Verb{"post",                true,         false,      anArgument,        runPost},
    Verb{"change",              false,        false,      checkChange,       runChange},
    Verb{"store",               true,         false,      checkStore,        runStore},
    Verb{"page-message",        true,         false,      checkPageMessage,  runPageMessage},
    Verb{"push",                true,         false,      checkPush,         runPush},
    Verb{"present",             true,         false,      checkPresent,      runPresent},
    Verb{"back",                true,         false,      noArguments,       runBack},
    Verb{"wait-for",            true,         true,       checkWait,         runWaitFor},
    Verb{"wait-for-absent",     true,         true,       checkWait,         runWaitForAbsent},
    Verb{"wait-for-message-gone", true,       true,       checkWait,         runWaitForMessageGone},
    Verb{"expect",              true,         true,       anArgument,        runExpect},
    Verb{"expect-absent",       true,         true,       anArgument,        runExpectAbsent},
    Verb{"expect-colour",       true,         true,       checkExpectColour, runExpectColour},
    Verb{"expect-no-chinese",   true,         true,       anything,          runExpectNoChinese},
    Verb{"ids",                 true,         true,       noArguments,       runIds},
};
// clang-format on

}  // namespace

// Names match exactly, so "tap" does not find tap-within. The pointer leads into the constant
// table: it stays valid for the whole run and must not be freed. An unknown name gives null, which
// the caller has to test for.
const Verb* findVerb(std::string_view name) {
    for (const auto& verb : kVerbs)
        if (verb.name == name) return &verb;
    return nullptr;
}

}  // namespace orvi::app::walk
