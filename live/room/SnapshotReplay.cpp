/*
 * Turns the snapshot records stored with a room into a plan: one list per kind of record, which
 * later code reads to restore documents, videos, the countdown and the stage. A record's name
 * gives its kind, the kind gives the type it must carry, and the sender's member record decides
 * whether it may command. Records that fail a check are left out one by one, so a bad record does
 * not cost the others. The time helpers order records by add_time and work out what is left of a
 * countdown.
 */
#include "live/room/SnapshotReplay.h"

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
#include <iterator>
#include <limits>

namespace orvi {

namespace {

constexpr std::string_view kSnapshotReplayTag = "SnapshotReplay";

// The list of each kind, in the order of SnapshotReplay::Kind (Ignored has none).
constexpr std::vector<OVSnapShotModel> SnapshotReplay::*kLists[] = {
    &SnapshotReplay::docPages,   &SnapshotReplay::docPos,    &SnapshotReplay::docsMain,
    &SnapshotReplay::videoPos,   &SnapshotReplay::videoMain, &SnapshotReplay::timeCount,
    &SnapshotReplay::startSpeak, &SnapshotReplay::stopSpeak};
// fromSnapshotData indexes kLists with the kind's number, so a kind added before Ignored without
// its list must stop the build.
static_assert(std::size(kLists) == static_cast<std::size_t>(SnapshotReplay::Kind::Ignored));

// NaN compares false with everything, which would break the strict ordering std::stable_sort
// needs. As minus infinity it counts as older than any finite time, and two such records count as
// equal.
double orderKey(double addTime) {
    return std::isnan(addTime) ? -std::numeric_limits<double>::infinity() : addTime;
}

// The first snapshot whose stage message names `ownId`.
std::optional<OVSnapShotModel> firstNaming(const std::vector<OVSnapShotModel>& snapshots,
                                           std::string_view ownId) {
    // An empty own id must not match a record that names nobody.
    if (ownId.empty()) return std::nullopt;
    // The first match in list order wins, whatever the add_time of later ones.
    for (const auto& snapshot : snapshots) {
        if (!snapshot.message) continue;
        auto member = OrviUser::fromUserExtend(*snapshot.message);
        if (!member) {
            platform::logWarn(kSnapshotReplayTag, "stage snapshot message is not a JSON object: skipped");
            continue;
        }
        if (!member->user_id.empty() && member->user_id == ownId) return snapshot;
    }
    return std::nullopt;
}

}  // namespace

// Strict: of two records with equal times neither is newer, so newestFirst keeps them in their
// given order.
bool isNewer(const OVSnapShotModel& a, const OVSnapShotModel& b) {
    return orderKey(a.add_time) > orderKey(b.add_time);
}

std::vector<OVSnapShotModel> newestFirst(std::vector<OVSnapShotModel> snapshots) {
    std::stable_sort(snapshots.begin(), snapshots.end(), isNewer);
    return snapshots;
}

// All three values are in seconds. A countdown of 60 started at 1000 has 60 - (1045 - 1000) = 15
// left at 1045, and nothing from 1060 on.
std::optional<double> countDownRemaining(double time, double currentTime, double nowSeconds) {
    const double remaining = time - (nowSeconds - currentTime);
    // Written as a negated comparison so that a NaN result also counts as run out.
    if (!(remaining > 0)) return std::nullopt;
    return remaining;
}

std::optional<double> countDownRemaining(double time, double currentTime) {
    // The wall clock, not the monotonic one, because currentTime is compared with it as a time of
    // day; the division turns milliseconds into seconds.
    const double now = static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
    return countDownRemaining(time, currentTime, now);
}

// Only the start of the name is compared, so whatever follows the prefix, such as a user id, does
// not matter. The first matching prefix wins.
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

// Two document kinds share one type, and so do the two video kinds, so a type alone cannot give
// the kind back. Ignored yields 0, but fromSnapshotData drops such records before asking.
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

SnapshotReplay SnapshotReplay::fromRoom(const Room& room) {
    if (!room.snapshot_data) return {};
    auto users = OrviSDKManager::getUserManager();
    // Without a user manager the member list is empty, and replayable then judges records by their
    // type alone.
    return fromSnapshotData(*room.snapshot_data, users ? users->getUserArr() : std::vector<User>{});
}

namespace {

// D3 for a stored record: its type is its name's, and a sender still in the room may command it.
bool replayable(std::string_view name, SnapshotReplay::Kind kind, const OVSnapShotModel& snapshot,
                const std::vector<User>& members) {
    const std::string sender = snapshot.send_session_id.value_or("");
    if (snapshot.type != SnapshotReplay::typeOfKind(kind)) {
        platform::logWarn(kSnapshotReplayTag,
                          "snapshot {} of type {} from session {} refused: not its name's type", name,
                          snapshot.type, sender);
        return false;
    }
    // A sender is looked up by session id; an empty one matches nobody, not even a member whose
    // session id is empty.
    auto member = std::find_if(members.begin(), members.end(),
                               [&](const User& m) { return !sender.empty() && m.session_id == sender; });
    // A sender who is no longer listed has no member record to judge, so the matching type is
    // enough.
    if (member == members.end()) return true;
    auto user = OrviUser::fromUserExtend(member->user_extend);
    if (OrviRpcIOManager::senderMayCommand(snapshot.type, user)) return true;
    platform::logWarn(
        kSnapshotReplayTag,
        "snapshot {} of type {} from \"{}\" (session {}) refused: not a teacher, assistant or creator", name,
        snapshot.type, user ? user->user_nickname : "", sender);
    return false;
}

}  // namespace

SnapshotReplay SnapshotReplay::fromSnapshotData(const platform::Json& snapshotData,
                                                const std::vector<User>& members) {
    SnapshotReplay plan;
    if (snapshotData.is_null()) return plan;
    if (!snapshotData.is_object()) {
        platform::logWarn(kSnapshotReplayTag, "snapshot_data is not an object: nothing replayed");
        return plan;
    }
    for (const auto& [name, value] : snapshotData.items()) {
        const Kind kind = kindOfName(name);
        if (kind == Kind::Ignored) continue;
        auto snapshot = OVSnapShotModel::modelWithJSON(value);
        if (!snapshot) {
            platform::logWarn(kSnapshotReplayTag, "snapshot {} is not an object: skipped", name);
            continue;
        }
        // Checked while the snapshot is still whole; the next statement moves it into the list of
        // its kind.
        if (!replayable(name, kind, *snapshot, members)) continue;
        (plan.*kLists[static_cast<std::size_t>(kind)]).push_back(std::move(*snapshot));
    }
    return plan;
}

bool SnapshotReplay::empty() const {
    return std::all_of(std::begin(kLists), std::end(kLists),
                       [this](auto list) { return (this->*list).empty(); });
}

std::vector<OVSnapShotModel> SnapshotReplay::pagesInOpeningOrder() const {
    // With a main-document record the pages stay in the order they were collected; without one the
    // newest page comes first.
    if (!docsMain.empty()) return docPages;
    return newestFirst(docPages);
}

// Gives the own member's invitation and take-down records side by side, either of which may be
// absent. It does not compare their times; that is left to the caller.
SnapshotReplay::Stage SnapshotReplay::stageFor(std::string_view ownId) const {
    return {firstNaming(startSpeak, ownId), firstNaming(stopSpeak, ownId)};
}

}  // namespace orvi
