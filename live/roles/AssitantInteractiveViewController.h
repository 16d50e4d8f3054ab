// The assistant's room controller (role 3; the class name is spelled so): a follower that goes on
// stage and controls the members from its member list (mute, grant, invite, take down, chat ban,
// removal) and receives the on-stage error message.
//
//   AssitantInteractiveViewController.cpp   member control
//
// Main thread.
#pragma once

#include "live/roles/FollowerInteractiveViewController.h"

class AssitantInteractiveViewController : public FollowerInteractiveViewController {
public:
    explicit AssitantInteractiveViewController(const RoomControllerStart& start);
    ~AssitantInteractiveViewController() override;
    std::string className() const override { return "AssitantInteractiveViewController"; }

    // ---- Member control ------------------------------------------------------------------------

private:
    std::shared_ptr<AssitantInteractiveViewController> selfPtr();

    // ---- Member control ------------------------------------------------------------------------
};
