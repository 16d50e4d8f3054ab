// One request of a media session, with keyed-archive support (keys "ksdk", "knameSpace", …).
#pragma once

#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>

// Plain value record of who sent a request, from which device and address, with which arguments,
// and what came back. initWithSdk fills a whole record in one call, and the two coder methods
// carry it to and from a keyed archive. Absent texts stay distinct from empty ones because they
// are optional. The numbers have no such state, so after decoding a 0 can mean a stored zero or a
// missing key.
struct OVLog {
    // The field order is also the argument order of initWithSdk, where many neighbours share one
    // type, so two swapped arguments still compile.
    int64_t sdk = 0;
    std::optional<std::string> nameSpace;
    std::optional<std::string> room_sdk_id;
    std::optional<std::string> user_id;
    int64_t role = 0;
    std::optional<std::string> nickname;
    std::optional<std::string> platform;
    std::optional<std::string> os;
    std::optional<std::string> client_ip;
    std::optional<std::string> account;
    std::optional<std::string> request_args;
    std::optional<std::string> request_type;
    std::optional<std::string> request_url;
    std::optional<std::string> reply_args;
    // Both times start at 0, so their difference means something only once both are set.
    int64_t request_begintime = 0;
    int64_t request_endtime = 0;
    int64_t http_code = 0;
    std::optional<std::string> error_info;

    // One argument per field, in field order.
    static OVLog initWithSdk(int64_t sdk, std::optional<std::string> nameSpace,
                             std::optional<std::string> roomSdkID, std::optional<std::string> userID,
                             int64_t role, std::optional<std::string> nickName,
                             std::optional<std::string> platform, std::optional<std::string> os,
                             std::optional<std::string> clientIP, std::optional<std::string> account,
                             std::optional<std::string> requestArgs, std::optional<std::string> requestType,
                             std::optional<std::string> requestURL, std::optional<std::string> replyArgs,
                             int64_t requestBeginTime, int64_t requestEndTime, int64_t httpCode,
                             std::optional<std::string> errorInfo);

    static constexpr std::string_view archiveClassName = "OVLog";
    // Texts only when present, then the five numbers always.
    void encodeWithCoder(::platform::KeyedArchiver& coder) const;
    // A missing text gives nothing, a missing number 0.
    void initWithCoder(const ::platform::KeyedUnarchiver& coder);
};
