// The teacher's member callbacks, hands-up, reconnection and phone calls.
#include "live/roles/TeacherInteractiveViewController.h"
