// Message types of log records: the type of a failed API call is found from its URL by the first
// fragment (in ascending order of type) that the URL contains; a URL with none gives 10000.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class OrviLogTools {
public:
    static constexpr int32_t kUnknownHTTPMessageType = 10000;

    static int32_t getHTTPMessageType(std::string_view url);
    static int32_t getSignoMessageType(std::string_view) { return 0; }
    static int32_t getMediaMessageType(std::string_view) { return 0; }

    // The local time of a record, "yyyy-MM-dd HH:mm:ss" on the 24-hour clock: the given wall time
    // (ms since 1970), or the shared Clock's now.
    static std::string logTime(int64_t wallMs);
    static std::string logTime();
};
