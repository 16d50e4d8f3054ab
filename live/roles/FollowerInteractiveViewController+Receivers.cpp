// The student's, the assistant's and the listener's classroom RPC receivers.
#include "live/roles/FollowerInteractiveViewController.h"
