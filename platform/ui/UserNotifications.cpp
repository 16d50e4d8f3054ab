/*
 * Keeps two process-wide masks, what the user would grant and what is granted now, in atomics.
 */
#include "platform/ui/UserNotifications.h"

#include <atomic>

namespace platform::UserNotifications {

namespace {
constexpr unsigned kAll = UserNotificationTypeBadge | UserNotificationTypeSound | UserNotificationTypeAlert;
std::atomic<unsigned> grants{kAll};
std::atomic<unsigned> current{UserNotificationTypeNone};
}  // namespace

void registerUserNotificationSettings(UserNotificationSettings settings) {
    // Asking for badge and alert (5) when sound and alert (6) are granted leaves alert (4). The
    // result replaces the earlier one.
    current = settings.types & grants.load();
}

UserNotificationSettings currentUserNotificationSettings() {
    return {current.load()};
}

unsigned enabledRemoteNotificationTypes() {
    return current.load();
}

void setUserGrants(unsigned types) {
    grants = types & kAll;
}

void setCurrentTypes(unsigned types) {
    current = types & kAll;
}

}  // namespace platform::UserNotifications
