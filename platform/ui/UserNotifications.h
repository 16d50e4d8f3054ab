// The user's notification permission. A program registers the types it wants (badge, sound,
// alert); the user grants some of them (a test scripts what the user grants: everything asked,
// by default) and the current settings then hold the granted types. Remote-notification types
// follow the same grant.
#pragma once

namespace platform {

enum UserNotificationType : unsigned {
    UserNotificationTypeNone = 0,
    UserNotificationTypeBadge = 1u << 0,
    UserNotificationTypeSound = 1u << 1,
    UserNotificationTypeAlert = 1u << 2,
};

struct UserNotificationSettings {
    unsigned types = UserNotificationTypeNone;
};

namespace UserNotifications {

void registerUserNotificationSettings(UserNotificationSettings settings);
UserNotificationSettings currentUserNotificationSettings();
// Types enabled for remote notifications (the granted ones).
unsigned enabledRemoteNotificationTypes();
// Test hook: the types the user grants when asked (all by default), and what is granted now.
void setUserGrants(unsigned types);
void setCurrentTypes(unsigned types);

}  // namespace UserNotifications

}  // namespace platform
