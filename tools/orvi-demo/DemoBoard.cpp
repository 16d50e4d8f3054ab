// The board: the teacher's document, its turns and its stroke; what a follower finds of them; the
// pages asked what they show.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "live/board/OVWebPPTListView.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/WebViewTesting.h"
#include "tools/orvi-demo/DemoMember.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <sstream>
#include <string_view>
#include <typeinfo>

namespace orvi::demo {

// The document's address on the API service the room itself uses. openDocument() and boardPlaced()
// recognise the window by this prefix, so anything appended to the URL still matches.
std::string documentUrl() {
    return OVApiRoomInManager::sharedInstance().baseApi() + "/demo/" + kDocumentName;
}

// Brings the window's document to `page`. A simulated page gets one pptChanged message that names
// the page outright. A real page is turned one step at a time and asked after each step where it
// is: from page 1 to 3 that is two calls of nextAction(), with shown() giving 1, 2 and 3.
bool Member::turnTo(OVGestureWebView& window, int64_t page) {
    auto web = window.webView();
    if (!pageSide(web).real()) {
        pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName,
                                            {{"pptChanged",
                                              {{"slide", std::to_string(page)},
                                               {"step", "0"},
                                               {"lastSlideIndex", std::to_string(kDocumentPages)},
                                               {"id", window.pptModel()->ID.value_or("")},
                                               {"stepCount", "1"}}}});
        return true;
    }
    // The page it shows, as the page itself says (0: it did not answer).
    const auto shown = [&] {
        auto state = pageState(web, "the page's state");
        return state ? state->value("page", int64_t{0}) : int64_t{0};
    };
    for (auto now = shown(); now != page; now = shown()) {
        // A page that stops answering during a turn also gives 0, which differs from `now` and
        // ends the wait below; the next pass then gives up here instead of turning blindly.
        if (now == 0) return false;
        if (now < page)
            window.nextAction();
        else
            window.forwardAction();
        // The next turn waits until the page reports another number, so one turn is never asked
        // for twice on the strength of an old answer.
        if (!await([&] { return shown() != now; }, fmt::format("the page's turn from {}", now))) return false;
    }
    return true;
}

// Draws one stroke and returns whether the page took it. A simulated page is handed kStroke as a
// message; on a real one the member picks the pen, drags a finger across the page and waits for
// the page's own count of strokes to rise.
bool Member::drawStroke(OVGestureWebView& window) {
    auto web = window.webView();
    if (!pageSide(web).real())
        return pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName,
                                                   {{"pptPaint", kStroke}});
    const auto& main = room_->interactiveView();
    main->openBrush();
    const auto pen = [&] {
        auto state = pageState(web, "the page's pen");
        return state && state->value("tool", "") == "pen";
    };
    // The drag must not start before the page itself reports the pen, since until then the page
    // would not take it as a stroke.
    if (!await(pen, "the pen on its page")) return false;
    // Counted before the drag, because the page may hold strokes already: with two there, only a
    // third ends the last wait. No answer counts as 0.
    const auto before = pageState(web, "the page's strokes");
    const int64_t strokes = before ? before->value("strokes", int64_t{0}) : 0;
    room_->view()->layoutIfNeeded();
    const auto b = web->bounds();
    // A way across the page from a corner (fractions of the page) down to the right, in the
    // window's points at a fraction `f` of it.
    const auto along = [&](platform::Point from, double f) {
        // The drag covers 0.35 of the width and 0.15 of the height. From {0.3, 0.45} it ends at
        // {0.65, 0.6}; the start farthest right and down, {0.55, 0.6}, ends at {0.9, 0.75}, still
        // on the page. A new entry in kWays has to leave that room.
        return web->convertPointTo(
            platform::Point{b.width() * (from.x + 0.35 * f), b.height() * (from.y + 0.15 * f)},
            window_.get());
    };
    // The finger goes where the page shows: the room's tiles lie above its windows (Student A's
    // may lie on the page) and its notices cover the screen while they show, so the drag takes
    // the first of a few ways across the page that nothing covers.
    constexpr std::array<platform::Point, 6> kWays = {
        {{0.3, 0.45}, {0.55, 0.6}, {0.05, 0.6}, {0.55, 0.2}, {0.05, 0.2}, {0.3, 0.1}}};
    platform::Point from{};
    const auto uncovered = [&] {
        for (const auto& way : kWays) {
            bool clear = true;
            // Five points of the way are tested, at 0, 0.25, 0.5, 0.75 and 1; a single one that
            // hits another view rules the way out.
            for (int i = 0; i <= 4 && clear; ++i) clear = window_->hitTest(along(way, i / 4.0)) == web;
            if (clear) {
                from = way;
                return true;
            }
        }
        return false;
    };
    // This wait also sets `from`, which `at` reads, so the drag can't be placed before it has
    // succeeded.
    if (!await(uncovered, "a way across the page that nothing covers")) return false;
    const auto at = [&](double f) { return along(from, f); };
    constexpr int kSteps = 8;
    auto finger = platform::touch::Finger::down(*window_, at(0));
    for (int i = 1; i <= kSteps; ++i) {
        pause(0.02);
        // The cast keeps the fraction from being cut to 0; the steps run 0.125, 0.25 and so on to
        // 1, where the finger lifts.
        finger.moveTo(at(double(i) / kSteps));
    }
    finger.up();
    return await(
        [&] {
            auto state = pageState(web, "the page's strokes");
            return state && state->value("strokes", int64_t{0}) > strokes;
        },
        "the stroke on its page");
}

// Finds where the page shows `text`, as a point of its view, by asking again and again until two
// answers in a row agree to within half a point and lie inside the view. Answers of (0, 0), (120,
// 80) and (120.2, 80.1) succeed on the third. Returns nullopt when the wait fails.
std::optional<platform::Point> Member::findInPage(const std::shared_ptr<platform::WebView>& web,
                                                  const std::string& text, const std::string& what) {
    // The outer optional tells whether an answer has come, the inner one whether the page found
    // the text. It is shared with the callback, which may still run after this method has
    // returned.
    auto answer = std::make_shared<std::optional<std::optional<platform::Point>>>();
    std::optional<platform::Point> found;
    const bool shown = await(
        [&] {
            // The page's view lies where the room's layout puts it, as it does on a screen.
            if (room_) room_->view()->layoutIfNeeded();
            if (answer->has_value()) {
                // A point on the view as it lies now (a page still being laid out answers the
                // origin, or a point outside a view that is still growing).
                // The same point twice in a row: the page is no longer being laid out anew
                // (the view's size reaches the page a moment after the view's layout).
                const auto before = found;
                // An answer without a point replaces the former one too, so the count of agreeing
                // answers starts over.
                found = **answer;
                const auto size = web->bounds().size;
                if (found && found->x > 0 && found->y > 0 && found->x < size.width &&
                    found->y < size.height && before && std::abs(before->x - found->x) < 0.5 &&
                    std::abs(before->y - found->y) < 0.5)
                    return true;
                // Emptied so that the next pass asks again; the pause leaves the page time to
                // settle between two questions.
                answer->reset();
                pause(0.1);
            }
            // One question is out at a time, across calls too: asking_ belongs to the member, and
            // the callback clears it even when the call that asked has given up. The callback
            // holds a plain `this`, so the member has to outlive its questions.
            if (!web->isLoading() && !asking_) {
                asking_ = true;
                platform::findTextInPage(*web, text, [this, answer](std::optional<platform::Point> at) {
                    *answer = at;
                    asking_ = false;
                });
            }
            return false;
        },
        what);
    if (!shown)
        say(fmt::format("its page last answered {} for \"{}\"; its view is {:.0f} × {:.0f}",
                        found ? fmt::format("({:.1f}, {:.1f})", found->x, found->y) : std::string("nothing"),
                        text, web->bounds().width(), web->bounds().height()));
    // After a failed wait `found` may hold a point that never settled; it is good for the message
    // above but not for a tap.
    return shown ? found : std::nullopt;
}

// Asks the page for orviState() and waits for the reply. Returns nullopt when no reply comes in
// time, when the script fails and when the value is not an object, so callers need one check only.
std::optional<platform::Json> Member::pageState(const std::shared_ptr<platform::WebView>& web,
                                                const std::string& what) {
    // Both values are shared with the callback, because a reply can arrive after the wait has
    // given up and the locals are gone.
    auto result = std::make_shared<std::optional<platform::Json>>();
    auto done = std::make_shared<bool>(false);
    web->evaluateJavaScript("orviState()", [result, done](const std::optional<platform::Json>& value,
                                                          const std::optional<platform::WebError>& error) {
        // An error or an odd value leaves `result` empty but still sets `done`, so the wait ends
        // at once rather than running out.
        if (!error && value && value->is_object()) *result = *value;
        *done = true;
    });
    if (!await([&] { return *done; }, what)) return std::nullopt;
    return *result;
}

// The teacher's part on the board: it moves Student A's tile, opens the document, turns it, draws,
// and last prints the cue that boardPlaced() of the others waits for. Returns false without the
// cue when the tile, the document or the turn fails.
bool Member::board() {
    const auto& main = room_->interactiveView();
    main->layoutIfNeeded();
    auto tile = main->getStreamView(member(Role::StudentA).userId);
    if (!tile || !main->videoMoveEndBlock) {
        say("no tile of Student A to move");
        return false;
    }
    const platform::Rect place{kTileX, kTileY, tile->frame().width(), tile->frame().height()};
    // setFrame moves the tile on this board; the block then gets the tile, its new place and the
    // board's bounds, as at the end of a drag. The tile keeps its size.
    tile->setFrame(place);
    main->videoMoveEndBlock(*tile, place, main->bounds());
    say(fmt::format("dragged Student A's tile to ({}, {})", kTileX, kTileY));

    auto window = openDocument();
    if (!window) return false;
    if (!turnTo(*window, kDocumentPage)) return false;
    pause(kControllerGrace / 4);
    // A stroke that was not taken does not stop the teacher: it is only printed, and the cue still
    // goes out.
    const bool drawn = drawStroke(*window);
    say(fmt::format("its document window's page turned to {} (it shows {}); {}", kDocumentPage,
                    window->pageView()->text(), drawn ? "it drew a stroke" : "its page took no stroke"));
    // The order x, y, board width, board height is what boardPlaced() reads. The size goes along
    // because the others' boards may differ and must scale the place.
    cue(fmt::format("{}={},{},{},{}", kBoardCue, kTileX, kTileY, main->bounds().width(),
                    main->bounds().height()));
    return true;
}

// Returns the document's window, opening it from the document list if it is not there yet, or
// nullptr when a step fails. Calling it again gives the window already open.
std::shared_ptr<OVGestureWebView> Member::openDocument() {
    const auto& main = room_->interactiveView();
    const auto find = [&] {
        for (const auto& w : main->getAllFileView())
            if (w && w->pptModel() && w->pptModel()->url.value_or("").starts_with(documentUrl())) return w;
        return std::shared_ptr<OVGestureWebView>();
    };
    if (auto open = find()) return open;
    // The cast is unchecked, so this method is for the member whose room is the teacher's.
    std::static_pointer_cast<TeacherInteractiveViewController>(room_)->showView();
    std::shared_ptr<OVWebPPTListView> list;
    if (!await(
            [&] {
                for (const auto& sub : room_->view()->subviews())
                    if ((list = std::dynamic_pointer_cast<OVWebPPTListView>(sub))) return true;
                return false;
            },
            "the document list"))
        return nullptr;
    auto listWeb = list->webView();
    if (pageSide(listWeb).real()) {
        // The list page shows the room's documents; the teacher taps the lesson's row, and the
        // page has it converted and tells the room.
        auto at =
            findInPage(listWeb, kDocumentName, fmt::format("\"{}\" on its document list", kDocumentName));
        if (!at) return nullptr;
        auto hit = platform::touch::tapAt(*listWeb, *at);
        // As with the answer card, a tap that lands on another view is a failure, and the message
        // names the view that took it.
        if (hit.get() != listWeb.get()) {
            say(fmt::format("its tap on \"{}\" at ({:.0f}, {:.0f}) reached {}", kDocumentName, at->x, at->y,
                            hit ? typeid(*hit).name() : "nothing"));
            return nullptr;
        }
        say(fmt::format("tapped \"{}\" on its document list page", kDocumentName));
    } else {
        // A page posts its messages once it has loaded; its load begins on the main loop.
        if (!await([&] { return pageSide(listWeb).simulateLoadFinished(); }, "the document list's page load"))
            return nullptr;
        pageSide(listWeb).simulateScriptMessage(
            OVWebPPTListView::kHandlerName,
            {{"orviOpenFile", {{"name", kDocumentName}, {"type", "ppt"}, {"url", documentUrl()}}}});
        say("picked the document on its list page");
    }
    std::shared_ptr<OVGestureWebView> window;
    // Whichever way the document was picked, the window's appearance is the proof that the room
    // opened it.
    if (!await([&] { return (window = find()) != nullptr; }, "the document window")) return nullptr;
    // Messages posted while the page is still loading would wait for a load that never ends.
    if (!await([&] { return pageSide(window->webView()).simulateLoadFinished(); },
               "the document's page load"))
        return nullptr;
    return window;
}

// A follower's check of the board: first the tile and the page through boardPlaced(), then the
// stroke. A real page is judged by its state and its picture, a simulated one by the scripts the
// room ran in it.
bool Member::boardSeen() {
    auto window = boardPlaced("");
    if (!window) return false;
    // The teacher's stroke, heard as 4010 (the observer records it), reaches the same page.
    auto web = window->webView();
    if (pageSide(web).real()) return strokeShown(web, "");
    // On a simulated page the late student is not asked for the stroke; the tile and the page are
    // enough.
    if (late()) return true;
    const bool drawn = await([&] { return drewStroke(*web); }, "the teacher's stroke on its page");
    // A stroke that never came leaves "stroke-drawn" out of the checklist; the return value stays
    // true, so the member goes on with its part.
    if (drawn) {
        say("its document page drew the teacher's stroke");
        checklist_.record("stroke-drawn", "", true);
    }
    return true;
}

// Checks the stroke twice over on a real page: the page must say it holds one, and the rendered
// picture must show its colour where the page says it lies. `phase` goes into both checklist
// entries, so the same check can count before and after the outage.
bool Member::strokeShown(const std::shared_ptr<platform::WebView>& web, const std::string& phase) {
    std::optional<platform::Json> state;
    if (!await(
            [&] {
                state = pageState(web, "its page's state");
                return state && state->value("strokes", int64_t{0}) >= 1;
            },
            "the teacher's stroke on its page"))
        return false;
    say(fmt::format("its document page holds {} stroke(s), the last {}", state->value("strokes", int64_t{0}),
                    state->value("strokeColor", std::string("?"))));
    // Recorded before the picture is looked at, so the checklist tells a stroke that never arrived
    // from one that arrived but does not show.
    checklist_.record("stroke-drawn", "", true, phase);
    const auto& at = (*state)["strokeAt"];
    // Only an array of exactly two numbers goes on, because the conversions below need numbers.
    if (!at.is_array() || at.size() != 2 || !at[0].is_number() || !at[1].is_number()) return false;
    const platform::Point point{at[0].get<double>(), at[1].get<double>()};
    const auto expected = platform::Color::rgba(0xcd / 255.0, 0x31 / 255.0, 0x31 / 255.0);
    std::optional<platform::Color> seen;
    const bool shown = await(
        [&] {
            // Taken anew on each try, so that the picture is not compared from an old frame while
            // the page is still drawing.
            platform::takeFreshFrames(*web);
            auto picture = platform::renderView(*web, 2.0);
            if (!picture) return false;
            // The nearest pixel of the stroke's colour within a few pixels of its middle.
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    // The picture has two pixels to a point: a stroke at (100, 50) is looked for
                    // around pixel (200, 100), four pixels or two points each way. The scan goes
                    // row by row and stops at the first match.
                    const auto c = picture->pixelAt(int(point.x * 2) + dx, int(point.y * 2) + dy);
                    // Colour parts run from 0 to 1, so 0.08 is about 20 of 255: red may lie
                    // between 185 and 225, green and blue between 29 and 69. That allows for
                    // softened edges.
                    if (std::abs(c.r - expected.r) < 0.08 && std::abs(c.g - expected.g) < 0.08 &&
                        std::abs(c.b - expected.b) < 0.08) {
                        seen = c;
                        return true;
                    }
                }
            return false;
        },
        "the stroke's colour in its document's picture");
    if (!shown) return false;
    say(fmt::format("its document's picture shows the stroke's colour #{} at ({:.0f}, {:.0f})", kStrokeColour,
                    point.x, point.y));
    checklist_.record("stroke-colour", "", true, phase);
    return true;
}

// Repeats the board's check after the signalling link has come back, under the phase "after", then
// compares the count-down clock with the time that should be left.
bool Member::boardSeenAgain() {
    if (!boardPlaced("after")) return false;
    std::shared_ptr<OVClockView> clock;
    const auto& main = room_->interactiveView();
    if (!await(
            [&] {
                clock = BusinessLogic::taggedSubview<OVClockView>(*main, BusinessLogic::kClockTag);
                return clock != nullptr;
            },
            "the count-down clock after the recovery"))
        return false;
    const auto left = countDownLeft();
    if (!left) return false;
    // Two seconds either way are allowed: a clock at 57 with 58.4 s left passes. Beyond that the
    // entry is left out of the checklist, but the method still returns true.
    const bool ok = std::abs(double(clock->allSec()) - *left) <= 2.0;
    say(fmt::format("after the recovery its clock shows {} s; the count-down has {:.0f} s left",
                    clock->allSec(), *left));
    if (ok) checklist_.record("clock", "", true, "after");
    return true;
}

// Waits for the teacher's board cue, then for Student A's tile at the scaled place and the
// document at the teacher's page. Returns the document's window, or nullptr without a usable cue
// or window. `phase` is empty the first time and marks the entries of a later check.
std::shared_ptr<OVGestureWebView> Member::boardPlaced(const std::string& phase) {
    std::vector<double> v;
    if (!await(
            [&] {
                for (const auto& c : cues_) {
                    // Cues are kept with the name of the member that printed them in front. The
                    // first board cue found is used.
                    if (!c.starts_with(std::string("teacher ") + kBoardCue + "=")) continue;
                    std::istringstream in(c.substr(c.find('=') + 1));
                    // `v` is filled only on the pass that ends the wait, so it can't collect
                    // numbers twice. A cue ending in "=120,80,800,600" gives those four in order.
                    for (std::string part; std::getline(in, part, ',');) v.push_back(std::atof(part.c_str()));
                    return true;
                }
                return false;
            },
            "the teacher's board cue"))
        return nullptr;
    // The sizes are divisors below, so zero must stop here; atof also gives 0 for a part that is
    // no number.
    if (v.size() != 4 || v[2] <= 0 || v[3] <= 0) return nullptr;
    const std::string when = phase.empty() ? "" : " after the recovery";
    const auto& main = room_->interactiveView();
    const auto& a = member(Role::StudentA);
    platform::Point expected{};
    const bool placed = await(
        [&] {
            main->layoutIfNeeded();
            auto tile = main->getStreamView(a.userId);
            if (!tile) return false;
            // Worked out on each try from the board's present size. The teacher's (120, 80) on 800
            // × 600 becomes (60, 40) on a board of 400 × 300.
            expected = {v[0] * main->bounds().width() / v[2], v[1] * main->bounds().height() / v[3]};
            return std::abs(tile->frame().x() - expected.x) <= kPlaceTolerance &&
                   std::abs(tile->frame().y() - expected.y) <= kPlaceTolerance;
        },
        "Student A's tile at the teacher's place" + when);
    // A misplaced tile only leaves its entry out of the checklist; the document is still checked,
    // so one fault does not hide the other.
    if (placed) {
        say(fmt::format("Student A's tile is at the teacher's place, scaled{}: ({:.1f}, {:.1f})", when,
                        expected.x, expected.y));
        checklist_.record("tile-place", kStudentA, true, phase);
    }
    std::shared_ptr<OVGestureWebView> window;
    const bool paged = await(
        [&] {
            for (const auto& w : main->getAllFileView())
                if (w && w->pptModel() && w->pptModel()->url.value_or("").starts_with(documentUrl()) &&
                    w->pptModel()->page == kDocumentPage)
                    window = w;
            return window != nullptr;
        },
        "the document at the teacher's page" + when);
    if (!paged) return nullptr;
    say(fmt::format("its document window shows the teacher's page {}{}; its label reads \"{}\"",
                    kDocumentPage, when, window->pageView()->text()));
    // The first check is recorded under the page number, a later one under its phase, which keeps
    // the two entries apart.
    checklist_.record("page", "", true, phase.empty() ? std::to_string(kDocumentPage) : phase);
    // The page loads and says it is ready, as a document page does; the room then tells it the
    // window's page, and the label shows that page of the document's pages. A window the replay
    // found open has its page loaded already.
    const std::string label = fmt::format("{}/{}", kDocumentPage, kDocumentPages);
    auto web = window->webView();
    if (window->pageView()->text() != label && !pageSide(web).real()) {
        if (!await([&] { return pageSide(web).simulateLoadFinished(); }, "the document's page load" + when))
            return nullptr;
        // Sent only after the simulated load has ended, since a page speaks once it is loaded.
        // Without it the label would not reach its full form.
        pageSide(web).simulateScriptMessage(OVNewInteractiveView::kHandlerName, {{"orviPrepared", "1"}});
    }
    if (await([&] { return window->pageView()->text() == label; }, "the page label " + label + when)) {
        say("its document page was ready; its label reads \"" + label + "\"" + when);
        checklist_.record("page-label", "", true, phase.empty() ? label : phase);
    }
    // A real page says itself which page of how many it shows.
    if (pageSide(web).real()) {
        std::optional<platform::Json> state;
        if (await(
                [&] {
                    state = pageState(web, "its page's state");
                    return state && state->value("page", int64_t{0}) == kDocumentPage &&
                           state->value("pageCount", int64_t{0}) == kDocumentPages;
                },
                fmt::format("its page showing page {} of {}", kDocumentPage, kDocumentPages) + when)) {
            say(fmt::format("its document page shows page {} of {}{}", kDocumentPage, kDocumentPages, when));
            checklist_.record("page-state", "", true, phase);
        }
    }
    // The window is returned even when the label or the page's own state did not match: those show
    // in the checklist, and the caller can still check the stroke.
    return window;
}

// Tells whether the room has run orviAction(...) with the teacher's stroke in a simulated page, by
// searching the scripts the page was given.
bool Member::drewStroke(const platform::WebView& page) {
    constexpr std::string_view call = "orviAction(";
    return std::ranges::any_of(pageSide(page).evaluatedScripts(), [&](const std::string& script) {
        if (!script.starts_with(call) || !script.ends_with(")")) return false;
        // Cuts off the 11 characters of `call` and the closing bracket: orviAction("ab") leaves
        // "ab" with its quotes. The length can't fall below zero, as `call` itself does not end
        // with a closing bracket. Text that is not JSON becomes a null value and so no match.
        const auto argument = platform::parseJson(script.substr(call.size(), script.size() - call.size() - 1),
                                                  {.logErrors = false})
                                  .valueOr(platform::Json());
        // Compared after parsing, so the way the script quotes or escapes the stroke makes no
        // difference.
        return argument.is_string() && argument.get<std::string>() == kStroke;
    });
}

}  // namespace orvi::demo
