/*
 * Makes the role controllers available by class name and holds the publishing steps they share.
 * Registration hands the registry one factory per class, and a controller is built only when its
 * factory runs. Publishing and stopping both go through the shared media facade; the stop turns
 * the facade's later answer into a bounded wait on the calling queue. The placement helper holds a
 * callback back until the main view has a size.
 */
#include "live/roles/RoleControllers.h"

#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/RoomControllerRegistry.h"
#include "live/room/RoomTimings.h"
#include "live/room/StepWait.h"
#include "media/OrviMediaManager.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/View.h"

namespace orvi {

namespace {
// The cast to the common base lets one factory signature serve each role; a Controller has to be
// constructible from a RoomControllerStart.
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
                      std::shared_ptr<Receipt<std::shared_ptr<OrviStatus>>> receipt) {
    using P = RolePublishParameters;
    // Audio is published whatever `video` says, so a voice-only publication differs from a camera
    // one in that argument alone.
    OrviMediaManager::sharedInstance()->publishStreamWith(
        roomId, P::kWidth, P::kHeight, /*audio=*/true, video, P::cameraId(isFrontCamera), P::kMaxBitrateKbps,
        P::kMaxFramerate, std::move(receipt));
}

// This blocks its caller while the answer arrives on the main queue, so a call made on the main
// queue would hold up the very answer it waits for.
void stopOwnStreamAndWait(const std::weak_ptr<OVBaseLiveViewController>& room,
                          std::function<void()> removeOwnTile) {
    constexpr int32_t kStopPublishFailedCode = 1012;
    const double bound = RoomTimings::current().leaveStepBoundSeconds;
    // Shared with both answers, because one that comes after the bound has run out still releases
    // it.
    auto step = std::make_shared<StepWait>();
    // Stays false when there is nothing to stop; waiting then would last the full bound, as nobody
    // would release the step.
    bool issued = false;
    platform::DispatchQueue::main()->sync([&] {
        auto facade = OrviMediaManager::sharedInstance();
        if (room.expired() || !facade->isPublish()) return;
        issued = true;
        facade->stopPulish(Receipt<std::shared_ptr<platform::View>>::init(
            [room, step, removeOwnTile](const std::shared_ptr<platform::View>&) {
                // The tile goes before the release, so the next queued task finds it gone. The
                // release happens even without a room, or the queue would sit out the bound.
                if (!room.expired()) removeOwnTile();
                step->release();
            },
            [room, step, removeOwnTile](const std::string& error) {
                if (auto self = room.lock()) {
                    removeOwnTile();
                    self->saveLog(2, kStopPublishFailedCode, error, OVBaseLiveViewController::kGeneralLog);
                    self->uplog(OVBaseLiveViewController::kGeneralLog);
                }
                step->release();
            }));
    });
    // Running out of time is only logged: the queue moves on while the stop may still be pending.
    if (issued && !StepWait::wait(step, bound))
        platform::logWarn("roles", "stopping the own stream did not answer within {} s", bound);
}

void placeWhenSized(platform::View& main, std::function<void()> place) {
    if (!main.bounds().isEmpty()) return place();
    // The observer needs its own token, which is known only once observeBounds returns, hence a
    // shared cell filled afterwards.
    auto token = std::make_shared<uint64_t>(0);
    std::weak_ptr<platform::View> weak = main.weak_from_this();
    *token = main.observeBounds([weak, token, place](const platform::Rect&, const platform::Rect& now) {
        // A change that leaves the view empty keeps the observer in place for the next one.
        if (now.isEmpty()) return;
        if (auto view = weak.lock()) view->removeBoundsObserver(*token);
        // After the layout pass that sized the main view, which places its subviews as it goes.
        platform::dispatchMain(place);
    });
}

}  // namespace orvi
