#include "live/roles/MemberControl.h"

#include "live/room/InteractiveViewController.h"
#include "live/tools/OVMamberView.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"

namespace orvi {

namespace {
constexpr const char* kTag = "MemberControl";
constexpr int32_t kUserExtendFailed = 1003;
}  // namespace

bool toggleMemberPrivilege(InteractiveViewController& room, const OVUserSelectStatu& member,
                           OVUserExtend::PrivilegeWriter writer, PrivilegeChanged changed) {
    auto rewrite = OVUserExtend::rewritePrivilege(member.user.user_extend, writer);
    if (!rewrite) {
        platform::logWarn(kTag, "the member's user extension is not a record; its privilege stays");
        return false;
    }
    auto users = OrviSDKManager::getUserManager();
    if (!users) return false;
    std::weak_ptr<InteractiveViewController> weak =
        std::static_pointer_cast<InteractiveViewController>(room.shared_from_this());
    users->update(member.user.session_id, rewrite->text,
                  ReceiptDelegate::init(
                      [weak, rewrite = *rewrite, changed = std::move(changed)](const std::any&) {
                          auto self = weak.lock();
                          if (!self) return;
                          self->refreshOpenMemberList();
                          if (changed) changed(rewrite);
                      },
                      [weak](const std::string& error) {
                          auto self = weak.lock();
                          if (!self) return;
                          self->saveLog(2, kUserExtendFailed, error, InteractiveViewController::kGeneralLog);
                          self->uplog(InteractiveViewController::kGeneralLog);
                      }));
    return true;
}

}  // namespace orvi
