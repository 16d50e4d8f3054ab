// What the two class lists (the home tab and the calendar list) do alike around a user's classes,
// written once:
//   - connectSignal: keeps the signalling link up; a failed connect asks "连接信令失败" with "重试"
//     (connects again) and "退出程序" (ends the program with status 1);
//   - windowFlg: at load, the certification result pop-up for a user whose window flag is 0;
//   - creatRoom: the creation gate (sub-account, network, certification) and the class form;
//   - fetchUserFunctions / ishideOf: the user-functions list, read as the forms' `ishide`.
// Main thread only; replies hold the screen weakly.
#pragma once

#include "app/profile/OVAuthUserState.h"
#include "platform/json/Json.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ClassGate {

// Connects the signalling link unless it is up; the alert goes into the screen's view.
void connectSignal(const std::shared_ptr<platform::ViewController>& screen);

struct ReviewOptions {
    // A progress HUD over the screen's view while the state is asked for (the calendar list).
    bool hud = false;
    // The refused pop-up's "编辑信息" action; none leaves the button without one.
    std::function<void()> editAction;
};
// Asks for the certification state, hands it to `keep` (the screen's `stateModel`), and when the
// session user's window flag is 0 shows the pop-up of that state in the application's window.
void windowFlg(const std::shared_ptr<platform::ViewController>& screen,
               std::function<void(std::optional<OVAuthUserState>)> keep, ReviewOptions options = {});

// The first checks of every creation gate: a signed-in main account ("子账号无法创建课堂") and a network
// ("请检查网络连接"), each refusal shown in the window; true when both pass.
bool creationAllowed();

// The creation gate of the create button. `style` is the form's mode when the caller fixes one
// (the calendar list, in every branch); without it the full variant's admitted states set 1 and
// the reduced variant sets none. The certification form goes on the screen's navigation stack.
void creatRoom(const std::shared_ptr<platform::ViewController>& screen, std::optional<int64_t> style = {});

// The alert asking a user without certification to submit it ("立即认证" pushes the certification
// form on the screen's navigation stack), in the application's window.
void certificationPrompt(const std::shared_ptr<platform::ViewController>& screen);

// The forms' `ishide` for a user-functions reply: 1 for an array holding the number 1, 0 for a
// non-empty array without it, nothing for an empty array, an object or no reply.
std::optional<int32_t> ishideOf(const std::optional<platform::Json>& reply);
// Posts the user-functions call; `done` gets ishideOf its reply, always exactly once.
void fetchUserFunctions(std::function<void(std::optional<int32_t>)> done);

}  // namespace ClassGate
