/*
 * Carries out a walk's steps inside a web page. Each entry point first waits for the load, then
 * puts a request to the page and runs the main loop through WalkClock::waitUntil until the
 * callback has left its answer. Answers land in shared optionals that the callbacks own too, so
 * one arriving after the step gave up still writes to live memory. The waits here pass `skip` as
 * false, so walk time follows the wall clock while the page works.
 */
#include "tools/orvi-app/WalkPage.h"

#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebViewTesting.h"
#include "tools/orvi-app/WalkScreen.h"

#include <chrono>
#include <fmt/format.h>

namespace orvi::app::walk {

namespace {

// Why the page has not loaded: the engine's time-out that ended its load and the address it was
// loading, else the step's own limit and the address it is loading; ok when it has loaded.
platform::OpStatus pageNotLoaded(const platform::WebView& web, double limit) {
    // Asked before isLoading, since a load that the time-out has ended may no longer read as
    // loading and would pass for a finished one.
    if (auto timedOut = platform::pageLoadTimedOut(web))
        return platform::OpStatus::failure(
            fmt::format("the page did not finish loading within {} s, the engine's time-out ({})",
                        timedOut->seconds, timedOut->url));
    if (web.isLoading())
        return platform::OpStatus::failure(fmt::format("the page did not finish loading within {} s ({})",
                                                       limit, platform::pageAddress(web)));
    return platform::OpStatus::success();
}

// Waits for the page's load as a user waits for a page, bounded by the navigation time-out.
platform::OpStatus waitForPageLoad(platform::WebView& web, WalkClock& clock) {
    // The wait's own result is dropped: the page's state afterwards decides, and it also tells
    // which time-out to name.
    const double limit = platform::ChromiumTunables::current().navigationTimeoutSeconds * checkSlowdown();
    clock.waitUntil([&] { return !web.isLoading(); }, limit, false);
    return pageNotLoaded(web, limit);
}

}  // namespace

// Works in stages, each of which can end the step: load, aim until the element is ready, wait for
// what covers the page in the app's own views, touch, and have the page confirm the click.
platform::OpStatus tapInPage(platform::WebView& web, const std::string& text, double limit,
                             double messageBound, WalkClock& clock) {
    using Aim = platform::PageTapAim;
    // The page the step began on: one that goes elsewhere while it loads is named in a failure.
    const std::string startUrl = web.url().value_or("");
    if (auto why = waitForPageLoad(web, clock); !why.ok()) return why;
    // Together with `asking` this tells three states apart: no look yet, a look under way (empty),
    // and a look answered.
    auto answer = std::make_shared<std::optional<Aim>>();
    bool asking = false;
    auto asked = std::chrono::steady_clock::now();
    const bool ready = clock.waitUntil(
        [&] {
            // One look at a time: a second request would let an older answer overwrite a newer
            // one.
            if (asking && !answer->has_value()) return false;
            // Ready counts only while nothing loads, as a new document could move or remove the
            // element that was found.
            if (asking && (*answer)->state == Aim::State::Ready && !web.isLoading()) return true;
            if (web.isLoading()) return false;
            // Counted from the asking, not the answer: a look asked at 0 ms and answered at 30 ms
            // is repeated from 100 ms on.
            if (asking && std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(100))
                return false;
            asking = true;
            asked = std::chrono::steady_clock::now();
            // Emptied before asking, so that the last look's answer cannot be taken for the new
            // one.
            answer->reset();
            platform::aimTapInPage(web, text, [answer](Aim aim) { *answer = std::move(aim); });
            return false;
        },
        limit, false);
    // A look still under way at the limit is waited for (a page's answer is slow on a busy
    // machine): what it finds decides.
    if (!ready && asking && !answer->has_value() && !web.isLoading())
        clock.waitUntil([&] { return answer->has_value(); }, 10 * checkSlowdown(), false);
    // A late answer leaves `ready` false, so it is put to the same test once more. Either way
    // `aimed` means that `answer` holds a value.
    const bool aimed =
        ready || (answer->has_value() && (*answer)->state == Aim::State::Ready && !web.isLoading());
    const std::string nowUrl = web.url().value_or("");
    const std::string went =
        nowUrl != startUrl ? fmt::format(" (the page went from {} to {})", startUrl, nowUrl) : "";
    // The causes go from the outside in: a page still loading explains a missing answer, and a
    // missing answer must be ruled out before `**answer` is read. What is neither Disabled nor
    // Covered is reported as not shown.
    if (!aimed) {
        if (auto why = pageNotLoaded(web, limit); !why.ok())
            return platform::OpStatus::failure(why.text() + went);
        if (!answer->has_value())
            return platform::OpStatus::failure(
                fmt::format("the page did not answer within {} s{}", limit, went));
        const Aim& aim = **answer;
        if (aim.state == Aim::State::Disabled)
            return platform::OpStatus::failure(
                fmt::format("{} is disabled in the page{} after {} s", aim.what,
                            aim.cover.empty() ? std::string() : " (inside " + aim.cover + ")", limit));
        if (aim.state == Aim::State::Covered)
            return platform::OpStatus::failure(
                fmt::format("{} is covered in the page by {} after {} s", aim.what, aim.cover, limit));
        return platform::OpStatus::failure(
            fmt::format("nothing shows \"{}\", not even the page, within {} s{}", text, limit, went));
    }
    const Aim aim = **answer;
    if (auto cover = reachable(web, aim.at, clock, messageBound); !cover.ok()) return cover;
    platform::touch::tapAt(web, aim.at);
    auto outcome = std::make_shared<std::optional<platform::PageTapOutcome>>();
    // The wait is longer than the time handed to the page, which leaves room for its answer to
    // arrive: with a slowdown of 3 these are 15 s and 45 s.
    platform::confirmTapInPage(web, aim.token, 5 * checkSlowdown(),
                               [outcome](platform::PageTapOutcome o) { *outcome = std::move(o); });
    if (!clock.waitUntil([&] { return outcome->has_value(); }, 15 * checkSlowdown(), false))
        return platform::OpStatus::failure(
            fmt::format("the tap on {} was not confirmed by the page", aim.what));
    // The address is compared with the one just before the tap, so a change named here happened
    // during or after it.
    if (!(*outcome)->reached) {
        const std::string after = web.url().value_or("");
        return platform::OpStatus::failure(
            fmt::format("the tap at {:.0f}, {:.0f} did not reach {}: {}{}", aim.at.x, aim.at.y, aim.what,
                        (*outcome)->what,
                        after != nowUrl ? fmt::format(" (the page went from {} to {})", nowUrl, after) : ""));
    }
    return platform::OpStatus::success();
}

// `target` is "#id", and substr(1) drops the '#'. A missing element and a page that does not
// answer end in the same message.
platform::OpStatus typeInPage(platform::WebView& web, const std::string& target, const std::string& text,
                              WalkClock& clock) {
    if (auto why = waitForPageLoad(web, clock); !why.ok()) return why;
    auto typed = std::make_shared<std::optional<bool>>();
    bool asked = false;
    const auto done = [&] {
        // The text is sent once only; asking at each turn of the wait would type it again and
        // again.
        if (!asked && !web.isLoading()) {
            asked = true;
            platform::typeIntoPage(web, target.substr(1), text,
                                   [typed](platform::OpStatus s) { *typed = s.ok(); });
        }
        return typed->has_value();
    };
    // `**typed` is read only after the wait has succeeded, when the optional is known to be
    // filled.
    if (!clock.waitUntil(done, 10 * checkSlowdown(), false) || !**typed)
        return platform::OpStatus::failure(fmt::format("no {} on screen, not even in the page", target));
    return platform::OpStatus::success();
}

platform::OpStatus postThroughPage(platform::WebView& web, const std::string& name,
                                   const platform::Json& body, WalkClock& clock) {
    if (auto why = waitForPageLoad(web, clock); !why.ok()) return why;
    auto posted = std::make_shared<std::optional<bool>>();
    platform::postMessageFromPage(web, name, body, [posted](platform::OpStatus s) { *posted = s.ok(); });
    // No answer in time and an answer of failure are told apart; the second test relies on the
    // first having returned.
    if (!clock.waitUntil([&] { return posted->has_value(); }, 10 * checkSlowdown(), false))
        return platform::OpStatus::failure(fmt::format("the page did not post to \"{}\" within 10 s", name));
    if (!**posted) return platform::OpStatus::failure(fmt::format("the page could not post to \"{}\"", name));
    return platform::OpStatus::success();
}

}  // namespace orvi::app::walk
