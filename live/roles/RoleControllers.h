// The four role controllers, registered with the room controller registry under their class
// names, and what every role shares when it publishes or forwards a stroke.
#pragma once

#include "sdk/ReceiptDelegate.h"

#include <functional>
#include <memory>
#include <string>

class OVBaseLiveViewController;
struct OrviStatus;

namespace platform {
class View;
}

namespace orvi {

// Registers the teacher's, the student's, the assistant's and the listener's controllers (the
// entry picks one by the member's role). Main thread; call once at start-up.
void registerRoleControllers();

// The fixed parameters every role publishes its camera and microphone with.
struct RolePublishParameters {
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 180;
    static constexpr int32_t kMaxBitrateKbps = 500;
    static constexpr int32_t kMaxFramerate = 10;
    // The camera stand-in: 0 the front camera, 1 the back one.
    static constexpr int32_t cameraId(bool isFrontCamera) { return isFrontCamera ? 0 : 1; }
};

// Publishes the own camera (when `video`) and microphone in the room with the parameters above.
void publishOwnStream(const std::string& roomId, bool video, bool isFrontCamera,
                      std::shared_ptr<Receipt<std::shared_ptr<OrviStatus>>> receipt);

// On the room's task queue, before a republish: stops the own publication when there is one and
// waits for the answer (bounded as the leave's steps are), so that the publish queued next does not
// meet the stream it replaces. Either answer runs `removeOwnTile` on the main queue; a refused stop
// is also recorded (1012) and the log uploaded.
void stopOwnStreamAndWait(const std::weak_ptr<OVBaseLiveViewController>& room,
                          std::function<void()> removeOwnTile);

// Runs `place` now when the room's main view has a size, else on the main queue once it first gets
// one: what a replay places is scaled to the main view, which may not have been laid out yet when
// the room login answers.
void placeWhenSized(platform::View& main, std::function<void()> place);

}  // namespace orvi
