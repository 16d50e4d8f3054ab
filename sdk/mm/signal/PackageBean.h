// One received signalling package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct PackageBean {
    int8_t type = 0;     // the type byte read as signed: 128–255 are negative
    int32_t length = 0;  // the body length given by the receiver
    std::optional<std::string>
        json;  // the body as UTF-8 up to its first zero byte; none when not valid UTF-8
};
