// One log line of the media engine (alarm log: level, code, text, length), keyed-archivable.
#pragma once

#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVLogLog {
    int32_t level = 0;
    int32_t code = 0;
    std::optional<std::string> log;
    int32_t length = 0;

    static OVLogLog init(std::optional<std::string> log, int32_t code, int32_t level, int32_t length);

    static constexpr std::string_view archiveClassName = "OVLogLog";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    void initWithCoder(const platform::KeyedUnarchiver& coder);
};
