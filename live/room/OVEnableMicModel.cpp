/*
 * Turns entries of the member-state list into detached switch states and writes a state back onto
 * an entry of the same user, so an edited state changes the list through the two apply methods.
 */
#include "live/room/OVEnableMicModel.h"

OVEnableMicModel OVEnableMicModel::fromUserSelectStatu(const OVUserSelectStatu& statu) {
    const OrviUser member = statu.member();
    const OVPrivilege privilege = OVPrivilege::fromValue(member.privilege);
    OVEnableMicModel model;
    model.userId = member.user_id;
    model.enabled = privilege.person_mute == 0;
    model.enabledVideo = statu.videoStatus;
    model.enabledAuthorized = privilege.holdsBrush();
    return model;
}

std::vector<OVEnableMicModel> OVEnableMicModel::headRowStates(const std::vector<OVUserSelectStatu>& list) {
    std::vector<OVEnableMicModel> states;
    states.reserve(list.size());
    for (const auto& statu : list) states.push_back(fromUserSelectStatu(statu));
    return states;
}

bool OVEnableMicModel::applyTo(OVUserSelectStatu& statu) const {
    // Testing the optional first keeps the dereference valid; a state without a user id matches no
    // entry.
    if (!userId || statu.userId() != *userId) return false;
    statu.audioStatus = enabled;
    statu.videoStatus = enabledVideo;
    return true;
}

bool OVEnableMicModel::applyBrushTo(OVUserSelectStatu& statu) const {
    if (!userId || statu.userId() != *userId) return false;
    // Reads `enabled` as the brush, where applyTo reads it as the microphone.
    statu.grantStatus = enabled;
    return true;
}
