// Packet-loss history of one stream: the stream ("%ld_%ld" of its audio and video ids) and its
// samples, in arrival order.
#pragma once

#include "platform/json/Json.h"

#include <optional>
#include <string>

struct OVLostModel {
    std::optional<std::string> aidVid;
    platform::Json lostArr = platform::Json::array();
};
