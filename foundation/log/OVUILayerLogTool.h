// Turns one event of the user interface layer into a log record and appends it to a log file
// before returning.
//
//   OVUILayerLogTool::saveLog(1, 1003, std::string("joined"), device, userId, nick, roomId, roomName,
//                             "General.log");
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>

class OVUILayerLogTool {
public:
    // Level first, then type. The record's "msg" is the log argument when it is a text, the
    // description when it is an error (platform::NetError, platform::PingError), else "". Its time is
    // local, on a 24-hour clock (D7).
    static void saveLog(int32_t level, int32_t type, const std::any& log, std::string_view device,
                        std::string_view userID, std::string_view userName, std::string_view roomID,
                        std::string_view roomName, std::string_view fileName);
    // Now formatted with the pattern (device locale and time zone).
    static std::string getTodayWithFormatter(std::string_view pattern);
};
