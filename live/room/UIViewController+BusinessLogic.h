// Entering a class from any screen: a chapter alias (a class row, a search result) or an app URL
// ("orviclient://?room_id=…&role=…"). The entry looks the room up, settles the user's role, handles
// series courses, paid chapters, class passwords, white-list and app-URL rooms, sends the room
// login of the room's type and presents the room controller of the role modally
// (RoomControllerRegistry.h).
//
// The entering screen keeps two values of its own: `roomM`, the room of the login under way (the
// login reply reads it back), and `tempRoomM`, the app-URL record that makes an entry a URL entry.
// `tempRoomM` is cleared wherever the entry ends, presented or not (live/room/README.md
// "Entering a class"), so a later ordinary entry from the same screen never runs with an old URL's
// login id and token.
//
// Every request completion keeps the entering screen alive until it has run. Main thread only.
#pragma once

#include "foundation/records/OVRoomModel.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "platform/core/Result.h"
#include "platform/json/Json.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace BusinessLogic {

inline constexpr const char* kAppURLPrefix = "orviclient://?";

// Notifications of the entry.
inline constexpr const char* kCloseSearchVC = "CloseSearchVC";      // no object
inline constexpr const char* kCourseLiset = "CourseLiset ";         // the series course's room record
inline constexpr const char* kOrderVC = "OrderVC";                  // the unpaid chapter's room record
inline constexpr const char* kOtherRoomRefesh = "otherRoomRefesh";  // the room record, student entries

// Entry roles: which room login step ran, and so which controller is presented.
inline constexpr int64_t kEntryTeacher = 0;
inline constexpr int64_t kEntryAssistant = 1;
inline constexpr int64_t kEntryStudent = 2;
inline constexpr int64_t kEntryWhiteListStudent = 3;
inline constexpr int64_t kEntryListener = 4;

// Room types (the room login request): 0 open, 1 class password, 2 white list, 3 app URL, 4 paid.
inline constexpr int64_t kRoomOpen = 0;
inline constexpr int64_t kRoomPassword = 1;
inline constexpr int64_t kRoomWhiteList = 2;
inline constexpr int64_t kRoomCallBack = 3;
inline constexpr int64_t kRoomPaid = 4;

// The controller class and its role code for an entry role; nothing outside 0 to 4.
struct RoomControllerChoice {
    const char* className;
    int64_t role;
};
std::optional<RoomControllerChoice> roomControllerForEntryRole(int64_t entryRole);

// Reads the app URL, keeps the record as `tempRoomM` and searches its room_id (series flag on).
// A refused URL sends nothing and leaves no `tempRoomM`.
void intoCallBackRoom(platform::ViewController& vc, std::string_view url,
                      std::string_view protocolName = kAppURLPrefix);
// The record of an app URL whose query follows `protocolName` ("orviclient://?"), or why not.
platform::Result<OVURLRoomInfoModel> prasaURL(std::string_view url,
                                              std::string_view protocolName = kAppURLPrefix);

// Looks the chapter up (series flag on), then the role step.
void search(platform::ViewController& vc, const std::string& alias);
void search(platform::ViewController& vc, const std::string& alias, bool isSeries);
// Series check, the role (the URL's, else the role lookup), then the step of that role.
void businessHandle(platform::ViewController& vc, const OVRoomModel& model, bool isSeries);

void teacherIntoRoom(platform::ViewController& vc, const OVRoomModel& model);
void assitantIntoRoom(platform::ViewController& vc, const OVRoomModel& model);
void lisltenerIntoRoom(platform::ViewController& vc, const OVRoomModel& model);
void whiteStudentIntoRoom(platform::ViewController& vc, const OVRoomModel& model);
// Paid-chapter check, class password (pop-up), then the student's room login.
void studentIntoRoom(platform::ViewController& vc, const OVRoomModel& model);

// Room login of teacher, assistant, listener and white-list student.
void intoMyRoom(platform::ViewController& vc, const OVRoomModel& model, int64_t entryRole);
// Room login of the student; `pwd` is sent in a class-password room ("" when none).
void fetchUserWithPwd(platform::ViewController& vc, const std::optional<std::string>& pwd,
                      const OVRoomModel& model, int64_t entryRole);
// The room type: for a URL entry the room's entry for the URL role (2 when it has none) in
// room_role_encryption, else the room's encryption (0 when missing).
int64_t roomType(platform::ViewController& vc, const OVRoomModel& model);
// Presents the room controller of the entry role, or shows the reply's "errormsg"; then clears
// `tempRoomM`.
void goLiveVC(platform::ViewController& vc, const std::optional<platform::Json>& reply,
              const OVRoomModel& model, int64_t entryRole);
void clearCallBackInfo(platform::ViewController& vc);

std::optional<OVRoomModel> roomM(platform::ViewController& vc);
void setRoomM(platform::ViewController& vc, const OVRoomModel& model);
std::optional<OVURLRoomInfoModel> tempRoomM(platform::ViewController& vc);
void setTempRoomM(platform::ViewController& vc, std::optional<OVURLRoomInfoModel> model);

}  // namespace BusinessLogic
