// The answer card: its panel, and the answer given through its page.
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/TouchSimulator.h"
#include "tools/orvi-demo/DemoMember.h"

#include <fmt/format.h>
#include <typeinfo>

namespace orvi::demo {

// Polls answerPanel() until the room's view holds no panel, then records "card-closed". A failed
// wait returns false and records nothing. A room that has no card yet passes at once, so this
// belongs after an answerCard() that found one.
bool Member::awaitCardClosed() {
    if (!await([&] { return answerPanel() == nullptr; }, "the answer card to close")) return false;
    say("its answer card closed");
    checklist_.record("card-closed", "", true);
    return true;
}

// Looks the panel up by its tag on every call and keeps nothing, so null means no card is in the
// room's view at that moment.
std::shared_ptr<OVH5AnswerView> Member::answerPanel() const {
    return BusinessLogic::taggedSubview<OVH5AnswerView>(*room_->view(), BusinessLogic::kAnswerTag);
}

bool Member::answerCard() {
    std::shared_ptr<OVH5AnswerView> panel;
    // The wait's own result is not needed: `panel` stays null unless the card was found.
    await([&] { return (panel = answerPanel()) != nullptr; }, "the answer card's panel");
    if (!panel) {
        say("no answer card opened");
        return false;
    }
    auto web = panel->webView();
    if (pageSide(web).real()) {
        // The card's page loads, says so and shows the question the room hands it; the member
        // taps its answer there, and the page sends it.
        auto at = findInPage(web, kOption, "its answer card's option " + std::string(kOption));
        if (!at) {
            say("its answer card's page shows no option " + std::string(kOption));
            return false;
        }
        auto hit = platform::touch::tapAt(*web, *at);
        // The tap counts only when the page's own view took it; a view lying above it would have
        // swallowed the answer.
        if (hit.get() != web.get()) {
            say(fmt::format("its tap on the answer card's option {} at ({:.0f}, {:.0f}) reached {}", kOption,
                            at->x, at->y, hit ? typeid(*hit).name() : "nothing"));
            return false;
        }
        say("its answer card's page sent the option " + std::string(kOption) + ", tapped where it shows it");
        return true;
    }
    platform::RunLoop::main().drain();
    // The order matters: the load ends, the page reports "loaded", then the answer goes out. The
    // first step refused skips the rest.
    const bool answered = pageSide(web).simulateLoadFinished() &&
                          pageSide(web).simulateScriptMessage(OVH5AnswerView::kHandlerName,
                                                              {{"clickerAction", {{"type", "loaded"}}}}) &&
                          pageSide(web).simulateScriptMessage(
                              OVH5AnswerView::kHandlerName,
                              {{"clickerSend", {{"type", "answer"}, {"id", "q1"}, {"option", kOption}}}});
    say(answered ? "its answer card's page sent the option " + std::string(kOption)
                 : "its answer card's page took no message");
    return answered;
}

}  // namespace orvi::demo
