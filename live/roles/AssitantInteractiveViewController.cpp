#include "live/roles/AssitantInteractiveViewController.h"

AssitantInteractiveViewController::AssitantInteractiveViewController(const RoomControllerStart& start)
    : FollowerInteractiveViewController(start, FollowerRole::Assistant) {}

AssitantInteractiveViewController::~AssitantInteractiveViewController() = default;

std::shared_ptr<AssitantInteractiveViewController> AssitantInteractiveViewController::selfPtr() {
    return std::static_pointer_cast<AssitantInteractiveViewController>(shared_from_this());
}
