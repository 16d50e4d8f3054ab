/*
 * Fills one log record from the caller's values and hands it to OVLogManager with the target file
 * name. The event arrives as a std::any, which messageOf reduces to plain text before it enters
 * the record.
 */
#include "foundation/log/OVUILayerLogTool.h"

#include "foundation/log/MediaEngineFacts.h"
#include "foundation/log/OVLogManager.h"
#include "foundation/tools/OVCommonTools.h"
#include "platform/net/HttpTypes.h"
#include "platform/net/IcmpPing.h"

namespace {

// The pointer form of any_cast matches the exact stored type and gives null otherwise, so a char*
// or a number ends up as "". A string literal is stored as const char* and matches the second
// test.
std::string messageOf(const std::any& log) {
    if (const auto* s = std::any_cast<std::string>(&log)) return *s;
    if (const auto* s = std::any_cast<const char*>(&log)) return *s != nullptr ? *s : "";
    if (const auto* s = std::any_cast<std::string_view>(&log)) return std::string(*s);
    if (const auto* e = std::any_cast<platform::NetError>(&log)) return e->description;
    if (const auto* e = std::any_cast<platform::PingError>(&log)) return e->description;
    return "";
}

}  // namespace

void OVUILayerLogTool::saveLog(int32_t level, int32_t type, const std::any& log, std::string_view device,
                               std::string_view userID, std::string_view userName, std::string_view roomID,
                               std::string_view roomName, std::string_view fileName) {
    OrviLogParameterModel record = OrviLogParameterModel::create();
    // Widening keeps the sign, so type -1 is stored as 18446744073709551615.
    record.type = static_cast<uint64_t>(static_cast<int64_t>(type));
    record.level = level;
    record.time = getTodayWithFormatter("yyyy-MM-dd HH:mm:ss");
    record.sdk = "ios";
    record.user_id = std::string(userID);
    record.user_name = std::string(userName);
    record.room_id = std::string(roomID);
    record.room_name = std::string(roomName);
    record.msg = messageOf(log);
    record.uuid = std::string(device);
    record.sdkVersion = orvi::mediaEngineVersion();
    OVLogManager::instance().saveLog(record, fileName);
}

std::string OVUILayerLogTool::getTodayWithFormatter(std::string_view pattern) {
    return OVCommonTools::getTodayWithFormatter(pattern);
}
