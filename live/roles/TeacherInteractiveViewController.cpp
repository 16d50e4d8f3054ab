#include "live/roles/TeacherInteractiveViewController.h"

TeacherInteractiveViewController::TeacherInteractiveViewController(const RoomControllerStart& start)
    : InteractiveViewController(start) {}

TeacherInteractiveViewController::~TeacherInteractiveViewController() = default;

std::shared_ptr<TeacherInteractiveViewController> TeacherInteractiveViewController::selfPtr() {
    return std::static_pointer_cast<TeacherInteractiveViewController>(shared_from_this());
}
