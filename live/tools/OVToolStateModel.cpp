/*
 * Converts between a member-state entry's boolean switches and this record's 0-or-1 integers, in
 * both directions.
 */
#include "live/tools/OVToolStateModel.h"

OVToolStateModel& OVToolStateModel::userSelectStatuToToolState(const OVUserSelectStatu& statu) {
    userId = statu.userId();
    cupCount = statu.cupCount;
    micState = statu.audioStatus ? 1 : 0;
    penState = statu.grantStatus ? 1 : 0;
    muteAll = statu.allMuteStatus ? 1 : 0;
    return *this;
}

void OVToolStateModel::stateToUserSelectStatu(OVUserSelectStatu& statu) const {
    // A record without a user id changes no entry, not even one whose id is empty.
    if (!userId || statu.userId() != *userId) return;
    statu.cupCount = cupCount;
    statu.audioStatus = micState != 0;
    statu.grantStatus = penState != 0;
    statu.allMuteStatus = muteAll != 0;
}
