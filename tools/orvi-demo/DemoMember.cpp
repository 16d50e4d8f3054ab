// One member of the classroom demo: signs in, enters the class through the entry road in the
// real room controller of its role (orvi::registerRoleControllers), plays its part there headless,
// checks off what it expected to see, writes a PNG of its room view, and leaves through the
// controller. Everything it sees is printed as one line.
#include "tools/orvi-demo/DemoMember.h"

#include "foundation/session/RootClass.h"
#include "live/roles/RoleControllers.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "live/tools/OVCourseEvaluationView.h"
#include "media/OrviMediaManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "tools/orvi-demo/DemoMedia.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <iostream>
#include <signal.h>

namespace orvi::demo {

// Takes one member from its account to an exit code: runMember() finds the account and hooks the
// signals, and Member::run() sets up the SDK, enters, plays the part and leaves. The waiting is
// done by turning the main run loop in await() and pause(), so callbacks arrive inside those
// calls. A signal only sets this flag; interrupted() reads it, the running wait gives up, and
// run() goes on to endEarly(), which ends the process.
volatile sig_atomic_t memberStopSignal = 0;

// The observer is registered before enter(), so that it hears what the login brings. The result is
// 0 only when the part, the leave and, outside a run by hand, the checklist all came out well.
int Member::run() {
    platform::HostResolver::setLoopbackOnly(true);
    // The loopback services are the member's whole network: a machine whose only interface is
    // the loopback counts as offline, and the room would never upload its logs.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    // Zero or less keeps the bound that is already set; await() quotes the one in force when it
    // gives up.
    if (options_.connectTimeout > 0) {
        auto timings = SdkTimings::current();
        timings.connectBoundSeconds = options_.connectTimeout;
        SdkTimings::set(timings);
    }
    OrviSDK::udp(account_.kcp);
    OrviSDK::init(kAppKey, 3);
    OrviSDK::setSingalServerGroupUrl(options_.groupUrl);
    OrviSDK::setMediaServerGroupUrl(options_.mediaUrl);
    if (teacher()) useToneMicrophone(kToneHz);
    if (studentA()) useToneMicrophone(kStudentToneHz);
    // One deadline for the whole part, not one per wait: with 120 seconds asked for and 100 gone,
    // the next await() has 20 left.
    deadline_ =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options_.seconds));
    users_ = std::dynamic_pointer_cast<V3_UserManager>(OrviSDKManager::getUserManager());
    observer_ = std::make_shared<Observer>(checklist_);
    users_->addDelegate(observer_);
    OrviSDKManager::getRpcManager()->addDelegate(observer_);
    OrviSDKManager::getStatusManager()->addDelegate(observer_);
    orvi::registerRoleControllers();

    if (!byHand()) expectations();
    bool ok = enter();
    if (ok) ok = byHand() ? playByHand() : teacher() ? teach() : follow();
    // endEarly() does not return, so the code below runs only for a member that was not
    // interrupted up to here.
    if (interrupted()) endEarly();
    if (connectWatch_->timedOut) {
        // No session came: there is no room to leave.
        OrviSDKManager::getConnectManager()->disconnect();
        OrviMediaManager::sharedInstance()->aveStop();
        platform::RunLoop::main().runFor(0.2);  // the engine ends on the main queue
        return 1;
    }
    checklist_.nameSenders();
    if (!byHand()) reportUsage();
    const bool leftCleanly = leave();
    if (memberStopSignal != 0) endEarly();  // a signal during the leave
    if (byHand()) return ok && leftCleanly ? 0 : 1;
    // Called before the result is put together, so the report is printed even when the part or the
    // leave failed.
    const bool passed = checklist_.report(account_.nickname);
    return passed && ok && leftCleanly ? 0 : 1;
}

void Member::cue(const std::string& line) {
    if (byHand())
        platform::logDebug("demo", "cue {}", line);
    else
        say(line);
}

// Turns the main run loop until done() holds, the deadline passes, the connect times out or the
// member is interrupted. done() is called over and over between the callbacks, so it must be cheap
// and must not block. Of the failures, only an interruption goes unprinted here, because
// endEarly() gives its reason.
bool Member::await(const std::function<bool()>& done, const std::string& what) {
    if (interrupted()) return false;
    const double left = std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
    bool met = false;
    platform::RunLoop::main().runUntil(
        [&] {
            watch();
            met = !connectWatch_->timedOut && done();
            return met || connectWatch_->timedOut || interrupted();
        },
        std::max(0.0, left));
    // Asked first, so a condition met in the same turn as a signal still counts; the next wait is
    // the one that stops.
    if (met) return true;
    if (interrupted()) return false;
    if (connectWatch_->timedOut) {
        const std::string why =
            fmt::format("no signalling session within {:g} s (连接超时) from the server group at {}",
                        SdkTimings::current().connectBoundSeconds, options_.groupUrl);
        say("gave up waiting for " + what + ": " + why);
        std::cerr << "orvi-demo: " << why << std::endl;
        return false;
    }
    say("gave up waiting for " + what);
    return false;
}

// Hangs a receipt of its own on a connect under way to learn how it ends. pending keeps it to one
// receipt at a time; once that is answered, a later call can watch the next connect. Only an error
// holding 连接超时 sets timedOut, and nothing here clears it, so await() fails from then on.
void Member::watchConnect() {
    if (connectWatch_->pending) return;
    auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
    if (!connect || connect->pendingReceiptCount() == 0) return;
    auto watch = connectWatch_;
    watch->pending = true;
    connect->secretAddReceiptDelegate(Receipt<>::init([watch] { watch->pending = false; },
                                                      [watch](const std::string& error) {
                                                          watch->pending = false;
                                                          if (error.find("连接超时") != std::string::npos)
                                                              watch->timedOut = true;
                                                      }));
}

// Bounded by its own seconds, not by deadline_: a pause can run past the deadline, and the next
// await() then starts with zero seconds.
void Member::pause(double seconds) {
    platform::RunLoop::main().runUntil(
        [&] {
            watch();
            return interrupted();
        },
        seconds);
}

// A signal stops both kinds of member, a lost link only one played by hand, since the scripted
// class has an outage to sit out. With the link down since 100 s and unreachableSeconds at 30,
// this turns true at 130 s if linkDown is still set.
bool Member::interrupted() {
    if (memberStopSignal != 0) return true;
    if (!byHand() || !observer_ || !observer_->linkDown) return false;
    return platform::Clock::shared().monotonic() - observer_->linkDownAt >= options_.unreachableSeconds;
}

// Logs out and takes the room down within one shared allowance, then ends the process. It turns
// the run loop directly because await() returns false at once for an interrupted member. With 5
// seconds allowed and 3 spent on the logout, the dismissal would get 2.
void Member::endEarly() {
    // Read once, so a second signal changes neither the reason printed nor the exit code: 128 plus
    // the number, which makes 143 for SIGTERM (15).
    const int signalNumber = memberStopSignal;
    const std::string why = signalNumber != 0
                                ? fmt::format("SIG{} received", sigabbrev_np(signalNumber))
                                : fmt::format("the signalling service at {} has been unreachable for {:g} s",
                                              options_.groupUrl, options_.unreachableSeconds);
    say(why + ": leaves the room");
    const double start = platform::Clock::shared().monotonic();
    const auto left = [&] {
        return std::max(0.0, start + kStopLeaveSeconds - platform::Clock::shared().monotonic());
    };
    // No value means unanswered, an empty string a logout that worked, other text its error. It is
    // shared with the receipt because a reply may still come after the wait ran out.
    auto answered = std::make_shared<std::optional<std::string>>();
    if (users_ && users_->isLogin()) {
        users_->logout(Receipt<>::init([answered] { *answered = ""; },
                                       [answered](const std::string& error) { *answered = error; }));
        platform::RunLoop::main().runUntil([&] { return answered->has_value(); }, left());
    }
    if (room_) {
        room_->logoutRoom(nullptr);
        platform::RunLoop::main().runUntil([&] { return screen_->presentedViewController() == nullptr; },
                                           left());
    }
    if (answered->has_value() && answered->value().empty())
        say(fmt::format("left the room ({:.2f} s)", platform::Clock::shared().monotonic() - start));
    else
        say(answered->has_value() ? "could not leave the room: " + answered->value()
                                  : fmt::format("could not leave the room within {:g} s", kStopLeaveSeconds));
    if (signalNumber == 0) std::cerr << "orvi-demo: " << why << std::endl;
    OrviSDKManager::getConnectManager()->disconnect();
    OrviMediaManager::sharedInstance()->aveStop();
    // std::_Exit need not flush the streams, so the last lines could be lost without this.
    std::cout.flush();
    std::cerr.flush();
    // Now, without the destructors: the engines' threads may still run.
    std::_Exit(signalNumber != 0 ? 128 + signalNumber : 1);
}

// Turns a receipt-style call into a plain yes or no by waiting for its answer. The answer is held
// by shared pointers because the receipt can outlive this call when the wait gives up first.
bool Member::request(const std::string& what, const std::function<void(std::shared_ptr<Receipt<>>)>& call) {
    auto result = std::make_shared<std::optional<bool>>();
    auto error = std::make_shared<std::string>();
    call(Receipt<>::init([result] { *result = true; },
                         [result, error](const std::string& e) {
                             *result = false;
                             *error = e;
                         }));
    if (!await([&] { return result->has_value(); }, what)) return false;
    if (!**result) say(what + " failed: " + *error);
    return **result;
}

bool Member::signIn() {
    auto signedIn = std::make_shared<std::optional<bool>>();
    RootClass::sign(account_.phone, std::string("pw-") + account_.userId,
                    std::string("demo-device-") + account_.userId, nullptr,
                    [signedIn](std::optional<RootClass> session, std::optional<platform::NetError>) {
                        *signedIn = session.has_value();
                    });
    if (!await([&] { return signedIn->has_value(); }, "the sign-in")) return false;
    if (!**signedIn) say("the sign-in failed");
    return **signedIn;
}

bool Member::enter() {
    if (!signIn()) return false;
    using platform::CaptureAccess;
    using platform::CaptureAuthorizationStatus;
    using platform::CaptureMediaType;
    CaptureAccess::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
    CaptureAccess::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
    say(fmt::format("signed in as {}; entering \"{}\" over {}", account_.nickname, options_.room,
                    account_.kcp ? "KCP (UDP)" : "TCP"));
    window_->makeKeyAndVisible();
    window_->setRootViewController(screen_);
    BusinessLogic::search(*screen_, options_.room);
    if (!await(
            [&] {
                // The cast leaves room_ null while nothing or some other controller is presented,
                // so the wait goes on until the room itself is up.
                room_ =
                    std::dynamic_pointer_cast<InteractiveViewController>(screen_->presentedViewController());
                return room_ != nullptr;
            },
            "the room controller"))
        return false;
    // Laid out as the first display pass would lay it out, before the room login completes.
    room_->view()->layoutIfNeeded();
    say(fmt::format("entered in {}", room_->className()));
    const auto teacherRoom = std::dynamic_pointer_cast<TeacherInteractiveViewController>(room_);
    // Logged in once the member list holds the member itself (the login reply fills it).
    if (!await(
            [&] {
                // Being logged in is not enough: the user list must also hold the member's own
                // session. teacherRoom is null in the other roles, which drops the last condition
                // for them.
                return users_->isLogin() &&
                       std::ranges::any_of(users_->getUserArr(),
                                           [](const User& u) { return u.session_id == ownSessionId(); }) &&
                       (!teacherRoom || teacherRoom->selfTempStatus);
            },
            teacherRoom ? "the room login and the publish" : "the room login"))
        return false;
    auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
    if (connect && connect->isUDP() != account_.kcp)
        say("note: the connection did not use the transport asked for");
    std::string names;
    for (const auto& u : users_->getUserArr()) {
        names += (names.empty() ? "" : ", ") + nameOf(u);
        if (u.session_id != ownSessionId()) checklist_.record("in-at-login", nameOf(u), true);
    }
    say(fmt::format("joined room {} as {} (session {}); members: {}", room_->roomModel.room_id.value_or(""),
                    account_.nickname, ownSessionId(), names));
    // Streams already on are taken from the stored status, so follow()'s first wait can be met by
    // one that began before this member came.
    if (auto streams = OrviSDKManager::getStatusManager()->getStatusArr("stream")) {
        for (const auto& s : *streams) {
            say(fmt::format("saw {}'s status \"stream\" at its login", Observer::label(s.session_id)));
            checklist_.record("status", s.session_id, false, s.tag);
        }
    }
    cue(kInRoomCue);
    return true;
}

// Leaves as a user would, by button and popup, then checks what should be gone: the presented
// room, the controller object and the playing streams. A member already removed skips the button
// and keeps pressed true. A failed check does not stop the later ones, so all four results are
// printed.
bool Member::leave() {
    if (!room_) return false;
    // Leaving gets its own time, also when the member gave up on something before.
    deadline_ = std::max(deadline_, std::chrono::steady_clock::now() + std::chrono::seconds(kLeaveSeconds));
    bool pressed = true;
    // Compared before the button is pressed; afterwards, a room that is gone would look the same
    // whoever ended it.
    const bool removed = screen_->presentedViewController() != room_;
    if ((byHand() || !studentB()) && !removed) {
        room_->interactiveView()->outRoomBtn()->sendActionsForControlEvents(
            platform::ControlEventTouchUpInside);
        say("pressed the leave button of its main view");
        if (evaluates()) {
            std::shared_ptr<OVCourseEvaluationView> evaluation;
            pressed = await([&] { return (evaluation = popUp<OVCourseEvaluationView>()) != nullptr; },
                            "the course evaluation");
            if (pressed) {
                evaluation->setScore(kEvaluationScore);
                evaluation->content()->setText(evaluationComment(account_));
                say(fmt::format("gave the course evaluation {} stars and the comment \"{}\"",
                                kEvaluationScore, evaluationComment(account_)));
                evaluation->doneAction();
            }
        } else {
            std::shared_ptr<OVAlertView> confirmation;
            pressed = await([&] { return (confirmation = popUp<OVAlertView>()) != nullptr; },
                            "the leave's confirmation");
            if (pressed) {
                say("confirmed \"" + confirmation->content()->text() + "\"");
                confirmation->doneAction();
            }
        }
        // No popup came, so the room is closed through its controller instead; the leave still
        // counts as failed because pressed stays false.
        if (!pressed) room_->logoutRoom(nullptr);
    }
    const bool dismissed =
        await([&] { return screen_->presentedViewController() == nullptr; }, "the end of the leave");
    // room_ must be given up before the wait, or the member's own reference would keep the
    // controller alive and weak could not expire.
    std::weak_ptr<InteractiveViewController> weak = room_;
    room_.reset();
    const bool released = await([&] { return weak.expired(); }, "the release of the room controller");
    // Read before aveStop(), so that it tells whether the leave itself ended the streams.
    const bool silent = OrviMediaManager::sharedInstance()->playingStreams().empty();
    OrviSDKManager::getConnectManager()->disconnect();
    OrviMediaManager::sharedInstance()->aveStop();
    platform::RunLoop::main().runFor(0.2);  // the engine ends on the main queue
    say(std::string(pressed ? "  ✓ " : "  ✗ ") +
        (studentB() || removed ? "removed by the teacher"
         : evaluates()         ? "left through the leave button and the course evaluation"
                               : "left through the leave button and its confirmation"));
    say(std::string(dismissed ? "  ✓ " : "  ✗ ") + "the room was left and dismissed");
    say(std::string(released ? "  ✓ " : "  ✗ ") + "the room controller was released");
    say(std::string(silent ? "  ✓ " : "  ✗ ") + "no stream plays after the leave");
    return pressed && dismissed && released && silent;
}

int runMember(const MemberOptions& options) {
    const auto* account = findMember(options.name, options.students);
    if (account == nullptr) {
        std::cerr << "orvi-demo: unknown member " << options.name << '\n';
        return 2;
    }
    // SIGINT and SIGTERM only set the flag: the member leaves the room at its next turn.
    struct sigaction action {};
    action.sa_handler = [](int signalNumber) { memberStopSignal = signalNumber; };
    sigemptyset(&action.sa_mask);
    // The zeroed action carries no SA_RESTART, so a blocking system call may return early with
    // EINTR when one of these signals arrives.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return Member(options, *account).run();
}

}  // namespace orvi::demo
