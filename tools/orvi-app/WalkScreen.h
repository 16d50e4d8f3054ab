// The walk's screen reader: which views show, the texts they show and what a walk can name, what
// would take a finger's touch instead of its target, and the screens on top.
#pragma once

#include "platform/core/OpStatus.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "tools/orvi-app/Walk.h"
#include "tools/orvi-app/WalkClock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::app::walk {

// Every visible view of the application's windows, back to front. Each window is laid out first,
// as the screen's next frame would be.
std::vector<std::shared_ptr<platform::View>> visibleViews();

// The front-most web view on screen (among `views`, else among the visible views) whose page the
// engine runs (chromium), or null.
std::shared_ptr<platform::WebView> frontPage(const std::vector<std::shared_ptr<platform::View>>& views);
std::shared_ptr<platform::WebView> frontPage();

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

std::vector<Shown> whatShows();
// Whether `shown` was in the list from before: the same text on the same view or alert.
bool shownBefore(const Shown& shown, const std::vector<Shown>& before);
// Keeps of `before` what still shows in `now`: a text that went and came back is new again.
void keepShowing(std::vector<Shown>& before, const std::vector<Shown>& now);

// What a walk can name on screen, front-most first (`ids`, a failure's list).
std::vector<std::string> nameableEntries();
// "showing #login "登 录", "…"" of the sixteen front-most, for a failure's message.
std::string listShown();

// The shown texts with Chinese (wide) characters in them, but for those that contain one of the
// `allowed` texts ("A | B | C").
std::vector<std::string> chineseTextsShown(const std::string& allowed);

// What would take a finger's touch aimed at `target` at `local` (its own coordinates) instead of
// it, as a failure "covered by …"; ok when the touch reaches it.
platform::OpStatus coveredBy(platform::View& target, platform::Point local);
// The same, once a passing message over the target (a HUD of text only, which hides by itself) has
// gone, as a user waits for it: walk time moves on meanwhile, for at most `bound` seconds, past
// which it fails saying so. An alert (which stays until it is answered) or a spinner over the
// target fails at once.
platform::OpStatus reachable(platform::View& target, platform::Point local, WalkClock& clock, double bound);

// Whether a message (a progress HUD's text, a passing one or a spinner's) shows the text: other
// texts on screen, such as a note of the same words, do not count.
bool messageShows(const std::string& text);

// The front-most alert view on screen with a button of that title, and the button's index.
std::shared_ptr<platform::AlertView> alertWithButton(const std::string& title, int64_t& index);

// ---- Screens --------------------------------------------------------------------------------

std::shared_ptr<platform::ViewController> topController();
// The navigation controller on screen: the front-most controller's, looking into a tab bar's
// selected tab.
std::shared_ptr<platform::NavigationController> currentNavigation();

}  // namespace orvi::app::walk
