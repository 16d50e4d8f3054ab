// Camera and microphone checks before a block runs: with access granted (now or at the prompt)
// the block runs on the main queue; restricted, denied or refused access shows an alert whose
// "去设置" opens the application's settings page and whose "取消" only closes it.
//
//   PermissionCheck::checkCamareStatus(*this, [weak] {
//       PermissionCheck::checkMicPhoneStatus(*self, [weak] { /* start publishing */ });
//   });
//
// The platform answers prompts on a thread of its own; the blocks and the alerts always run on the
// main queue, after the call has returned.
#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace PermissionCheck {

void checkCamareStatus(platform::ViewController& vc, std::function<void()> block);
void checkMicPhoneStatus(platform::ViewController& vc, std::function<void()> block);
// On the main queue: the controller's two-button alert with these texts; its done button opens the
// application's settings page. Nothing when the controller has gone by then.
void answerWithTitle(platform::ViewController& vc, const std::string& title, const std::string& message,
                     const std::string& doneName, const std::string& cancelName);

}  // namespace PermissionCheck
