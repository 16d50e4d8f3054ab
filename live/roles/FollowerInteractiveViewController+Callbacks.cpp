// The student's, the assistant's and the listener's member callbacks and chat.
#include "live/roles/FollowerInteractiveViewController.h"
