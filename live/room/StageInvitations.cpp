/*
 * Keeps the set of user ids that are on stage by invitation and judges by it whether a stream is
 * played. Stored records, streams announced before the first login and live stage messages all
 * feed the same set; only a live take-down removes an id. For a stream, ownerOf first finds the
 * member behind its session, then mayPlayStream weighs that member's role, the content and the
 * set.
 */
#include "live/room/StageInvitations.h"

#include "live/tools/OVChatModel.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <algorithm>
#include <map>

namespace orvi {

namespace {

constexpr const char* kStageTag = "room";
constexpr int32_t kSharedMediaContent = 3;
constexpr int32_t kListenerRole = 4;

}  // namespace

std::string StageInvitations::userIdOf(std::string_view message) {
    auto member = OrviUser::fromUserExtend(message);
    return member ? member->user_id : std::string();
}

void StageInvitations::seed(const SnapshotReplay& plan) {
    // Per member, its newest stage record decides.
    std::map<std::string, std::pair<const OVSnapShotModel*, bool>> newest;
    // The map holds pointers into the plan's lists, which is sound because the plan outlives this
    // call and is not changed in it.
    const auto note = [&](const std::vector<OVSnapShotModel>& records, bool on) {
        for (const auto& record : records) {
            const std::string id = userIdOf(record.message.value_or(""));
            if (id.empty()) continue;
            auto [it, fresh] = newest.try_emplace(id, &record, on);
            if (!fresh && isNewer(record, *it->second.first)) it->second = {&record, on};
        }
    };
    note(plan.startSpeak, true);
    note(plan.stopSpeak, false);
    // Only adds: ids already in the set stay, even when their newest record here is a take-down.
    for (const auto& [id, latest] : newest)
        if (latest.second) ids_.insert(id);
}

void StageInvitations::acceptAnnounced(const std::vector<std::string>& userIds) {
    for (const auto& id : userIds)
        if (!id.empty()) ids_.insert(id);
}

void StageInvitations::apply(std::string_view message, bool on) {
    const std::string id = userIdOf(message);
    // A message that cannot be read or names nobody changes nothing.
    if (id.empty()) return;
    if (on)
        ids_.insert(id);
    else
        ids_.erase(id);
}

std::optional<OrviUser> ownerOf(const Status& status) {
    auto users = OrviSDKManager::getUserManager();
    if (!users || status.session_id.empty()) return std::nullopt;
    // A local copy of the list, so the iterator below stays valid until the member's record has
    // been read.
    const auto members = users->getUserArr();
    auto it = std::ranges::find_if(members, [&](const User& u) { return u.session_id == status.session_id; });
    if (it == members.end()) return std::nullopt;
    // Also empty when the member is listed but its extend text cannot be read; mayPlayStream then
    // refuses the stream as one without an owner.
    return OrviUser::fromUserExtend(it->user_extend);
}

bool mayPlayStream(const OrviStatus& stream, const std::optional<OrviUser>& owner,
                   const StageInvitations& stage, bool everyoneOnStage) {
    const auto refuse = [&](const char* why) {
        platform::logWarn(kStageTag, "stream {} of session {} (\"{}\") not played: {}", stream.status_id,
                          stream.session_id, owner ? OVChatModel::cutNickname(owner->user_nickname) : "",
                          why);
        return false;
    };
    if (!owner) return refuse("its owner is not in the room");
    // Comes before the content check, so a commanding member may play shared media as well as
    // camera streams, with no invitation.
    if (OrviRpcIOManager::commands(owner)) return true;
    // Comes before the invitation check: being invited does not open shared media to a student.
    if (stream.stream_info.content_type == kSharedMediaContent)
        return refuse("shared media only from a teacher, assistant or creator");
    if (stage.invited(owner->user_id)) return true;
    // Reached only by members who do not command and were not invited; a listener stays refused
    // even when the room puts everyone on stage.
    if (everyoneOnStage && OrviRpcIOManager::commandingRole(*owner) != kListenerRole) return true;
    return refuse("not on stage by invitation");
}

}  // namespace orvi
