/*
 * Builds the map from user id to role for one room out of its record and the own member. Teacher
 * and assistants are resolved to user ids first, and one that cannot be resolved returns an empty
 * map before any entry is written. Creator, assistants and teacher then go in, each overwriting
 * the one before, and the own member's looked-up role only fills a gap.
 */
#include "live/room/RoomRoster.h"

#include <optional>
#include <vector>

namespace orvi {

namespace {

constexpr int32_t kTeacher = 1;
constexpr int32_t kAssistant = 3;
constexpr int32_t kCreator = 6;

// A number may arrive as text or as a JSON integer: 123 becomes "123". Any other type becomes
// empty text, which idOf cannot resolve, so the roster is dropped.
std::string textOf(const platform::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    return {};
}

}  // namespace

std::map<std::string, int32_t> roomRoster(const OVRoomModel& room, const RosterSelf& self) {
    const std::string creatorId =
        room.course_create_user_id != 0 ? std::to_string(room.course_create_user_id) : "";
    const std::string creatorNumber = room.course_create_user_num.value_or("");
    // The id of a member the record names by number; nothing when no reply tells it.
    const auto idOf = [&](const std::string& number) -> std::optional<std::string> {
        if (number.empty()) return std::nullopt;
        if (number == self.userNumber && !self.userId.empty()) return self.userId;
        if (number == creatorNumber && !creatorId.empty()) return creatorId;
        return std::nullopt;
    };

    std::optional<std::string> teacherId;
    if (room.course_chapter_speaker_user_id && !room.course_chapter_speaker_user_id->empty())
        teacherId = room.course_chapter_speaker_user_id;
    else
        teacherId = idOf(room.speaker_user_num.value_or(""));
    if (!teacherId) return {};
    std::vector<std::string> assistantIds;
    // A record without its list of assistants cannot say that nobody else assists.
    if (!room.assistant_users.is_array()) return {};
    // An empty array passes: it says that nobody assists.
    for (const auto& number : room.assistant_users) {
        auto id = idOf(textOf(number));
        if (!id) return {};
        assistantIds.push_back(std::move(*id));
    }

    std::map<std::string, int32_t> roster;
    if (!creatorId.empty()) roster[creatorId] = kCreator;
    for (const auto& id : assistantIds) roster[id] = kAssistant;
    // Written last of the record's roles, so a creator with id 7 who also teaches ends as 1, not
    // 6.
    roster[*teacherId] = kTeacher;
    // try_emplace leaves a role the record already gave untouched.
    if (!self.userId.empty() && (self.vouchedRole == kTeacher || self.vouchedRole == kAssistant))
        roster.try_emplace(self.userId, static_cast<int32_t>(self.vouchedRole));
    return roster;
}

}  // namespace orvi
