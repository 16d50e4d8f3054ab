// The student's, the assistant's and the listener's login success and the replay of the room's stored
// snapshots.
#include "live/roles/FollowerInteractiveViewController.h"
