#include "live/roles/FollowerInteractiveViewController.h"

FollowerInteractiveViewController::FollowerInteractiveViewController(const RoomControllerStart& start,
                                                                     FollowerRole role)
    : InteractiveViewController(start), followerRole_(role) {}

FollowerInteractiveViewController::~FollowerInteractiveViewController() = default;

std::shared_ptr<FollowerInteractiveViewController> FollowerInteractiveViewController::selfPtr() {
    return std::static_pointer_cast<FollowerInteractiveViewController>(shared_from_this());
}
