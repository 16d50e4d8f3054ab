// Where the signed-in user's certification stands at the service, fetched anew by every screen
// that routes by it (the mine tab, the home tab): 0 not submitted, 1 under review, 2 approved,
// 3 and above refused, below 0 no known state. A missing record (no reply) reads as 0.
//
//   fetchUserCenterAuthUserState([weak](auto reply, auto) {
//       const int64_t state = OVAuthUserState::stateOf(OVAuthUserState::fromReply(reply));
//       ...
//   });
#pragma once

#include "foundation/net/OVBasePost.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVAuthUserState {
    int64_t data = 0;  // the state code, from "data"
    std::string info;  // the text beside it, from "info"; no screen reads it

    static constexpr int64_t kNotSubmitted = 0;
    static constexpr int64_t kUnderReview = 1;
    static constexpr int64_t kApproved = 2;
    static constexpr int64_t kRefused = 3;  // and every code above

    // The record of a reply object (other keys ignored, a missing or non-numeric "data" 0);
    // nothing without a reply or for a reply that is not an object.
    static std::optional<OVAuthUserState> fromReply(const std::optional<platform::Json>& reply);
    // The state a reader acts on: 0 for a missing record.
    static int64_t stateOf(const std::optional<OVAuthUserState>& record) { return record ? record->data : 0; }
    static bool isRefused(int64_t state) { return state >= kRefused; }

    using Self = OVAuthUserState;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(data), ORVI_FIELD(info)); }
};

// The state fetch of the mine tab and the home tab: POSTs {user_device, user_token} of the stored
// session to the catalogue's userstate URL and hands `block` what the request layer delivers (the
// reply for errorcode 0, 2 and 200002, (nothing, nothing) for other refusals, (nothing, error) for
// a transport failure; no call at all for -100, -1 and 40). `finally` runs after every request.
void fetchUserCenterAuthUserState(OVBasePost::Block block, OVBasePost::Finally finally = {});
