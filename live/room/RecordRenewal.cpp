#include "live/room/RecordRenewal.h"

#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>

namespace orvi {

namespace {

constexpr std::string_view kRecordRenewalTag = "RecordRenewal";

// The user id a stage record's message names.
std::optional<std::string> namedMember(const OVSnapShotModel& snapshot) {
    auto member = snapshot.message ? OrviUser::fromUserExtend(*snapshot.message) : std::nullopt;
    if (!member || member->user_id.empty()) return std::nullopt;
    return member->user_id;
}

double timeOrder(double addTime) {
    return std::isnan(addTime) ? -std::numeric_limits<double>::infinity() : addTime;
}

// Stores records[next…] one after another; a record this client stored again itself since
// `storedBefore` (a newer state) is skipped.
void storeFrom(std::shared_ptr<const std::vector<RenewedRecord>> records, std::size_t next,
               uint64_t storedBefore) {
    auto rpcs = OrviRpcIOManager::sharedInstance();
    const auto own = rpcs->ownRecords();
    while (next < records->size()) {
        const auto it = own.find((*records)[next].name);
        if (it == own.end() || it->second.order <= storedBefore) break;
        ++next;
    }
    if (next >= records->size()) return;
    const auto& record = (*records)[next];
    rpcs->storeAgain(
        record.name, record.type, record.message,
        Receipt<>::init([records, next, storedBefore] { storeFrom(records, next + 1, storedBefore); },
                        [name = record.name](const std::string& error) {
                            platform::logWarn(kRecordRenewalTag,
                                              "storing {} again failed ({}): the renewal ends", name, error);
                        }));
}

}  // namespace

std::vector<RenewedRecord> recordsToRenew(const platform::Json& snapshotData, const SenderLookup& senders,
                                          const std::map<std::string, OrviRpcIOManager::OwnRecord>& own) {
    std::vector<RenewedRecord> out;
    if (!snapshotData.is_object()) return out;
    // A take-down goes again only beside an invitation of the same member still stored: stored
    // anew, a take-down that a later invitation overrode (its invitation deleted once the member
    // published) would look newer than that invitation to the member, and take it down.
    std::set<std::string> invited;
    for (const auto& [name, value] : snapshotData.items()) {
        if (SnapshotReplay::kindOfName(name) != SnapshotReplay::Kind::StartSpeak) continue;
        auto snapshot = OVSnapShotModel::modelWithJSON(value);
        if (auto named = snapshot ? namedMember(*snapshot) : std::nullopt;
            named &&
            SnapshotReplay::acceptedSender(name, SnapshotReplay::Kind::StartSpeak, *snapshot, senders))
            invited.insert(*named);
    }
    for (const auto& [name, value] : snapshotData.items()) {
        const auto kind = SnapshotReplay::kindOfName(name);
        if (kind == SnapshotReplay::Kind::Ignored) continue;
        auto snapshot = OVSnapShotModel::modelWithJSON(value);
        if (!snapshot) continue;
        if (auto writer = SnapshotReplay::acceptedSender(name, kind, *snapshot, senders)) {
            if (!writer->inRoom && (kind != SnapshotReplay::Kind::StopSpeak ||
                                    invited.contains(namedMember(*snapshot).value_or(""))))
                out.push_back({name, snapshot->type, snapshot->message.value_or(""), snapshot->add_time});
            continue;
        }
        // Written over by one who may not command it: this client's own record goes back (a
        // take-down never: it would take down a member invited since).
        if (auto mine = own.find(name); mine != own.end() && kind != SnapshotReplay::Kind::StopSpeak)
            out.push_back({name, mine->second.type, mine->second.message, snapshot->add_time});
    }
    std::stable_sort(out.begin(), out.end(), [](const RenewedRecord& a, const RenewedRecord& b) {
        return timeOrder(a.addTime) < timeOrder(b.addTime);
    });
    return out;
}

void renewStateRecords(const Room& room) {
    if (!room.snapshot_data) return;
    auto users = OrviSDKManager::getUserManager();
    const std::string ownSession = currentSessionId();
    if (!users || ownSession.empty()) return;
    std::optional<OrviUser> self;
    for (const auto& member : users->getUserArr())
        if (member.session_id == ownSession) self = OrviUser::fromUserExtend(member.user_extend);
    if (!OrviRpcIOManager::commands(self)) return;

    auto rpcs = OrviRpcIOManager::sharedInstance();
    const auto own = rpcs->ownRecords();
    uint64_t storedBefore = 0;
    for (const auto& [name, record] : own) storedBefore = std::max(storedBefore, record.order);
    auto records = std::make_shared<const std::vector<RenewedRecord>>(
        recordsToRenew(*room.snapshot_data, sdkSenders(), own));
    if (records->empty()) return;
    std::size_t bytes = 0;
    for (const auto& record : *records) bytes += record.name.size() + record.message.size();
    platform::logInfo(kRecordRenewalTag,
                      "{} records ({} bytes) of the class's state stored again under session {}",
                      records->size(), bytes, ownSession);
    storeFrom(std::move(records), 0, storedBefore);
}

}  // namespace orvi
