// The teacher's member management from the member list.
#include "live/roles/TeacherInteractiveViewController.h"

void TeacherInteractiveViewController::showMember() {
    logMark(__func__, __LINE__);
}
