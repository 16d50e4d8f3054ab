// The recordings list of one lesson, made with a plain initialiser and pushed by the application
// delegate when a live class asks for it. For now a shell holding what its opener sets before
// the push; the list itself comes with the rooms screens.
#pragma once

#include "live/room/OVRoomModel.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <optional>
#include <string>

class OVRecordingManagerViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVRecordingManagerViewController"; }

    // Sent as login_id when listing: the user's id in decimal, or an app URL's login id.
    std::optional<std::string> loginid;
    int64_t userRole = 0;
    std::optional<OVRoomModel> room;
};
