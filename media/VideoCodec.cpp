/*
 * Switch-based look-ups with no state between codec type, flag and engine code. An unlisted type
 * gets no name, yet still gets flag 1 and code 2.
 */
#include "media/VideoCodec.h"

VideoCodec& VideoCodec::sharedInstance() {
    static VideoCodec instance;
    return instance;
}

std::optional<std::string> VideoCodec::getName(int32_t type) const {
    switch (type) {
        case 0:
            return "H264";
        case 1:
            return "HW264";
        case 2:
            return "H265";
        case 3:
            return "MC264";
        default:
            return std::nullopt;
    }
}

int32_t VideoCodec::getFlag(int32_t type) const {
    switch (type) {
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return 1;
    }
}

int32_t VideoCodec::getCode(int32_t type) const {
    switch (type) {
        case 1:
            return 3;
        case 2:
            return 4;
        default:
            return 2;
    }
}

// Not a full inverse of getFlag: types 0 and 3 share flag 1, which maps back to 3, so type 0
// returns as 3.
int32_t VideoCodec::getTypeByFlag(int32_t flag) const {
    switch (flag) {
        case 1:
            return 3;
        case 2:
            return 1;
        case 3:
            return 2;
        default:
            return 0;
    }
}
