#include "live/roles/RoleControllers.h"

#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/RoomControllerRegistry.h"
#include "media/OrviMediaManager.h"

namespace orvi {

namespace {
template <class Controller>
void registerRole(const char* className) {
    RoomControllerRegistry::shared().registerClass(className, [](const RoomControllerStart& start) {
        return std::static_pointer_cast<platform::ViewController>(std::make_shared<Controller>(start));
    });
}
}  // namespace

void registerRoleControllers() {
    registerRole<TeacherInteractiveViewController>("TeacherInteractiveViewController");
    registerRole<StudentInteractiveViewController>("StudentInteractiveViewController");
    registerRole<AssitantInteractiveViewController>("AssitantInteractiveViewController");
    registerRole<ListenerInteractiveViewController>("ListenerInteractiveViewController");
}

void publishOwnStream(const std::string& roomId, bool video, bool isFrontCamera,
                      std::shared_ptr<ReceiptDelegate> receipt) {
    using P = RolePublishParameters;
    OrviMediaManager::sharedInstance()->publishStreamWith(
        roomId, P::kWidth, P::kHeight, /*audio=*/true, video, P::cameraId(isFrontCamera), P::kMaxBitrateKbps,
        P::kMaxFramerate, std::move(receipt));
}

}  // namespace orvi
