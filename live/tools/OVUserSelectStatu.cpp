/*
 * Reads a member out of the stored extension text and shortens the nickname before callers see it.
 */
#include "live/tools/OVUserSelectStatu.h"

#include "live/tools/OVChatModel.h"

OrviUser OVUserSelectStatu::member() const {
    // Text that does not read gives a default OrviUser, so callers get a member and never an
    // error.
    auto member = OrviUser::fromUserExtend(user.user_extend).value_or(OrviUser{});
    member.user_nickname = OVChatModel::cutNickname(std::move(member.user_nickname));
    return member;
}
