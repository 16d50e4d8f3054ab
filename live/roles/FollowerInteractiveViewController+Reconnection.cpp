// The student's, the assistant's and the listener's reconnection.
#include "live/roles/FollowerInteractiveViewController.h"
