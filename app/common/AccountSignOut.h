// The sign-out road of the settings screen and the password change: the session signs out at the
// service; when that request ends, with or without success, the archive is gone, the root becomes
// the sign-in screen with the phone number stored under "UserDefaultPhoneNum" filled in, and a
// connected SDK link is closed. Without a stored session the road goes straight to sign-in.
#pragma once

namespace orvi::common {

void signOutToSignIn();

}  // namespace orvi::common
