#include "live/room/SnapshotReplay.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/Room.h"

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
static_assert(std::size(kLists) == static_cast<std::size_t>(SnapshotReplay::Kind::Ignored));

double orderKey(double addTime) {
    return std::isnan(addTime) ? -std::numeric_limits<double>::infinity() : addTime;
}

// The first snapshot whose stage message names `ownId`.
std::optional<OVSnapShotModel> firstNaming(const std::vector<OVSnapShotModel>& snapshots,
                                           std::string_view ownId) {
    if (ownId.empty()) return std::nullopt;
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

bool isNewer(const OVSnapShotModel& a, const OVSnapShotModel& b) {
    return orderKey(a.add_time) > orderKey(b.add_time);
}

std::vector<OVSnapShotModel> newestFirst(std::vector<OVSnapShotModel> snapshots) {
    std::stable_sort(snapshots.begin(), snapshots.end(), isNewer);
    return snapshots;
}

std::optional<double> countDownRemaining(double time, double currentTime, double nowSeconds) {
    const double remaining = time - (nowSeconds - currentTime);
    if (!(remaining > 0)) return std::nullopt;
    return remaining;
}

std::optional<double> countDownRemaining(double time, double currentTime) {
    const double now = static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
    return countDownRemaining(time, currentTime, now);
}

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

SnapshotReplay SnapshotReplay::fromRoom(const Room& room) {
    if (!room.snapshot_data) return {};
    return fromSnapshotData(*room.snapshot_data);
}

SnapshotReplay SnapshotReplay::fromSnapshotData(const platform::Json& snapshotData) {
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
        (plan.*kLists[static_cast<std::size_t>(kind)]).push_back(std::move(*snapshot));
    }
    return plan;
}

bool SnapshotReplay::empty() const {
    return std::all_of(std::begin(kLists), std::end(kLists),
                       [this](auto list) { return (this->*list).empty(); });
}

std::vector<OVSnapShotModel> SnapshotReplay::pagesInOpeningOrder() const {
    if (!docsMain.empty()) return docPages;
    return newestFirst(docPages);
}

SnapshotReplay::Stage SnapshotReplay::stageFor(std::string_view ownId) const {
    return {firstNaming(startSpeak, ownId), firstNaming(stopSpeak, ownId)};
}

}  // namespace orvi
