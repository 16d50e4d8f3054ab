// The road from a class row's recordings button to the recordings list, shared by the four lists
// that offer it (the home tab, a series' chapter list, the search results, the calendar list):
//
//   1. the recordings pre-check ("api/video/select.do"); without a reply the list opens with role 0;
//   2. the user's role in the class (the SDK's role lookup); a refusal shows its "errormsg" in the
//      window and ends the road; no reply counts as role 0;
//   3. a student or listener (2, 4, 5) of a paid class (encryption 4) logs into the paid room:
//      errorcode 0 opens the list; −100 (not bought) posts "CloseSearchVC" and then "OrderVC" with
//      the class record, which opens its course page; any other code, or no reply, opens nothing
//      and shows why (D12);
//      a student or listener of a password class (room encryption 1) types the class password: the
//      list opens on confirmation — when the record carries the password, only for the same text
//      (else "密码错误" and nothing opens);
//   4. anyone else gets the list at once with their role.
//
// The openers differ only where noted in Opener. The list is `OVRecordingManagerViewController`
// with the signed-in user's id as `loginid`, the role as `userRole` and the class as `room`.
// Main thread only; every reply holds the screen weakly (a screen gone ends the road).
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "platform/json/Json.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace RecordingsRoad {

enum class Opener {
    // The home tab and the chapter list: pre-check {"role": 1, "course_id": room id text, "tag":
    // "media", "login_id": user id text} under a HUD on the screen's view; the password pop-up in
    // the screen's view, its confirmation passing the relation; the list pushed on the screen.
    HomeTab,
    ChapterList,
    // The search results: as the home tab, but the list opens after the search screen is
    // dismissed, on the navigation controller of the tab bar's selected tab.
    SearchResults,
    // The calendar list: pre-check {"course_id": room id as a number, "tag": "media"} without a
    // HUD; the password pop-up in the screen's window, its confirmation passing role 0.
    CalendarList,
};

// The pre-check body for a class (without the session's device and token); nothing when the
// calendar list's number is not a whole number (never sent as 0).
std::optional<platform::Json> preCheckBody(const OVRoomModel& room, Opener opener, int64_t userId);

// Starts the road for the class from `screen`.
void requestVerification(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room,
                         Opener opener);
// Opens the recordings list with the role.
void pushRecordVC(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room,
                  int64_t role, Opener opener);
// The navigation controller of the selected tab of the tab bar at the key window's root, or nothing.
std::shared_ptr<platform::NavigationController> getRootTabbarSelectNavigationController();

}  // namespace RecordingsRoad
