// The student's, the assistant's and the listener's phone calls and leaving.
#include "live/roles/FollowerInteractiveViewController.h"
