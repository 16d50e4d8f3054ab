// The answer of the media-server lookup: the servers for publishing, playing and live push, each
// an ordered list of addresses and ports. fromData reads the lookup reply's data object: its
// "server_map" holds "rtppub", "rtpsub" and "rtppub_live", each an object whose member names are
// server addresses and whose values are ports (a number or a numeric text), kept in the reply's
// order; a missing list is empty, and so is every list of a reply without "server_map".
#pragma once

#include "platform/json/Json.h"
#include "platform/json/RecordMapper.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MediaServerIpBean {
    std::string ip;
    int32_t port = 0;

    using Self = MediaServerIpBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(ip), ORVI_FIELD(port)); }
    bool operator==(const MediaServerIpBean&) const = default;
};

struct MediaServerBean {
    std::vector<MediaServerIpBean> subIpList;
    std::vector<MediaServerIpBean> pubIpList;
    std::vector<MediaServerIpBean> pubLiveIpList;

    static MediaServerBean fromData(const std::optional<platform::Json>& data);

    using Self = MediaServerBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(subIpList), ORVI_FIELD(pubIpList), ORVI_FIELD(pubLiveIpList));
    }
};
