// The pure part of replaying a room's stored snapshots: the room login's `snapshot_data` (snapshot
// name → stored snapshot) sorted into lists by the beginning of each name, the order in which page
// snapshots are opened, the stage snapshots that name the own member, and the time left of a
// stored count-down. The role controllers apply what this plan holds to their views; the messages
// stay JSON text here, each read later as the record its name announces.
//
// Names, tested in this order (the first match decides; names that match none are ignored):
//   "docpage_" + document id   → docPages     (page-state record)
//   "docpos_" + window id      → docPos       (document-window record)
//   "docsmain"                 → docsMain     (document-window stacking)
//   "videopos_" + stream key   → videoPos     (video-window record)
//   "videomain"                → videoMain    (also "videomain_full")
//   "timeCount"                → timeCount    (count-down record)
// and, apart from the replay by name, "startSpeak_" + user id and "stopSpeak_" + stream key, the
// stage snapshots, whose messages are member records ({"user_id": …}).
//
// A record is replayed only when its `type` is the RPC type its name stands for (4003 "docpage_",
// 4031 "docpos_" and "docsmain", 4020 "videopos_" and "videomain", 4011 "timeCount", 1040
// "startSpeak_", 1041 "stopSpeak_") and the member who wrote it may command that type (D3): a
// sender in the room is judged by its role; one that has left (or whose session a reconnection
// ended) by the role it had when this member saw it; one this member never saw during its visit
// commands nothing. Refused records are left out with one log line each (once per visit, however
// often the room is replayed), so nothing read from the plan (the page-sequence seed, the
// replayed clock, the stage) sees them.
//
// Each list keeps the dictionary's order (the reply's key order). Bad input is skipped with a log
// line, never fatal: a `snapshot_data` that is not an object gives an empty plan, a stored value
// that is not an object is left out, and a stage message that is not a JSON object names nobody.
//
// Plain values with no shared state: build and read them on any thread (the controllers do so on
// the main thread).
#pragma once

#include "live/board/OVSnapShotModel.h"
#include "platform/json/Json.h"
#include "sdk/v3/manager/User.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Room;

namespace orvi {

namespace snapshot_names {
inline constexpr std::string_view kDocPage = "docpage_";
inline constexpr std::string_view kDocPos = "docpos_";
inline constexpr std::string_view kDocsMain = "docsmain";
inline constexpr std::string_view kVideoPos = "videopos_";
inline constexpr std::string_view kVideoMain = "videomain";
inline constexpr std::string_view kVideoMainFull = "videomain_full";
inline constexpr std::string_view kTimeCount = "timeCount";
inline constexpr std::string_view kStartSpeak = "startSpeak_";
inline constexpr std::string_view kStopSpeak = "stopSpeak_";
}  // namespace snapshot_names

// Who wrote a stored record, as this member knows it: the member with the record's session, in
// the room now or seen earlier during this visit (then with the record it had when it was seen).
struct RecordSender {
    User member;
    bool inRoom = false;
};
// Finds the writer of a record by its session id; none for a session this member never saw.
using SenderLookup = std::function<std::optional<RecordSender>(const std::string& sessionId)>;
// The user manager's: the room's members, then those it saw during the visit.
SenderLookup sdkSenders();
// Members in the room, and nobody seen before.
SenderLookup sendersAmong(std::vector<User> members);

// Newest first: true when `a` was written after `b` (larger add_time). Equal times compare equal;
// a time that is not a number counts as the oldest, so this stays a strict weak order.
bool isNewer(const OVSnapShotModel& a, const OVSnapShotModel& b);
// The snapshots newest first (equal times keep their order).
std::vector<OVSnapShotModel> newestFirst(std::vector<OVSnapShotModel> snapshots);

// Seconds left of a count-down of `time` seconds started at `currentTime` (seconds since 1970),
// at `nowSeconds`: time − (now − currentTime); nothing unless positive. Without `nowSeconds` the
// shared clock's wall time (with its fraction) is used.
std::optional<double> countDownRemaining(double time, double currentTime, double nowSeconds);
std::optional<double> countDownRemaining(double time, double currentTime);

struct SnapshotReplay {
    enum class Kind {
        DocPage,
        DocPos,
        DocsMain,
        VideoPos,
        VideoMain,
        TimeCount,
        StartSpeak,
        StopSpeak,
        Ignored
    };
    // The list a snapshot name goes to, and the RPC type that writes that list's records.
    static Kind kindOfName(std::string_view name);
    static int64_t typeOfKind(Kind kind);

    std::vector<OVSnapShotModel> docPages;
    std::vector<OVSnapShotModel> docPos;
    std::vector<OVSnapShotModel> docsMain;
    std::vector<OVSnapShotModel> videoPos;
    std::vector<OVSnapShotModel> videoMain;
    std::vector<OVSnapShotModel> timeCount;
    std::vector<OVSnapShotModel> startSpeak;
    std::vector<OVSnapShotModel> stopSpeak;

    // The plan of a room login's result, its senders judged by what the user manager knows of
    // them (sdkSenders); empty when it carries no snapshots.
    static SnapshotReplay fromRoom(const Room& room);
    static SnapshotReplay fromSnapshotData(const platform::Json& snapshotData, const SenderLookup& senders);

    // D3 for one stored record of the kind its name gives: its writer when the record counts, none
    // when it is refused (logged once per visit). The kind must not be Ignored.
    static std::optional<RecordSender> acceptedSender(std::string_view name, Kind kind,
                                                      const OVSnapShotModel& snapshot,
                                                      const SenderLookup& senders);
    // The room is left: refusals are logged again in the next visit.
    static void forgetReported();

    bool empty() const;

    // The page snapshots in the order they are opened: the dictionary's order when a "docsmain"
    // snapshot exists, else newest first.
    std::vector<OVSnapShotModel> pagesInOpeningOrder() const;

    // The first "startSpeak_" and the first "stopSpeak_" snapshot whose message, read as a member
    // record, has a user_id equal as text to `ownId` (the app-URL login id, else the signed-in
    // user's id in decimal). A message without a user_id names nobody, nor does an empty own id.
    struct Stage {
        std::optional<OVSnapShotModel> start;  // back on stage: publish again
        std::optional<OVSnapShotModel> stop;   // sent off stage meanwhile: stop publishing
    };
    Stage stageFor(std::string_view ownId) const;
};

}  // namespace orvi
