// The order screen of a paid course, pushed by the course page. For now a shell holding what its
// opener sets before the push; the order itself comes with the payment screens.
#pragma once

#include "live/room/OVRoomModel.h"
#include "platform/ui/ViewController.h"

#include <optional>

class OVPaymentDetailControllerViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVPaymentDetailControllerViewController"; }

    // Handed on from the course page: YES when it was opened from a home page.
    bool hasPaper = false;
    std::optional<OVRoomModel> model;
};
