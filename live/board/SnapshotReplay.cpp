/*
 * Sorts a room's stored snapshots into one list per kind, so that a joining client can rebuild the
 * room from them. fromRoom() supplies the sender lookup and fromSnapshotData() walks the entries:
 * the name gives the kind, the value is parsed, acceptedSender() checks type and writer, and only
 * accepted records enter a list. The remaining methods read the finished lists for page order and
 * the user's own stage records. Refusals are logged through a memory shared by all replays and
 * guarded by a mutex.
 */
#include "live/board/SnapshotReplay.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/User.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>

namespace orvi {

namespace {

constexpr std::string_view kSnapshotReplayTag = "SnapshotReplay";

// The list of each kind, in the order of SnapshotReplay::Kind (Ignored has none).
constexpr std::vector<OVSnapShotModel> SnapshotReplay::*kLists[] = {
    &SnapshotReplay::docPages,   &SnapshotReplay::docPos,    &SnapshotReplay::docsMain,
    &SnapshotReplay::videoPos,   &SnapshotReplay::videoMain, &SnapshotReplay::timeCount,
    &SnapshotReplay::startSpeak, &SnapshotReplay::stopSpeak};
// Breaks the build when a kind is added without its list. Only the count is checked; the order
// must be kept in step by hand.
static_assert(std::size(kLists) == static_cast<std::size_t>(SnapshotReplay::Kind::Ignored));

// NaN compares false with everything, which would break the strict ordering std::stable_sort
// requires. Mapped to minus infinity, such a record simply counts as the oldest.
double orderKey(double addTime) {
    return std::isnan(addTime) ? -std::numeric_limits<double>::infinity() : addTime;
}

// The first snapshot whose stage message names `ownId`.
std::optional<OVSnapShotModel> firstNaming(const std::vector<OVSnapShotModel>& snapshots,
                                           std::string_view ownId) {
    // An empty id names nobody; the same rule holds for the message's user_id below.
    if (ownId.empty()) return std::nullopt;
    for (const auto& snapshot : snapshots) {
        if (!snapshot.message) continue;
        auto member = OrviUser::fromUserExtend(*snapshot.message);
        if (!member) {
            platform::logWarn(kSnapshotReplayTag, "stage snapshot message is not a JSON object: skipped");
            continue;
        }
        // The first match in list order wins, not the newest: nothing is sorted here.
        if (!member->user_id.empty() && member->user_id == ownId) return snapshot;
    }
    return std::nullopt;
}

}  // namespace

// Strictly greater, so records with equal times are not newer than each other and the function can
// serve as a sort comparator.
bool isNewer(const OVSnapShotModel& a, const OVSnapShotModel& b) {
    return orderKey(a.add_time) > orderKey(b.add_time);
}

std::vector<OVSnapShotModel> newestFirst(std::vector<OVSnapShotModel> snapshots) {
    // Stable, so equal times keep their incoming order. Times 5, NaN, 9 come out as 9, 5, NaN.
    std::stable_sort(snapshots.begin(), snapshots.end(), isNewer);
    return snapshots;
}

std::optional<double> countDownRemaining(double time, double currentTime, double nowSeconds) {
    // All three values are in seconds. With time 60, started at 1000 and now 1045, 60 − 45 leaves
    // 15; at 1060 nothing is left and the result is empty.
    const double remaining = time - (nowSeconds - currentTime);
    // Written as a negation so that a NaN from any input also gives no result.
    if (!(remaining > 0)) return std::nullopt;
    return remaining;
}

std::optional<double> countDownRemaining(double time, double currentTime) {
    // Uses this device's wall clock: one running 5 seconds ahead of the clock behind currentTime
    // shortens the result by 5.
    const double now = static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
    return countDownRemaining(time, currentTime, now);
}

// Matches by prefix, so whatever follows the prefix in a name does not matter here. The first
// match wins: a prefix that begins another one would have to be tested after it.
SnapshotReplay::Kind SnapshotReplay::kindOfName(std::string_view name) {
    using namespace snapshot_names;
    if (name.starts_with(kDocPage)) return Kind::DocPage;
    if (name.starts_with(kDocPos)) return Kind::DocPos;
    if (name.starts_with(kDocsMain)) return Kind::DocsMain;
    if (name.starts_with(kVideoPos)) return Kind::VideoPos;
    if (name.starts_with(kVideoMain)) return Kind::VideoMain;
    if (name.starts_with(kTimeCount)) return Kind::TimeCount;
    if (name.starts_with(kStartSpeak)) return Kind::StartSpeak;
    if (name.starts_with(kStopSpeak)) return Kind::StopSpeak;
    return Kind::Ignored;
}

// The type a record must carry to be accepted under its name. Position and main snapshots share
// one type, so the type alone cannot tell them apart; the name does.
int64_t SnapshotReplay::typeOfKind(Kind kind) {
    switch (kind) {
        case Kind::DocPage:
            return OrviRpcIOManager::kFilePageChange;
        case Kind::DocPos:
        case Kind::DocsMain:
            return OrviRpcIOManager::kFileSnapShot;
        case Kind::VideoPos:
        case Kind::VideoMain:
            return OrviRpcIOManager::kVideoSnapShot;
        case Kind::TimeCount:
            return OrviRpcIOManager::kCountDownStart;
        case Kind::StartSpeak:
            return OrviRpcIOManager::kStageSnapshotOn;
        case Kind::StopSpeak:
            return OrviRpcIOManager::kStageSnapshotOff;
        case Kind::Ignored:
            break;
    }
    return 0;
}

SenderLookup sdkSenders() {
    // The user manager is fetched once, when the lookup is made, and captured. Without a manager
    // no session is known.
    return [users = OrviSDKManager::getUserManager()](
               const std::string& sessionId) -> std::optional<RecordSender> {
        if (!users || sessionId.empty()) return std::nullopt;
        // Members present now are tried before those seen earlier, so a session found in both is
        // reported as in the room.
        for (auto& member : users->getUserArr())
            if (member.session_id == sessionId) return RecordSender{std::move(member), true};
        if (auto seen = users->seenUser(sessionId)) return RecordSender{std::move(*seen), false};
        return std::nullopt;
    };
}

// The lookup owns its member list and may outlive the caller's. It knows no departed members, so
// each sender it finds counts as in the room.
SenderLookup sendersAmong(std::vector<User> members) {
    return [members = std::move(members)](const std::string& sessionId) -> std::optional<RecordSender> {
        if (sessionId.empty()) return std::nullopt;
        for (const auto& member : members)
            if (member.session_id == sessionId) return RecordSender{member, true};
        return std::nullopt;
    };
}

SnapshotReplay SnapshotReplay::fromRoom(const Room& room) {
    if (!room.snapshot_data) return {};
    return fromSnapshotData(*room.snapshot_data, sdkSenders());
}

namespace {

// A name or session id as a log line shows it: a planted one may be of any length.
std::string shown(std::string_view text) {
    constexpr std::size_t kShown = 64;
    if (text.size() <= kShown) return std::string(text);
    // Moves back to the start of a character so the log line stays valid UTF-8; the count after it
    // gives the uncut size.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return fmt::format("{}… ({} bytes)", text.substr(0, cut), text.size());
}

// Refusals already logged during this visit: the room is replayed at each login and reconnection
// (and read more than once each time), and a refused record is named once. Bounded: past the
// limit the memory starts again.
std::mutex reportedMu;
std::set<std::string> reported;
constexpr std::size_t kReportedLimit = 16384;

template <typename... Args>
void refuseOnce(std::string_view name, const OVSnapShotModel& snapshot, fmt::format_string<Args...> format,
                Args&&... args) {
    // Name, session and write time identify a record. The same snapshot written again with a new
    // time is logged anew, while a different reason for the same record is not.
    std::string key =
        fmt::format("{}\n{}\n{}", name, snapshot.send_session_id.value_or(""), snapshot.add_time);
    {
        // The lock covers only the set; the inner block ends before the log call, so logging does
        // not happen under the mutex.
        std::lock_guard lock(reportedMu);
        if (reported.size() >= kReportedLimit) reported.clear();
        if (!reported.insert(std::move(key)).second) return;
    }
    platform::logWarn(kSnapshotReplayTag, format, std::forward<Args>(args)...);
}

}  // namespace

// Afterwards a record refused before is logged again at its next refusal.
void SnapshotReplay::forgetReported() {
    std::lock_guard lock(reportedMu);
    reported.clear();
}

// D3 for a stored record: its type is its name's, and the member who wrote it, in the room now or
// seen earlier during this visit, may command that type. A writer never seen commands nothing.
std::optional<RecordSender> SnapshotReplay::acceptedSender(std::string_view name, Kind kind,
                                                           const OVSnapShotModel& snapshot,
                                                           const SenderLookup& senders) {
    const std::string sender = snapshot.send_session_id.value_or("");
    // Checked before the writer because the permission below is asked for snapshot.type. Otherwise
    // a record could carry a type its writer may command under the name of one he may not.
    if (snapshot.type != typeOfKind(kind)) {
        refuseOnce(name, snapshot, "snapshot {} of type {} from session {} refused: not its name's type",
                   shown(name), snapshot.type, shown(sender));
        return std::nullopt;
    }
    // An empty lookup function or a missing session id ends here like an unknown writer.
    auto writer = senders && !sender.empty() ? senders(sender) : std::nullopt;
    if (!writer) {
        refuseOnce(name, snapshot,
                   "snapshot {} of type {} from session {} dropped: a sender never seen in the room",
                   shown(name), snapshot.type, shown(sender));
        return std::nullopt;
    }
    // The role is read from the member's own user data, not from the snapshot, so a record cannot
    // state its writer's rights.
    auto user = OrviUser::fromUserExtend(writer->member.user_extend);
    if (OrviRpcIOManager::senderMayCommand(snapshot.type, user)) return writer;
    refuseOnce(
        name, snapshot,
        "snapshot {} of type {} from \"{}\" (session {}{}) refused: not a teacher, assistant or creator",
        shown(name), snapshot.type, user ? user->user_nickname : "", shown(sender),
        writer->inRoom ? "" : ", gone since");
    return std::nullopt;
}

SnapshotReplay SnapshotReplay::fromSnapshotData(const platform::Json& snapshotData,
                                                const SenderLookup& senders) {
    SnapshotReplay plan;
    // Absent data is normal and gives an empty plan without a log line; data of another kind is
    // logged.
    if (snapshotData.is_null()) return plan;
    if (!snapshotData.is_object()) {
        platform::logWarn(kSnapshotReplayTag, "snapshot_data is not an object: nothing replayed");
        return plan;
    }
    for (const auto& [name, value] : snapshotData.items()) {
        const Kind kind = kindOfName(name);
        // Has to come before the list is chosen: Ignored has no entry in kLists, and its index
        // would lie past the end.
        if (kind == Kind::Ignored) continue;
        auto snapshot = OVSnapShotModel::modelWithJSON(value);
        // One malformed entry is skipped and the others are still replayed.
        if (!snapshot) {
            platform::logWarn(kSnapshotReplayTag, "snapshot {} is not an object: skipped", shown(name));
            continue;
        }
        if (!acceptedSender(name, kind, *snapshot, senders)) continue;
        (plan.*kLists[static_cast<std::size_t>(kind)]).push_back(std::move(*snapshot));
    }
    return plan;
}

bool SnapshotReplay::empty() const {
    // Runs over kLists, so a new kind is covered as soon as its list is entered there.
    return std::all_of(std::begin(kLists), std::end(kLists),
                       [this](auto list) { return (this->*list).empty(); });
}

std::vector<OVSnapShotModel> SnapshotReplay::pagesInOpeningOrder() const {
    // With a main document snapshot present the pages keep the order in which the snapshot data
    // listed them; without one, they are sorted by write time.
    if (!docsMain.empty()) return docPages;
    return newestFirst(docPages);
}

SnapshotReplay::Stage SnapshotReplay::stageFor(std::string_view ownId) const {
    // The two lists are searched independently, so both results can be set at once; deciding which
    // one holds is left to the caller.
    return {firstNaming(startSpeak, ownId), firstNaming(stopSpeak, ownId)};
}

}  // namespace orvi
